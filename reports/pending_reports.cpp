#include "reports/pending_reports.h"

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "common/failure_reason.h"
#include "platform/file_replacement.h"

namespace {

std::mutex openMutex;
PendingReports* openSet = nullptr;

std::string ReasonOf(int error) { return error != 0 ? std::strerror(error) : "write error"; }

}  // namespace

PendingReports::PendingReports(std::string folder)
    : folder_(std::move(folder)), temporaries_(folder_) {
  std::lock_guard<std::mutex> lock(openMutex);
  if (openSet == nullptr) openSet = this;
}

// The files go with finished_, which removes them, before the series' registration.
PendingReports::~PendingReports() {
  std::lock_guard<std::mutex> lock(openMutex);
  if (openSet == this) openSet = nullptr;
}

PendingReports* PendingReports::OpenIn(const std::string& folder) {
  std::lock_guard<std::mutex> lock(openMutex);
  return openSet != nullptr && openSet->folder_ == folder ? openSet : nullptr;
}

platform::ReplacingFile PendingReports::NewFile(std::string reportPath) {
  return platform::ReplacingFile(std::move(reportPath), temporaries_);
}

void PendingReports::Add(platform::ReplacingFile file) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_.push_back(std::move(file));
}

void PendingReports::MarkFailed() {
  std::lock_guard<std::mutex> lock(mutex_);
  failed_ = true;
}

bool PendingReports::Commit() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!failed_ && !SyncEvery()) failed_ = true;
  if (failed_ || !CanReplaceEvery()) {
    PrintFailureReason("no report in " + folder_ + " was replaced or added");
    finished_.clear();  // removes the temporary files
    return false;
  }
  if (finished_.empty()) return true;
  std::size_t notMoved = 0;
  int syncError = 0;
  {
    platform::InterruptHold hold;
    for (platform::ReplacingFile& file : finished_) {
      if (file.MoveIntoPlace()) continue;
      PrintFailureReason("cannot write report " + file.path() + ": " +
                         ReasonOf(file.failure().error));
      ++notMoved;
    }
    errno = 0;
    if (!platform::SyncFolder(folder_)) syncError = errno;
  }
  std::size_t reports = finished_.size();
  finished_.clear();
  if (notMoved > 0) {
    PrintFailureReason("only " + std::to_string(reports - notMoved) + " of the run's " +
                       std::to_string(reports) + " reports were put in place in " + folder_ +
                       "; those named above keep what they held before");
  }
  if (syncError != 0) {
    PrintFailureReason("the reports were moved into " + folder_ +
                       ", but the folder could not be synced: " + ReasonOf(syncError));
  }
  return notMoved == 0 && syncError == 0;
}

// A file system commits what several threads sync at once together: a week by week run's
// hundreds of files take one wait or a few, where one after the other each takes its own.
bool PendingReports::SyncEvery() {
  constexpr std::size_t kSyncingThreads = 8;
  std::atomic<std::size_t> next {0};
  auto syncSome = [&] {
    for (std::size_t at = next++; at < finished_.size(); at = next++) finished_[at].SyncFinished();
  };
  std::vector<std::thread> threads;
  try {
    for (std::size_t i = 1; i < std::min(kSyncingThreads, finished_.size()); ++i) {
      threads.emplace_back(syncSome);
    }
  } catch (const std::system_error&) {
    // Fewer threads sync the files all the same.
  }
  syncSome();
  for (std::thread& thread : threads) thread.join();
  bool every = true;
  for (const platform::ReplacingFile& file : finished_) {
    if (file.failure().step == platform::FileFailure::Step::kNone) continue;
    PrintFailureReason("cannot write report " + file.path() + ": " +
                       file.failure().Reason("write error"));
    every = false;
  }
  return every;
}

// Every report is checked and every one that cannot be replaced is told, so that one run shows
// all that is in the way.
bool PendingReports::CanReplaceEvery() {
  bool every = true;
  for (const platform::ReplacingFile& file : finished_) {
    errno = 0;
    if (platform::CanReplaceFile(file.path())) continue;
    PrintFailureReason("cannot write report " + file.path() + ": " + ReasonOf(errno));
    every = false;
  }
  return every;
}
