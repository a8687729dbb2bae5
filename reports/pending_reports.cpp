#include "reports/pending_reports.h"

#include <cerrno>
#include <cstring>

#include "common/failure_reason.h"
#include "platform/file_replacement.h"
#include "platform/platform.h"
#include "reports/csv_report_file.h"

namespace {

// A name that exists already (left behind, or planted) is passed over for the next one.
constexpr int kNameAttempts = 100;

std::mutex openMutex;
PendingReports* openSet = nullptr;
// Each set of the process names its files apart from the sets before it.
unsigned long setsMade = 0;

std::string ReasonOf(int error) { return error != 0 ? std::strerror(error) : "write error"; }

}  // namespace

PendingReports::PendingReports(std::string folder) : folder_(std::move(folder)) {
  std::lock_guard<std::mutex> lock(openMutex);
  stem_ = folder_ + platform::kPathSeparator + std::string(kTemporaryReportPrefix) +
          std::to_string(platform::CurrentProcessNumber()) + "-r" + std::to_string(setsMade++) +
          '-';
  cleanupSlot_ = platform::RegisterInterruptCleanupSeries(stem_);
  if (openSet == nullptr) openSet = this;
}

PendingReports::~PendingReports() {
  {
    std::lock_guard<std::mutex> lock(openMutex);
    if (openSet == this) openSet = nullptr;
  }
  RemoveTemporaries();
  platform::ReleaseInterruptCleanup(cleanupSlot_);
}

PendingReports* PendingReports::OpenIn(const std::string& folder) {
  std::lock_guard<std::mutex> lock(openMutex);
  return openSet != nullptr && openSet->folder_ == folder ? openSet : nullptr;
}

std::FILE* PendingReports::CreateTemporary(std::string& temporaryPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  int error = 0;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporaryPath = stem_ + std::to_string(created_++);
    // Registered before it exists, so that an interrupt never leaves it behind.
    platform::GrowInterruptCleanupSeries(cleanupSlot_, created_);
    errno = 0;
    std::FILE* file = platform::CreateExclusiveFile(temporaryPath);
    error = errno;
    platform::FileCreationDone();
    if (file != nullptr) return file;
    if (error != EEXIST) break;
  }
  errno = error;
  return nullptr;
}

void PendingReports::Add(std::string temporaryPath, std::string reportPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_.emplace_back(std::move(temporaryPath), std::move(reportPath));
}

void PendingReports::MarkFailed() {
  std::lock_guard<std::mutex> lock(mutex_);
  failed_ = true;
}

bool PendingReports::Commit() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed_ || !CanReplaceEvery()) {
    PrintFailureReason("no report in " + folder_ + " was replaced or added");
    RemoveTemporaries();
    return false;
  }
  if (finished_.empty()) return true;
  std::size_t notMoved = 0;
  int syncError = 0;
  {
    platform::InterruptHold hold;
    for (const auto& [temporary, report] : finished_) {
      errno = 0;
      if (platform::ReplaceFile(temporary, report)) continue;
      PrintFailureReason("cannot write report " + report + ": " + ReasonOf(errno));
      platform::RemoveFile(temporary);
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

// Every report is checked and every one that cannot be replaced is told, so that one run shows
// all that is in the way.
bool PendingReports::CanReplaceEvery() {
  bool every = true;
  for (const auto& [temporary, report] : finished_) {
    errno = 0;
    if (platform::CanReplaceFile(report)) continue;
    PrintFailureReason("cannot write report " + report + ": " + ReasonOf(errno));
    every = false;
  }
  return every;
}

void PendingReports::RemoveTemporaries() {
  for (const auto& [temporary, report] : finished_) platform::RemoveFile(temporary);
  finished_.clear();
}
