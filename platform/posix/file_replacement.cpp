#include "platform/file_replacement.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_replacement_detail.h"

namespace platform {
namespace {

extern "C" void RemoveRegisteredFilesAndEnd(int signalNumber) {
  int savedErrno = errno;
  file_replacement_detail::RemoveRegisteredFiles();
  errno = savedErrno;
  // SA_RESETHAND has restored the default action; the signal stays blocked until the handler
  // returns, and then ends the process with the status that the signal gives.
  raise(signalNumber);
}

}  // namespace

void file_replacement_detail::RemovePath(const char* path) { unlink(path); }

void file_replacement_detail::WaitBriefly() {
  timespec pause {0, 100000};
  nanosleep(&pause, nullptr);
}

void file_replacement_detail::WaitForEnd() {
  for (;;) pause();
}

std::FILE* CreateExclusiveFile(const std::string& path, bool ownerOnly) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                ownerOnly ? 0600 : 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    int error = errno;
    close(fd);
    unlink(path.c_str());
    errno = error;
  }
  return file;
}

bool SyncFile(std::FILE* file) {
  if (std::fflush(file) != 0 || std::ferror(file)) return false;
  while (fsync(fileno(file)) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

long CurrentProcessNumber() { return static_cast<long>(getpid()); }

void file_replacement_detail::CloseLockHandle(std::intptr_t handle) {
  close(static_cast<int>(handle));  // closing the last descriptor releases the lock
}

// The lock sits on the folder itself, so that no lock file appears among the reports.
FolderLock LockFolder(const std::string& folder, const std::function<void()>& onWait) {
  FolderLock lock;
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return lock;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      int error = errno;
      close(fd);
      errno = error;
      return lock;
    }
    if (onWait) onWait();
    int result;
    while ((result = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
      int error = errno;
      close(fd);
      errno = error;
      return lock;
    }
  }
  lock.handle_ = fd;
  return lock;
}

void InstallInterruptCleanup() {
  struct sigaction action {};
  action.sa_handler = RemoveRegisteredFilesAndEnd;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal that the caller ignores (nohup, a background job) stays ignored.
    struct sigaction previous {};
    if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(signalNumber, &action, nullptr);
  }
}

bool FindUserGroup(const std::string& name, long& group, std::string& reason) {
  std::vector<char> buffer(16384);
  struct group entry;
  struct group* found = nullptr;
  int error = getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
  if (found == nullptr) {
    reason = error != 0 ? std::strerror(error) : "";
    return false;
  }
  group = static_cast<long>(found->gr_gid);
  return true;
}

bool LetGroupRead(std::FILE* file, long group) {
  int fd = fileno(file);
  return fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(group)) == 0 &&
         fchmod(fd, S_IRUSR | S_IWUSR | S_IRGRP) == 0;
}

}  // namespace platform
