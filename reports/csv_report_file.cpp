/*
 * CsvRows turns a row maker's calls into comma-separated lines of a CsvReportFile, and
 * WriteCsvReport joins the two for one report. StartRow resets the first-field flag, so every
 * field after a row's first is preceded by a comma.
 */
#include "reports/csv_report_file.h"

#include <charconv>

void CsvRows::Separate() {
  static constexpr std::string_view kComma = ",";
  if (!firstField_) file_.WritePieces(std::span(&kComma, 1));
  firstField_ = false;
}

void CsvRows::Text(std::span<const std::string_view> pieces) {
  Separate();
  file_.WritePieces(pieces);
}

void CsvRows::Count(std::uint64_t count) { LabelledCount("", count); }

void CsvRows::LabelledCount(std::string_view label, std::uint64_t count) {
  Separate();
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, count);
  (void)error;  // 24 characters hold every 64-bit number
  // The label is written directly before the digits, with no separator: label "x" and 12 give x12.
  const std::string_view pieces[] = {label, std::string_view(digits, end - digits)};
  file_.WritePieces(pieces);
}

bool WriteCsvReport(const std::string& path, const UsageTallies& tallies,
                    void (*makeRows)(const UsageTallies&, ReportRows&)) {
  if (path.empty() || tallies.empty()) return false;
  CsvReportFile file(path);
  if (!file.IsOpen()) return false;
  CsvRows rows(file);
  makeRows(tallies, rows);
  // Whether the report succeeded rests on Close.
  return file.Close();
}
