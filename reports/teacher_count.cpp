// The number-of-teachers report: every distinct teacher key in byte order, then their number.
#include <string>
#include <vector>

#include "reports/csv_report_file.h"
#include "reports/report_rows.h"
#include "reports/report_writers.h"

namespace {
constexpr const char* kHeader = "Teacher";
constexpr const char* kTotalLabel = "Total Number: ";
constexpr int kEmptyLinesBeforeTotal = 3;
constexpr std::size_t kFetchAhead = 8;
}  // namespace

void TeacherCountRows(const UsageTallies& tallies, ReportRows& rows) {
  rows.StartRow(ReportRows::Part::kHeader);
  rows.Text(kHeader);
  rows.EndRow();
  // The teachers come in byte order of their keys: upper case before lower case, and a key
  // before every longer key it begins.
  const std::vector<UsageTallies::Teacher>& teachers = tallies.teachers();
  for (std::size_t at = 0; at < teachers.size(); ++at) {
    // Teachers in key order lie anywhere in memory: the texts of those a few lines on are
    // fetched while this line is written.
    if (at + kFetchAhead < teachers.size()) __builtin_prefetch(teachers[at + kFetchAhead].texts);
    rows.StartRow(ReportRows::Part::kBody);
    rows.Text(TeacherKeyPieces(tallies.TextsOf(teachers[at])));
    rows.EndRow();
  }
  for (int i = 0; i < kEmptyLinesBeforeTotal; ++i) {
    rows.StartRow(ReportRows::Part::kTail);
    rows.EndRow();
  }
  rows.StartRow(ReportRows::Part::kTail);
  rows.LabelledCount(kTotalLabel, tallies.teachers().size());
  rows.EndRow();
}

bool WriteTeacherCountReport(const std::string& path, const UsageTallies& tallies) {
  return WriteCsvReport(path, tallies, TeacherCountRows);
}

bool WriteTeacherCountReport(std::string path, const UsageRecordList& records) {
  return WriteTeacherCountReport(path, TallyRecords(records));
}
