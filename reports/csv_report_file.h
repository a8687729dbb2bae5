// A CSV report while it is written: its rows as the lines of a Windows text file, whatever the
// platform (reports/report_file.h).
#pragma once

#include <string>
#include <utility>

#include "counting/usage_tallies.h"
#include "reports/report_file.h"
#include "reports/report_rows.h"

// Each row is followed by CR LF and every LF inside a row is stored as CR LF.
class CsvReportFile : public ReportFile {
 public:
  explicit CsvReportFile(std::string path) : ReportFile(std::move(path)) {}

  // Writes a row and its line end; false once anything has failed.
  using ReportFile::WriteLine;
  // Writes a row in parts (CsvRows).
  using ReportFile::EndLine;
  using ReportFile::WritePieces;
};

// A report's rows as the lines of its CSV file: fields separated by a comma and written as they
// are, nothing quoted; a count in decimal.
class CsvRows : public ReportRows {
 public:
  explicit CsvRows(CsvReportFile& file) : file_(file) {}

  void StartRow(Part) override { firstField_ = true; }
  void Text(std::span<const std::string_view> pieces) override;
  using ReportRows::Text;
  void Count(std::uint64_t count) override;
  void LabelledCount(std::string_view label, std::uint64_t count) override;
  void EndRow() override { file_.EndLine(); }

 private:
  void Separate();

  CsvReportFile& file_;
  bool firstField_ = true;
};

// Writes the CSV report at path with the rows that makeRows gives of tallies; false, without a
// word, when path is empty or there are no uses, and when the file could not be written (which
// is told on standard error).
bool WriteCsvReport(const std::string& path, const UsageTallies& tallies,
                    void (*makeRows)(const UsageTallies&, ReportRows&));
