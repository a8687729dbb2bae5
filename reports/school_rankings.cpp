// The top and bottom schools reports: every school with its number of feature uses, the top
// report most used first, the bottom report least used first, at most 51 rows each.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reports/csv_report_file.h"
#include "reports/record_view.h"
#include "reports/report_text.h"
#include "reports/report_writers.h"

namespace {

constexpr const char* kTopHeader = "school,features used";
constexpr const char* kBottomHeader = "school,time feature used";
// Both reports stop after 51 rows, although their names speak of 50.
constexpr std::size_t kMaxRows = 51;

bool WriteSchoolRanking(const std::string& path, const RecordView& records, const char* header,
                        bool largerFirst) {
  if (path.empty() || records.empty()) return false;

  std::unordered_map<std::string_view, std::uint64_t> uses;
  // Records of one teacher number share one school text: its tally is looked up once.
  std::vector<std::uint64_t*> tallyOfTeacher;
  records.ForEach([&](const CountedUsage& record) {
    if (record.teacherNumber == CountedUsage::kNoNumber) {
      uses[record.schoolName] += record.uses;
      return;
    }
    std::uint64_t*& tally = EntryOfNumber(tallyOfTeacher, record.teacherNumber);
    if (tally == nullptr) tally = &uses[record.schoolName];
    *tally += record.uses;
  });
  std::vector<ReportCount> ranking;
  ranking.reserve(uses.size());
  for (const auto& [name, count] : uses) ranking.push_back({std::string(name), count});
  // Only the rows that are written need their order; equal totals may stand in any order.
  std::size_t rows = std::min(ranking.size(), kMaxRows);
  auto middle = ranking.begin() + static_cast<std::ptrdiff_t>(rows);
  if (largerFirst) {
    std::partial_sort(ranking.begin(), middle, ranking.end(),
                      [](const ReportCount& a, const ReportCount& b) { return a.count > b.count; });
  } else {
    std::partial_sort(ranking.begin(), middle, ranking.end(),
                      [](const ReportCount& a, const ReportCount& b) { return a.count < b.count; });
  }

  CsvReportFile file(path);
  if (!file.IsOpen()) return false;
  file.WriteLine(header);
  for (std::size_t i = 0; i < rows; ++i) {
    file.WriteLine(ranking[i].name + ',' + std::to_string(ranking[i].count));
  }
  return file.Close();
}

}  // namespace

bool WriteTopSchoolsReport(const std::string& path, const RecordView& records) {
  return WriteSchoolRanking(path, records, kTopHeader, true);
}

bool WriteBottomSchoolsReport(const std::string& path, const RecordView& records) {
  return WriteSchoolRanking(path, records, kBottomHeader, false);
}

bool WriteTopSchoolsReport(std::string path, const UsageRecordList& records) {
  return WriteTopSchoolsReport(path, RecordView(records));
}

bool WriteBottomSchoolsReport(std::string path, const UsageRecordList& records) {
  return WriteBottomSchoolsReport(path, RecordView(records));
}
