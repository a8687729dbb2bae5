// The top 50 teachers report: one row per teacher of the 50 with the most uses, one column per
// feature of all uses, and the teacher's total.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "reports/csv_report_file.h"
#include "reports/report_rows.h"
#include "reports/report_text.h"
#include "reports/report_writers.h"

void TopTeachersRows(const UsageTallies& tallies, ReportRows& rows) {
  // Columns: the feature names in byte order (std::string_view compares bytes as unsigned
  // values; a name comes before every longer name it begins).
  const auto& features = tallies.features();
  std::vector<std::uint32_t> columns(features.size());
  std::iota(columns.begin(), columns.end(), 0u);
  std::sort(columns.begin(), columns.end(), [&](std::uint32_t a, std::uint32_t b) {
    return features[a].name < features[b].name;
  });

  rows.StartRow(ReportRows::Part::kHeader);
  for (std::string_view header : kTopTeachersLeadingHeaders) rows.Text(header);
  for (std::uint32_t column : columns) rows.Text(features[column].name);
  rows.Text(kTopTeachersTotalHeader);
  rows.EndRow();
  std::vector<std::uint64_t> counts(features.size());  // one row's, by feature place
  std::string name;
  for (const UsageTallies::TopTeacher& top : tallies.topTeachers()) {
    const UsageTallies::Teacher& teacher = tallies.teachers()[top.teacher];
    for (const UsageTallies::FeatureUses& uses : top.features) counts[uses.feature] = uses.uses;
    const TeacherTexts texts = tallies.TextsOf(teacher);
    rows.StartRow(ReportRows::Part::kBody);
    name.clear();
    AppendTeacherName(texts, name);
    rows.Text(name);
    rows.Text(tallies.SchoolOf(top));
    for (std::uint32_t column : columns) rows.Count(counts[column]);
    rows.Count(teacher.uses);
    rows.EndRow();
    for (const UsageTallies::FeatureUses& uses : top.features) counts[uses.feature] = 0;
  }
}

bool WriteTopTeachersReport(const std::string& path, const UsageTallies& tallies) {
  return WriteCsvReport(path, tallies, TopTeachersRows);
}

bool WriteTopTeachersReport(std::string path, const UsageRecordList& records) {
  return WriteTopTeachersReport(path, TallyRecords(records));
}
