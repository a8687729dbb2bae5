/*
 * Writes a file so that readers see either the old contents or the whole new ones.
 * WriteFileReplacing makes a uniquely named temporary beside the target with NewFile, writes and
 * syncs it, then renames it over the target. Unless Finish has succeeded, NewFile deletes its file
 * when destroyed or when Create is called again, so a failure in between leaves no temporary
 * behind. FolderLock holds an exclusive flock on a lock file until it is destroyed or acquires
 * another.
 */
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

std::string ErrorText() { return std::strerror(errno); }

}  // namespace

NewFile::~NewFile() { CloseAndRemove(); }

void NewFile::CloseAndRemove() {
  if (handle_ != kNoHandle) close(static_cast<int>(handle_));
  handle_ = kNoHandle;
  // Before Finish succeeds the file is partial and is deleted; path_ is then cleared so a later
  // call unlinks nothing.
  if (!path_.empty() && !finished_) unlink(path_.c_str());
  path_.clear();
}

bool NewFile::Create(const std::string& path, std::string& reason, bool* exists) {
  CloseAndRemove();
  finished_ = false;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  // EEXIST is reported apart from other failures so WriteFileReplacing can try another name rather
  // than give up.
  if (exists != nullptr) *exists = fd < 0 && errno == EEXIST;
  if (fd < 0) {
    reason = ErrorText();
    return false;
  }
  path_ = path;
  handle_ = fd;
  // The mode asked for may have lost bits to the umask, never gained any; make it exact.
  if (fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    reason = ErrorText();
    CloseAndRemove();
    return false;
  }
  return true;
}

bool NewFile::Write(std::string_view bytes, std::string& reason) {
  if (!IsOpen()) {
    reason = "the file is not open";
    return false;
  }
  while (!bytes.empty()) {
    // write may take only part of the bytes; the loop sends the rest and retries after EINTR.
    ssize_t count = write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      reason = ErrorText();
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

bool NewFile::Finish(std::string& reason) {
  if (!IsOpen()) {
    reason = "the file is not open";
    return false;
  }
  int fd = static_cast<int>(handle_);
  // The handle is cleared before the calls, so a failure here never leads to a second close of fd.
  handle_ = kNoHandle;
  bool synced = fsync(fd) == 0;
  if (!synced) reason = ErrorText();
  bool closed = close(fd) == 0;
  // The sync error, if any, is the one reported; a close error fills reason only when the sync
  // succeeded.
  if (synced && !closed) reason = ErrorText();
  if (!synced || !closed) return false;
  // From here on the destructor leaves the file in place for the rename.
  finished_ = true;
  return true;
}

bool ReplaceFile(const std::string& source, const std::string& target, std::string& reason) {
  if (std::rename(source.c_str(), target.c_str()) == 0) return true;
  reason = ErrorText();
  return false;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

bool WriteFileReplacing(const std::string& target, std::string_view bytes, std::string& reason) {
  static std::atomic<unsigned> counter{0};
  NewFile file;
  bool exists = true;
  // Names are tried while each one already exists, at most 100; e.g. target "a.cfg" in process 42
  // tries "a.cfg.42-0.tmp", then "a.cfg.42-1.tmp". The shared atomic counter keeps threads of one
  // process off each other's names.
  for (int attempt = 0; attempt < 100 && exists; ++attempt) {
    std::string path = target + "." + std::to_string(getpid()) + "-" +
                       std::to_string(counter++) + ".tmp";
    if (!file.Create(path, reason, &exists) && !exists) return false;
  }
  // All 100 names were taken; reason holds the text of the last EEXIST.
  if (!file.IsOpen()) return false;
  std::string temporary = file.Path();
  // A failed write or sync leaves the file unfinished, so the destructor removes the temporary.
  if (!file.Write(bytes, reason) || !file.Finish(reason)) return false;
  if (!ReplaceFile(temporary, target, reason)) {
    // After Finish the destructor keeps the file, so a failed rename must delete it here.
    RemoveFile(temporary);
    return false;
  }
  return true;
}

FolderLock::~FolderLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));  // closing releases the lock
}

bool FolderLock::Acquire(const std::string& lockPath, std::string& reason) {
  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    reason = ErrorText();
    return false;
  }
  // flock waits until no other descriptor holds the lock, and waits again when a signal interrupts
  // it.
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    reason = ErrorText();
    close(fd);
    return false;
  }
  // A lock this object already holds is released only after the new one is taken.
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = fd;
  return true;
}

}  // namespace platform
