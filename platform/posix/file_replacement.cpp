#include "platform/file_replacement.h"

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/file_replacement_detail.h"

namespace platform {
namespace {

// The signals after which the registered files are removed.
constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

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

bool CreatePrivateFolder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }

bool SyncFile(std::FILE* file) {
  if (std::fflush(file) != 0 || std::ferror(file)) return false;
  while (fsync(fileno(file)) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void StartWritingBack(std::FILE* file, std::uint64_t offset, std::uint64_t length) {
  // Only a hint: a failure leaves the pages to the sync.
  sync_file_range(fileno(file), static_cast<off_t>(offset), static_cast<off_t>(length),
                  SYNC_FILE_RANGE_WRITE);
}

bool SyncClosedFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int result;
  while ((result = fsync(fd)) != 0 && errno == EINTR) {
  }
  int error = result != 0 ? errno : 0;
  close(fd);
  errno = error;
  return error == 0;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

void KeepAccessOfReplaced(const std::string& replaced, const std::string& replacement) {
  struct stat old {};
  if (lstat(replaced.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
  // Through a descriptor of the new file itself, never through a link put in its place.
  int fd = open(replacement.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat own {};
  if (fstat(fd, &own) == 0 && S_ISREG(own.st_mode)) {
    // The owner only root may give; the group any of the user's own. Both before the mode,
    // which a change of owner may clear bits of.
    if (own.st_uid != old.st_uid || own.st_gid != old.st_gid) {
      if (fchown(fd, old.st_uid, old.st_gid) != 0) {
        [[maybe_unused]] int ignored = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
      }
    }
    fchmod(fd, old.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO));
  }
  close(fd);
}

bool CanReplaceFile(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return true;
}

bool SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int result;
  while ((result = fsync(fd)) != 0 && errno == EINTR) {
  }
  // Some file systems cannot sync a folder and say so with EINVAL: there is nothing to wait for.
  int error = result != 0 && errno != EINVAL ? errno : 0;
  close(fd);
  errno = error;
  return error == 0;
}

long CurrentProcessNumber() { return static_cast<long>(getpid()); }

void file_replacement_detail::CloseLockHandle(std::intptr_t handle) {
  close(static_cast<int>(handle));  // closing the last descriptor releases the lock
}

namespace {

// What the lock of folder is taken on: the folder itself, so that no lock file appears among the
// reports; or, in a folder that its user may write into and enter but not read (a drop box),
// which cannot be opened, the file kFolderLockName in it, as on Windows.
int OpenLockTarget(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
  std::string lockFile = folder + '/' + kFolderLockName;
  return open(lockFile.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
}

}  // namespace

FolderLock LockFolder(const std::string& folder, const std::function<void()>& onWait) {
  FolderLock lock;
  int fd = OpenLockTarget(folder);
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

// The signals are blocked on this thread only: one that comes meanwhile waits, or is taken by
// another thread, whose handler waits for the hold to end.
InterruptHold::InterruptHold() {
  sigset_t wanted, previous;
  sigemptyset(&wanted);
  for (int signalNumber : kInterruptSignals) sigaddset(&wanted, signalNumber);
  if (pthread_sigmask(SIG_BLOCK, &wanted, &previous) == 0) {
    for (unsigned i = 0; i < std::size(kInterruptSignals); ++i) {
      if (!sigismember(&previous, kInterruptSignals[i])) blocked_ |= 1u << i;
    }
  }
  file_replacement_detail::CountInterruptHold(+1);
}

InterruptHold::~InterruptHold() {
  file_replacement_detail::CountInterruptHold(-1);
  sigset_t release;
  sigemptyset(&release);
  for (unsigned i = 0; i < std::size(kInterruptSignals); ++i) {
    if ((blocked_ & (1u << i)) != 0) sigaddset(&release, kInterruptSignals[i]);
  }
  // A signal that came meanwhile is taken here.
  pthread_sigmask(SIG_UNBLOCK, &release, nullptr);
}

void InstallInterruptCleanup() {
  struct sigaction action {};
  action.sa_handler = RemoveRegisteredFilesAndEnd;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kInterruptSignals) {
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
