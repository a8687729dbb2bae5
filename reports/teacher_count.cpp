// The number-of-teachers report: every distinct teacher key in byte order, then their number.
#include <string>

#include "reports/csv_report_file.h"
#include "reports/report_text.h"
#include "reports/report_writers.h"

namespace {
constexpr const char* kHeader = "Teacher";
constexpr const char* kTotalLabel = "Total Number: ";
constexpr int kEmptyLinesBeforeTotal = 3;
}  // namespace

bool WriteTeacherCountReport(const std::string& path, const UsageTallies& tallies) {
  if (path.empty() || tallies.empty()) return false;

  CsvReportFile file(path);
  if (!file.IsOpen()) return false;
  file.WriteLine(kHeader);
  // The teachers come in byte order of their keys: upper case before lower case, and a key
  // before every longer key it begins.
  std::string key;
  for (const UsageTallies::Teacher& teacher : tallies.teachers()) {
    MakeTeacherKeyInto(tallies.TextsOf(teacher), key);
    file.WriteLine(key);
  }
  for (int i = 0; i < kEmptyLinesBeforeTotal; ++i) file.WriteLine("");
  file.WriteLine(kTotalLabel + std::to_string(tallies.teachers().size()));
  return file.Close();
}

bool WriteTeacherCountReport(std::string path, const UsageRecordList& records) {
  return WriteTeacherCountReport(path, TallyRecords(records));
}
