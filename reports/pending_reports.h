// The reports of one run, which replace the earlier reports of their folder together or not at
// all.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/replacing_file.h"

// While a set lives, every report written into its folder (a ReportFile) goes to a temporary
// file of the set, written whole, and waits on the disk, not in memory. Commit then syncs all
// of them together and moves them over their reports' names; destroyed without Commit, or when a report of
// the set could not be written, the set removes its temporary files and every earlier report
// stays as it was. An interrupt removes the temporary files too (platform/file_replacement.h).
// One set is open at a time in a process; its writers may be on several threads.
//
// The reports of a school (school, empty for all schools) end in its suffix (report_names.h).
// Where the folder holds a name that differs from one of the set's only in letter case, and so
// is another school's file ("..., Pine Ridge).csv" beside "..., PINE RIDGE).csv"), which a
// file system that ignores case would take for the same, every file of the set takes the
// suffix that ends in the digest of the school's name instead, so that no school's reports
// replace another's on any file system.
class PendingReports {
 public:
  explicit PendingReports(std::string folder, std::string school = "");
  ~PendingReports();
  PendingReports(const PendingReports&) = delete;
  PendingReports& operator=(const PendingReports&) = delete;

  // The set that the reports written into folder join; nullptr when none is open there.
  static PendingReports* OpenIn(const std::string& folder);

  // A new file of the set, in its folder, that is to replace the report at reportPath; see
  // its failure() when it is not open.
  platform::ReplacingFile NewFile(std::string reportPath);

  // The file, finished (synced and closed), waits for Commit.
  void Add(platform::ReplacingFile file);

  // A report of the set could not be written: Commit will replace nothing, and the reports
  // still to come are not written. True for the first failure of the set, the one to tell: a
  // full disk fails every report alike, also those written at once on other threads.
  bool MarkFailed();
  bool HasFailed();

  // Moves every temporary file over its report, then syncs the folder; true when all were
  // moved and synced. Nothing is moved when a report of the set failed, or when the name of
  // one is taken by what a file cannot replace (a folder, say): each such report is told on
  // standard error, then that no report was replaced. A move that fails nonetheless, after
  // others were made, does not stop the rest: each report not moved is told, then how many
  // were not. Interrupts wait for the moves to end.
  bool Commit();

 private:
  // Syncs every file, on several threads; false, after telling each, when one failed.
  bool SyncEvery();
  bool CanReplaceEvery();
  // Syncs every file at its report's name, once moved there; false with errno.
  bool SyncEveryPlaced();
  // Gives the files their names with the digest where a name of the folder differs from one
  // of theirs only in letter case; false, after telling it, when even those differ so.
  bool KeepOtherSchoolsFilesApart();

  const std::string folder_;
  const std::string school_;
  // Declared before the files, which are removed before the series goes.
  platform::TemporarySeries temporaries_;

  std::mutex mutex_;
  std::vector<platform::ReplacingFile> finished_;
  bool failed_ = false;
};
