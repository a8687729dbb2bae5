// The parts of file replacement that every system shares; see file_replacement_detail.h.
#include "platform/file_replacement.h"

#include <atomic>
#include <cstring>

#include "platform/file_replacement_detail.h"

namespace platform {

namespace detail = file_replacement_detail;

namespace {

// The handler reads these: fixed storage, lock-free atomics, no allocation. A slot is kFree,
// being filled or emptied (kBusy, skipped by the handler), or kLive with a path.
enum SlotState : int { kFree = 0, kBusy = 1, kLive = 2 };
// Each thread writes one file at a time; the weekly mode has two writing threads.
constexpr int kSlots = 16;
// Longer paths than this are not registered (PATH_MAX on Linux).
constexpr std::size_t kLongestPath = 4095;

struct CleanupSlot {
  std::atomic<int> state {kFree};
  char path[kLongestPath + 1] {};
};
static_assert(std::atomic<int>::is_always_lock_free);

CleanupSlot cleanupSlots[kSlots];

// Set by the handler; a thread that would start a file after it waits for the end instead.
std::atomic<bool> ending {false};
// Files registered and still being created: the handler lets them come into being before it
// removes what is registered, or another thread's new file would outlive the process.
std::atomic<int> filesBeingCreated {0};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void file_replacement_detail::RemoveRegisteredFiles() {
  ending.store(true);
  // Bounded: a creation that this very thread interrupted never finishes, but its file exists
  // already, since a signal is taken when the system call returns.
  for (int waited = 0; waited < 2000 && filesBeingCreated.load() != 0; ++waited) {
    detail::WaitBriefly();
  }
  for (CleanupSlot& slot : cleanupSlots) {
    // Claimed for good, so that no other thread releases the slot and refills its path meanwhile.
    int expected = kLive;
    if (slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) {
      detail::RemovePath(slot.path);
    }
  }
}

FolderLock::~FolderLock() {
  if (handle_ >= 0) detail::CloseLockHandle(handle_);  // closing the handle releases the lock
}

FolderLock::FolderLock(FolderLock&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) detail::CloseLockHandle(handle_);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

int RegisterInterruptCleanup(const std::string& path) {
  filesBeingCreated.fetch_add(1);
  if (ending.load()) detail::WaitForEnd();  // the handler is ending the process
  if (path.size() > kLongestPath) return -1;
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
