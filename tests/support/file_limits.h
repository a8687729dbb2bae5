// Failures of the file calls of this process on demand, through its resource limits, without
// touching a disk; and standard error through a pipe, which no such limit reaches.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// Sets one resource limit of this process for the object's lifetime.
class ResourceLimit {
 public:
  ResourceLimit(int resource, rlim_t value) : resource_(resource) {
    getrlimit(resource_, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = value;
    setrlimit(resource_, &lowered);
  }
  ~ResourceLimit() { setrlimit(resource_, &saved_); }
  ResourceLimit(const ResourceLimit&) = delete;
  ResourceLimit& operator=(const ResourceLimit&) = delete;

 private:
  int resource_;
  rlimit saved_ {};
};

// Files of this process may not grow past 0 bytes while it lives, so every write to a regular
// file fails with EFBIG, as a full disk makes it fail.
class NoRoomForFiles {
 public:
  NoRoomForFiles() : savedSignal_(signal(SIGXFSZ, SIG_IGN)) {}
  ~NoRoomForFiles() { signal(SIGXFSZ, savedSignal_); }
  NoRoomForFiles(const NoRoomForFiles&) = delete;
  NoRoomForFiles& operator=(const NoRoomForFiles&) = delete;

 private:
  sighandler_t savedSignal_;
  ResourceLimit limit_ {RLIMIT_FSIZE, 0};
};

// Standard error through a pipe until Take, which gives what was written to it.
class StderrThroughPipe {
 public:
  StderrThroughPipe() {
    std::fflush(stderr);
    if (pipe(pipe_) != 0) return;
    saved_ = dup(2);
    dup2(pipe_[1], 2);
    close(pipe_[1]);
  }
  ~StderrThroughPipe() { Take(); }
  StderrThroughPipe(const StderrThroughPipe&) = delete;
  StderrThroughPipe& operator=(const StderrThroughPipe&) = delete;

  std::string Take() {
    std::string text;
    if (saved_ < 0) return text;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
    char buffer[4096];
    for (ssize_t count; (count = read(pipe_[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(count));
    }
    close(pipe_[0]);
    return text;
  }

 private:
  int pipe_[2] = {-1, -1};
  int saved_ = -1;
};
