// The number-of-teachers report: every distinct teacher key in byte order, then their number.
#include <string>

#include "reports/csv_report_file.h"
#include "reports/record_view.h"
#include "reports/report_text.h"
#include "reports/report_writers.h"
#include "reports/teacher_groups.h"

namespace {
constexpr const char* kHeader = "Teacher";
constexpr const char* kTotalLabel = "Total Number: ";
constexpr int kEmptyLinesBeforeTotal = 3;
}  // namespace

bool WriteTeacherCountReport(const std::string& path, const RecordView& records) {
  if (path.empty() || records.empty()) return false;

  // The groups come in byte order of their keys: upper case before lower case, and a key
  // before every longer key it begins.
  TeacherGroups teachers(records);

  CsvReportFile file(path);
  if (!file.IsOpen()) return false;
  file.WriteLine(kHeader);
  std::string key;
  for (std::size_t teacher = 0; teacher < teachers.size(); ++teacher) {
    MakeTeacherKeyInto(teachers.Record(teachers[teacher].front()), key);
    file.WriteLine(key);
  }
  for (int i = 0; i < kEmptyLinesBeforeTotal; ++i) file.WriteLine("");
  file.WriteLine(kTotalLabel + std::to_string(teachers.size()));
  return file.Close();
}

bool WriteTeacherCountReport(std::string path, const UsageRecordList& records) {
  return WriteTeacherCountReport(path, RecordView(records));
}
