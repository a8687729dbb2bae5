// The parts of file replacement that every system shares; see file_replacement_detail.h.
#include "platform/file_replacement.h"

#include <atomic>
#include <cstring>

#include "platform/file_replacement_detail.h"

namespace platform {

namespace detail = file_replacement_detail;

namespace {

// The handler reads these: fixed storage, lock-free atomics, no allocation. A slot is kFree,
// being filled or emptied (kBusy, skipped by the handler), or kLive with a path or a series.
enum SlotState : int { kFree = 0, kBusy = 1, kLive = 2 };
// Each thread writes one file at a time; the weekly mode has two writing threads.
constexpr int kSlots = 16;
// Longer paths than this are not registered (PATH_MAX on Linux).
constexpr std::size_t kLongestPath = 4095;
// The digits of a series' numbers, which follow its stem.
constexpr std::size_t kNumberDigits = 20;

struct CleanupSlot {
  std::atomic<int> state {kFree};
  bool series = false;  // path is the stem of seriesLength files, numbered from 0
  std::atomic<unsigned long> seriesLength {0};
  char path[kLongestPath + 1] {};
};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<unsigned long>::is_always_lock_free);

CleanupSlot cleanupSlots[kSlots];

// Set by the handler; a thread that would start a file after it waits for the end instead.
std::atomic<bool> ending {false};
// Files registered and still being created: the handler lets them come into being before it
// removes what is registered, or another thread's new file would outlive the process.
std::atomic<int> filesBeingCreated {0};
static_assert(std::atomic<bool>::is_always_lock_free);
// Interrupt holds that live. A hold blocks the signals on its own thread, so the handler runs on
// another one (always, on Windows) and can wait for it.
std::atomic<int> interruptHolds {0};

// Removes the files of a series: its stem in path, each number written after it.
void RemoveSeries(CleanupSlot& slot) {
  char name[kLongestPath + kNumberDigits + 1];
  std::size_t stemLength = std::strlen(slot.path);
  std::memcpy(name, slot.path, stemLength);
  unsigned long length = slot.seriesLength.load();
  for (unsigned long number = 0; number < length; ++number) {
    char digits[kNumberDigits];
    std::size_t count = 0;
    unsigned long rest = number;
    do {
      digits[count++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    for (std::size_t i = 0; i < count; ++i) name[stemLength + i] = digits[count - 1 - i];
    name[stemLength + count] = '\0';
    detail::RemovePath(name);
  }
}

// Takes a free slot for path and whether it is a series; -1 when none is free or it is too long.
int FillSlot(const std::string& path, bool series) {
  if (path.size() > (series ? kLongestPath - kNumberDigits : kLongestPath)) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (cleanupSlots[i].state.compare_exchange_strong(expected, kBusy,
                                                      std::memory_order_acquire)) {
      std::memcpy(cleanupSlots[i].path, path.c_str(), path.size() + 1);
      cleanupSlots[i].series = series;
      cleanupSlots[i].seriesLength.store(0);
      cleanupSlots[i].state.store(kLive, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

}  // namespace

void file_replacement_detail::RemoveRegisteredFiles() {
  ending.store(true);
  // Not bounded: a hold lasts a few moves, and it is the only way to keep their set whole.
  while (interruptHolds.load() != 0) detail::WaitBriefly();
  // Bounded: a creation that this very thread interrupted never finishes, but its file exists
  // already, since a signal is taken when the system call returns.
  for (int waited = 0; waited < 2000 && filesBeingCreated.load() != 0; ++waited) {
    detail::WaitBriefly();
  }
  for (CleanupSlot& slot : cleanupSlots) {
    // Claimed for good, so that no other thread releases the slot and refills its path meanwhile.
    int expected = kLive;
    if (slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) {
      if (slot.series) {
        RemoveSeries(slot);
      } else {
        detail::RemovePath(slot.path);
      }
    }
  }
}

void file_replacement_detail::CountInterruptHold(int change) { interruptHolds.fetch_add(change); }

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
  return FillSlot(path, false);
}

int RegisterInterruptCleanupSeries(const std::string& stem) { return FillSlot(stem, true); }

void GrowInterruptCleanupSeries(int slot, unsigned long count) {
  filesBeingCreated.fetch_add(1);
  if (ending.load()) detail::WaitForEnd();
  if (slot < 0 || slot >= kSlots) return;
  // Never shortened: a longer series told by another thread stays.
  std::atomic<unsigned long>& length = cleanupSlots[slot].seriesLength;
  for (unsigned long known = length.load();
       known < count && !length.compare_exchange_weak(known, count);) {
  }
}

void FileCreationDone() { filesBeingCreated.fetch_sub(1); }

void ReleaseInterruptCleanup(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  // Fails only when the handler has claimed the slot: the process is ending then.
  int expected = kLive;
  cleanupSlots[slot].state.compare_exchange_strong(expected, kFree, std::memory_order_release);
}

}  // namespace platform
