// The reports of one run, which replace the earlier reports of their folder together or not at
// all.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// While a set lives, every report written into its folder (CsvReportFile) goes to a temporary
// file of the set, written whole and synced, and waits on the disk, not in memory. Commit then
// moves all of them over their reports' names; destroyed without Commit, or when a report of
// the set could not be written, the set removes its temporary files and every earlier report
// stays as it was. An interrupt removes the temporary files too (platform/file_replacement.h).
// One set is open at a time in a process; its writers may be on several threads.
class PendingReports {
 public:
  explicit PendingReports(std::string folder);
  ~PendingReports();
  PendingReports(const PendingReports&) = delete;
  PendingReports& operator=(const PendingReports&) = delete;

  // The set that the reports written into folder join; nullptr when none is open there.
  static PendingReports* OpenIn(const std::string& folder);

  // Creates a new temporary file in the folder and names it in temporaryPath; nullptr, with
  // the system's reason in errno, when it cannot be created.
  std::FILE* CreateTemporary(std::string& temporaryPath);

  // The temporary file, complete, synced and closed, is to replace the report at reportPath.
  void Add(std::string temporaryPath, std::string reportPath);

  // A report of the set could not be written: Commit will replace nothing.
  void MarkFailed();

  // Moves every temporary file over its report, then syncs the folder; true when all were
  // moved and synced. Nothing is moved when a report of the set failed, or when the name of
  // one is taken by what a file cannot replace (a folder, say): each such report is told on
  // standard error, then that no report was replaced. A move that fails nonetheless, after
  // others were made, does not stop the rest: each report not moved is told, then how many
  // were not. Interrupts wait for the moves to end.
  bool Commit();

 private:
  bool CanReplaceEvery();
  void RemoveTemporaries();

  const std::string folder_;
  std::string stem_;  // the temporary files' paths without their numbers
  int cleanupSlot_ = -1;

  std::mutex mutex_;
  unsigned long created_ = 0;  // temporary names handed out, numbered from 0
  std::vector<std::pair<std::string, std::string>> finished_;  // temporary, report
  bool failed_ = false;
};
