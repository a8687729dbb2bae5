#include "reports/pending_reports.h"

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "common/failure_reason.h"
#include "common/visible_text.h"
#include "platform/file_names.h"
#include "platform/file_replacement.h"
#include "platform/platform.h"
#include "reports/report_names.h"

namespace {

std::mutex openMutex;
PendingReports* openSet = nullptr;

std::string ReasonOf(int error) { return error != 0 ? std::strerror(error) : "write error"; }

}  // namespace

PendingReports::PendingReports(std::string folder, std::string school)
    : folder_(std::move(folder)), school_(std::move(school)), temporaries_(folder_) {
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

bool PendingReports::MarkFailed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !std::exchange(failed_, true);
}

bool PendingReports::HasFailed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

bool PendingReports::Commit() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!failed_ && !SyncEvery()) failed_ = true;
  if (!failed_ && !KeepOtherSchoolsFilesApart()) failed_ = true;
  if (failed_ || !CanReplaceEvery()) {
    PrintFailureReason("no report in " + folder_ + " was replaced or added");
    finished_.clear();  // removes the temporary files
    return false;
  }
  if (finished_.empty()) return true;
  // A report its administrator made private stays so.
  for (platform::ReplacingFile& file : finished_) file.KeepAccessOfReplaced();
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
    // A folder that may be entered but not read (a drop box) cannot be synced itself: syncing
    // the files moved into it commits the journal that holds the moves, on the file systems
    // that keep one.
    if (syncError == EACCES && SyncEveryPlaced()) syncError = 0;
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
  // The first failure is told: a full disk fails every file alike.
  for (const platform::ReplacingFile& file : finished_) {
    if (file.failure().step == platform::FileFailure::Step::kNone) continue;
    PrintFailureReason("cannot write report " + file.path() + ": " +
                       file.failure().Reason("write error"));
    return false;
  }
  return true;
}

bool PendingReports::SyncEveryPlaced() {
  for (const platform::ReplacingFile& file : finished_) {
    if (!platform::SyncClosedFile(file.path())) return false;
  }
  return true;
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

namespace {

std::string NameOf(const std::string& path) {
  return path.substr(path.rfind(platform::kPathSeparator) + 1);
}

// The names of the folder that a file system ignoring case takes for name, but are not name.
std::vector<std::string> OtherCaseNames(
    const std::unordered_multimap<std::string, std::string>& caselessNames,
    const std::string& name) {
  std::vector<std::string> others;
  auto [first, last] = caselessNames.equal_range(platform::CaselessName(name));
  for (auto entry = first; entry != last; ++entry) {
    if (entry->second != name) others.push_back(entry->second);
  }
  return others;
}

}  // namespace

bool PendingReports::KeepOtherSchoolsFilesApart() {
  if (school_.empty() || finished_.empty()) return true;
  std::vector<std::string> names;
  // A folder that may be written but not listed shows nothing to keep apart from.
  if (!platform::ListFolderFiles(folder_, names)) return true;
  std::unordered_multimap<std::string, std::string> caselessNames;
  for (std::string& name : names) {
    std::string caseless = platform::CaselessName(name);
    caselessNames.emplace(std::move(caseless), std::move(name));
  }
  auto clashes = [&] {
    for (const platform::ReplacingFile& file : finished_) {
      if (!OtherCaseNames(caselessNames, NameOf(file.path())).empty()) return true;
    }
    return false;
  };
  if (!clashes()) return true;
  // Every name ends in the school's suffix and then ")" and the file's ending.
  const std::string plain = SchoolSuffix(school_) + ')';
  const std::string digested = SchoolSuffixWithDigest(school_) + ')';
  for (platform::ReplacingFile& file : finished_) {
    std::string path = file.path();
    std::size_t at = path.rfind(plain);
    if (at != std::string::npos) file.SetPath(path.replace(at, plain.size(), digested));
  }
  bool every = true;
  for (const platform::ReplacingFile& file : finished_) {
    std::vector<std::string> others = OtherCaseNames(caselessNames, NameOf(file.path()));
    if (others.empty()) continue;
    PrintFailureReason("cannot write report " + file.path() + ": " + folder_ + " holds \"" +
                       VisibleText(others.front()) + "\", a name that differs only in letter case");
    every = false;
  }
  return every;
}
