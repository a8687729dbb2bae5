// The top 50 teachers report: one row per teacher of the 50 with the most uses, one column per
// feature of all records, and the teacher's total.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reports/csv_report_file.h"
#include "reports/record_view.h"
#include "reports/report_text.h"
#include "reports/report_writers.h"
#include "reports/teacher_groups.h"

namespace {

constexpr const char* kHeaderStart = "Teacher, School Name";
constexpr const char* kHeaderEnd = ",Total";
constexpr std::size_t kMaxRows = 50;

// The features of a view, each numbered in the order first met, found by number after the
// first look for records with numbered texts.
class FeatureIndex {
 public:
  std::size_t Of(const CountedUsage& record) {
    std::size_t* numbered = record.featureNumber != CountedUsage::kNoNumber
                                ? &EntryOfNumber(indexOfNumber_, record.featureNumber)
                                : nullptr;
    if (numbered != nullptr && *numbered != 0) return *numbered - 1;
    auto [found, isNew] = index_.try_emplace(record.featureName, features.size());
    if (isNew) features.push_back(record.featureName);
    if (numbered != nullptr) *numbered = found->second + 1;
    return found->second;
  }

  std::vector<std::string_view> features;

 private:
  std::vector<std::size_t> indexOfNumber_;  // an index plus one, 0 for none yet
  std::unordered_map<std::string_view, std::size_t> index_;
};

}  // namespace

bool WriteTopTeachersReport(const std::string& path, const RecordView& records) {
  if (path.empty() || records.empty()) return false;

  // Only the rows that are written are ranked; among equal totals the smaller key comes first.
  TeacherGroups groups(records);
  std::vector<TeacherUses> ranking = MostUsingTeachers(groups, kMaxRows);
  const std::size_t rows = ranking.size();

  // Every feature of the records gets a column; the written rows get their counts.
  FeatureIndex featureIndex;
  records.ForEach([&](const CountedUsage& record) { featureIndex.Of(record); });
  std::vector<std::unordered_map<std::size_t, std::uint64_t>> counts(rows);
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::uint32_t place : groups[ranking[row].group]) {
      CountedUsage record = groups.Record(place);
      counts[row][featureIndex.Of(record)] += record.uses;
    }
  }

  // Columns: the feature names of all records in byte order (std::string_view compares bytes
  // as unsigned values; a name comes before every longer name it begins).
  const std::vector<std::string_view>& features = featureIndex.features;
  std::vector<std::size_t> columns(features.size());
  for (std::size_t i = 0; i < columns.size(); ++i) columns[i] = i;
  std::sort(columns.begin(), columns.end(),
            [&](std::size_t a, std::size_t b) { return features[a] < features[b]; });

  CsvReportFile file(path);
  if (!file.IsOpen()) return false;
  std::string line = kHeaderStart;
  for (std::size_t column : columns) {
    line += ',';
    line += features[column];
  }
  line += kHeaderEnd;
  file.WriteLine(line);
  for (std::size_t row = 0; row < rows; ++row) {
    // The name and the school of the first record met for the teacher.
    const CountedUsage first = groups.Record(groups[ranking[row].group].front());
    line.clear();
    AppendTeacherName(first, line);
    line += ',';
    line += first.schoolName;
    const auto& rowCounts = counts[row];
    for (std::size_t column : columns) {
      line += ',';
      auto found = rowCounts.find(column);
      line += found == rowCounts.end() ? "0" : std::to_string(found->second);
    }
    line += ',';
    line += std::to_string(ranking[row].uses);
    file.WriteLine(line);
  }
  return file.Close();
}

bool WriteTopTeachersReport(std::string path, const UsageRecordList& records) {
  return WriteTopTeachersReport(path, RecordView(records));
}
