// The top 50 teachers report: one row per teacher of the 50 with the most uses, one column per
// feature of all uses, and the teacher's total.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "reports/csv_report_file.h"
#include "reports/report_text.h"
#include "reports/report_writers.h"

namespace {

constexpr const char* kHeaderStart = "Teacher, School Name";
constexpr const char* kHeaderEnd = ",Total";

}  // namespace

bool WriteTopTeachersReport(const std::string& path, const UsageTallies& tallies) {
  if (path.empty() || tallies.empty()) return false;

  // Columns: the feature names in byte order (std::string_view compares bytes as unsigned
  // values; a name comes before every longer name it begins).
  const auto& features = tallies.features();
  std::vector<std::uint32_t> columns(features.size());
  std::iota(columns.begin(), columns.end(), 0u);
  std::sort(columns.begin(), columns.end(), [&](std::uint32_t a, std::uint32_t b) {
    return features[a].name < features[b].name;
  });

  CsvReportFile file(path);
  if (!file.IsOpen()) return false;
  std::string line = kHeaderStart;
  for (std::uint32_t column : columns) {
    line += ',';
    line += features[column].name;
  }
  line += kHeaderEnd;
  file.WriteLine(line);
  std::vector<std::uint64_t> counts(features.size());  // one row's, by feature place
  for (const UsageTallies::TopTeacher& top : tallies.topTeachers()) {
    const UsageTallies::Teacher& teacher = tallies.teachers()[top.teacher];
    for (const UsageTallies::FeatureUses& uses : top.features) counts[uses.feature] = uses.uses;
    line.clear();
    const TeacherTexts texts = tallies.TextsOf(teacher);
    AppendTeacherName(texts, line);
    line += ',';
    line += tallies.SchoolOf(top);
    for (std::uint32_t column : columns) {
      line += ',';
      line += std::to_string(counts[column]);
    }
    line += ',';
    line += std::to_string(teacher.uses);
    file.WriteLine(line);
    for (const UsageTallies::FeatureUses& uses : top.features) counts[uses.feature] = 0;
  }
  return file.Close();
}

bool WriteTopTeachersReport(std::string path, const UsageRecordList& records) {
  return WriteTopTeachersReport(path, TallyRecords(records));
}
