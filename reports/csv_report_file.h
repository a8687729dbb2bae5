// A report file while it is written: CSV lines as the Windows text files of the reports hold
// them, whatever the platform.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_replacement.h"

class PendingReports;

// Unfinished reports are named with this prefix, the process number and a counter (in a
// PendingReports set, the set's number and a counter), in the folder of the report; nothing
// else in a report folder begins with it.
inline constexpr std::string_view kTemporaryReportPrefix = ".vtl-tmp-";

// A report is replaced whole or not at all: the lines go to a new temporary file beside the
// report, which replaces the report in one step when Close has put all of it on the disk. Until
// then, and for good when anything fails, the earlier report stays as it was; the temporary
// file is removed on failure, when the object goes without Close, and on an interrupt. While a
// PendingReports set is open in the report's folder, the temporary file is the set's, and Close
// leaves it to the set, which replaces the reports of a run together; a failure marks the set.
// Each line is followed by CR LF and every LF inside a line is stored as CR LF. The first
// failure (create, write, flush, sync, close or replace) goes to standard error as
// "cannot write report <path>: <reason>"; after it nothing more is written.
class CsvReportFile {
 public:
  explicit CsvReportFile(std::string path);
  ~CsvReportFile();
  CsvReportFile(const CsvReportFile&) = delete;
  CsvReportFile& operator=(const CsvReportFile&) = delete;

  // True when the temporary file was created.
  bool IsOpen() const { return file_ != nullptr; }

  // Writes text and the line end; false once anything has failed.
  bool WriteLine(std::string_view text);

  // Finishes the file and puts it in place of the report, or hands it to the set; true when it
  // was opened, everything written reached the disk and the report was replaced or handed over.
  bool Close();

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  // A temporary file of the report's own, with errno on failure.
  std::FILE* CreateOwnTemporary();
  bool WriteBytes(std::string_view bytes);
  void Fail(int error);
  void Discard();

  std::string path_;
  std::string temporaryPath_;
  PendingReports* pending_ = nullptr;  // the set the file belongs to, if any
  int cleanupSlot_ = -1;
  // Declared before the stream, which uses it until it is closed.
  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  bool failed_ = false;
};

// The turn of this run to write into a report folder: a second run that writes into the same
// folder waits, after one line on standard error, until the first has finished. While the turn
// is held, the temporary files that an earlier run left behind when it was killed are removed.
// Without the lock (the folder cannot be opened) the run goes on, and the writers say what
// fails.
class ReportFolderTurn {
 public:
  explicit ReportFolderTurn(const std::string& folder);

  bool IsHeld() const { return lock_.IsHeld(); }

 private:
  platform::FolderLock lock_;
};

// Removes the files and links in folder whose names begin with kTemporaryReportPrefix; call it
// only while holding the folder's turn, so that no running writer loses its file.
void RemoveLeftoverReportFiles(const std::string& folder);
