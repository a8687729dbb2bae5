// A CSV report while it is written: its rows as the lines of a Windows text file, whatever the
// platform (reports/report_file.h).
#pragma once

#include <string>
#include <utility>

#include "reports/report_file.h"

// Each row is followed by CR LF and every LF inside a row is stored as CR LF.
class CsvReportFile : public ReportFile {
 public:
  explicit CsvReportFile(std::string path) : ReportFile(std::move(path)) {}

  // Writes a row and its line end; false once anything has failed.
  using ReportFile::WriteLine;
};
