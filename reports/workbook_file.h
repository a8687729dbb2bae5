// A workbook for Excel while it is written, and the report file of the run's set that it
// becomes. libxlsxwriter writes it in its constant-memory mode: each sheet's rows go to a file of
// their own as they are written, in order, and only the row being written stays in memory.
#pragma once

#include <xlsxwriter.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reports/report_file.h"

// What one sheet holds: Excel's limits, lower only to try what happens beyond them.
struct SheetLimits {
  std::uint32_t rows = 1048576;
  std::uint32_t columns = 16384;
};

// The workbook's bytes as a report file of the run (reports/report_file.h).
class WorkbookReportFile : public ReportFile {
 public:
  explicit WorkbookReportFile(std::string path) : ReportFile(std::move(path)) {}
  using ReportFile::GiveUp;
  using ReportFile::WriteBytes;
};

class WorkbookFile {
 public:
  // A workbook to become the report at path. The library writes its parts by their names into a
  // private folder of its own beside the report (platform/file_replacement.h), named as the
  // unfinished reports are, so that a run that is killed leaves nothing that the next one keeps.
  explicit WorkbookFile(std::string path, SheetLimits limits = {});
  // A workbook not closed is dropped: nothing of it stays. (It is not closed when the run has
  // failed, and the run's set then replaces nothing.)
  ~WorkbookFile();
  WorkbookFile(const WorkbookFile&) = delete;
  WorkbookFile& operator=(const WorkbookFile&) = delete;

  const SheetLimits& limits() const { return limits_; }
  lxw_workbook* workbook() { return workbook_; }
  // The formats of a header cell and of a date.
  lxw_format* headerFormat() { return headerFormat_; }
  lxw_format* dateFormat() { return dateFormat_; }
  lxw_format* titleFormat() { return titleFormat_; }

  // True while nothing has failed.
  bool ok() const { return workbook_ != nullptr && reason_.empty(); }
  // Adds a sheet named name (valid in Excel: see reports/workbook_sheet.h); nullptr, failed,
  // when it cannot be added.
  lxw_worksheet* AddSheet(const std::string& name);
  // Keeps what the library said went wrong, the first time; false when it did.
  bool Check(lxw_error error);
  // A sheet's rows are all written: they reach its file, and a failure to store them (which the
  // library does not tell) fails the workbook.
  void SheetWritten(lxw_worksheet* sheet);

  // Finishes the workbook and hands it to the run's set of reports (or puts it in place); false
  // when anything failed, which is told on standard error as a report that cannot be written.
  bool Close();

 private:
  void Fail(std::string reason);
  void RemoveParts();

  std::string path_;
  SheetLimits limits_;
  std::string partsFolder_;  // empty when it could not be made
  std::string partsFile_;    // the workbook as the library writes it
  int cleanupSlot_ = -1;
  lxw_workbook* workbook_ = nullptr;
  std::vector<lxw_worksheet*> sheets_;
  lxw_format* headerFormat_ = nullptr;
  lxw_format* dateFormat_ = nullptr;
  lxw_format* titleFormat_ = nullptr;
  std::string reason_;  // why the workbook failed; empty while it has not
};
