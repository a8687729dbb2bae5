#include "platform/file_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// The signal handler reads these: fixed storage, lock-free atomics, no allocation. A slot is
// kFree, being filled or emptied (kBusy, skipped by the handler), or kLive with a path.
enum SlotState : int { kFree = 0, kBusy = 1, kLive = 2 };
// Each thread writes one file at a time; the weekly mode has two writing threads.
constexpr int kSlots = 16;

struct CleanupSlot {
  std::atomic<int> state {kFree};
  char path[PATH_MAX] {};
};
static_assert(std::atomic<int>::is_always_lock_free);

CleanupSlot cleanupSlots[kSlots];

// Set by the handler; a thread that would start a file after it waits for the end instead.
std::atomic<bool> ending {false};
// Files registered and still being created: the handler lets them come into being before it
// removes what is registered, or another thread's new file would outlive the process.
std::atomic<int> filesBeingCreated {0};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void RemoveRegisteredFilesAndEnd(int signalNumber) {
  int savedErrno = errno;
  ending.store(true);
  // Bounded: a creation that this very thread interrupted never finishes, but its file exists
  // already, since a signal is taken when the system call returns.
  for (int waited = 0; waited < 2000 && filesBeingCreated.load() != 0; ++waited) {
    timespec pause {0, 100000};
    nanosleep(&pause, nullptr);
  }
  for (CleanupSlot& slot : cleanupSlots) {
    // Claimed for good, so that no other thread releases the slot and refills its path meanwhile.
    int expected = kLive;
    if (slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) {
      unlink(slot.path);
    }
  }
  errno = savedErrno;
  // SA_RESETHAND has restored the default action; the signal stays blocked until the handler
  // returns, and then ends the process with the status that the signal gives.
  raise(signalNumber);
}

}  // namespace

std::FILE* CreateExclusiveFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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

FolderLock::~FolderLock() {
  if (handle_ >= 0) close(handle_);  // closing the last descriptor releases the lock
}

FolderLock::FolderLock(FolderLock&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) close(handle_);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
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

int RegisterInterruptCleanup(const std::string& path) {
  filesBeingCreated.fetch_add(1);
  if (ending.load()) {
    for (;;) pause();  // the handler is ending the process
  }
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (cleanupSlots[i].state.compare_exchange_strong(expected, kBusy,
                                                      std::memory_order_acquire)) {
      std::memcpy(cleanupSlots[i].path, path.c_str(), path.size() + 1);
      cleanupSlots[i].state.store(kLive, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void FileCreationDone() { filesBeingCreated.fetch_sub(1); }

void ReleaseInterruptCleanup(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  // Fails only when the handler has claimed the slot: the process is ending then.
  int expected = kLive;
  cleanupSlots[slot].state.compare_exchange_strong(expected, kFree, std::memory_order_release);
}

}  // namespace platform
