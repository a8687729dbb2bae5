// A file of a report folder while it is written (a CSV report, a summary page), as the Windows
// text files of the reports hold it whatever the platform, and the turn of a run to write into
// the folder.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/file_replacement.h"
#include "platform/replacing_file.h"

class PendingReports;

// Unfinished reports are named with this prefix, the process number and a counter (in a
// PendingReports set, the set's number and a counter), in the folder of the report; nothing
// else in a report folder begins with it.
inline constexpr std::string_view kTemporaryReportPrefix = platform::kTemporaryFilePrefix;

// A report is replaced whole or not at all (platform/replacing_file.h): the text goes to a new
// temporary file beside the report, which replaces the report in one step when Close has put
// all of it on the disk. Until then, and for good when anything fails, the earlier report stays
// as it was; the temporary file is removed on failure, when the object goes without Close, and
// on an interrupt. While a PendingReports set is open in the report's folder, the temporary file
// is the set's, and Close leaves it to the set, which replaces the reports of a run together; a
// failure marks the set. The first failure (create, write, flush, sync, close or replace) goes
// to standard error as "cannot write report <path>: <reason>"; after it nothing more is
// written, and no further report of the set is begun. The kinds of report file (CsvReportFile,
// PageFile, WorkbookReportFile) say what they write.
class ReportFile {
 public:
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // True when the temporary file was created and nothing has failed since.
  bool IsOpen() const { return file_.IsOpen(); }

  // Finishes the file and puts it in place of the report, or hands it to the set; true when it
  // was opened, everything written reached the disk and the report was replaced or handed over.
  bool Close();

 protected:
  explicit ReportFile(std::string path);
  ~ReportFile();

  // Writes text and a line end: CR LF, as is every line feed inside text, as a text-mode
  // stream stores it. False once anything has failed.
  bool WriteLine(std::string_view text);
  // The same for the text that pieces make one after another, written piece by piece, so that
  // a long text is not copied to be joined first.
  bool WriteLine(std::span<const std::string_view> pieces);
  // A line written in parts: the text of pieces without a line end, then the line end.
  bool WritePieces(std::span<const std::string_view> pieces);
  bool EndLine();
  // Writes bytes as they are, line feeds included; false once anything has failed.
  bool WriteBytes(std::string_view bytes);
  // Gives the file up for a reason of the writer's own, told as a failure to write it.
  void GiveUp(const std::string& reason);

 private:
  // Writes text with every line feed in it as CR LF.
  bool WriteText(std::string_view text);
  bool Write(std::string_view bytes);
  void Fail();
  void Fail(const std::string& reason);

  std::string path_;
  PendingReports* pending_ = nullptr;  // the set the file belongs to, if any
  platform::ReplacingFile file_;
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

// A workbook's parts wait in a folder of the report folder (reports/workbook_file.h) named
// kTemporaryReportPrefix, the process number, "-workbook" and a number.
std::string WorkbookPartsFolderName(unsigned number);
bool IsWorkbookPartsFolderName(std::string_view name);

// Removes the files and links in folder whose names begin with kTemporaryReportPrefix, and the
// folders of workbook parts; call it only while holding the folder's turn, so that no running
// writer loses its file.
void RemoveLeftoverReportFiles(const std::string& folder);
