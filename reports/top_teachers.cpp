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

namespace {

constexpr const char* kHeaderStart = "Teacher, School Name";
constexpr const char* kHeaderEnd = ",Total";
constexpr std::size_t kMaxRows = 50;

// The tally of one teacher. Features are counted by their index in the call's feature list, so
// that a teacher holds no copy of a feature name; a teacher uses few features, so a short list
// searched in order costs less than a hash map of its own.
struct TeacherUsage {
  std::string teacherName;      // of the first record met for the teacher
  std::string_view schoolName;  // of that record, untrimmed
  std::vector<std::pair<std::size_t, std::uint64_t>> featureCounts;
  std::uint64_t total = 0;

  void Add(std::size_t feature, std::uint64_t uses) {
    total += uses;
    for (auto& [known, count] : featureCounts) {
      if (known == feature) {
        count += uses;
        return;
      }
    }
    featureCounts.emplace_back(feature, uses);
  }

  std::uint64_t CountOf(std::size_t feature) const {
    for (const auto& [known, count] : featureCounts) {
      if (known == feature) return count;
    }
    return 0;
  }
};

}  // namespace

bool WriteTopTeachersReport(const std::string& path, const RecordView& records) {
  if (path.empty() || records.empty()) return false;

  std::unordered_map<std::string_view, std::size_t> featureIndex;
  std::vector<std::string_view> features;
  std::unordered_map<std::string, TeacherUsage> teachers;
  // Records with numbered texts find their feature index and tally by number after the first
  // look (an index plus one, 0 for none yet; a tally's address stays as the map grows).
  std::vector<std::size_t> featureIndexOfNumber;
  std::vector<TeacherUsage*> teacherOfNumber;
  std::string key;
  records.ForEach([&](const CountedUsage& record) {
    std::size_t* numbered = record.featureNumber != CountedUsage::kNoNumber
                                ? &EntryOfNumber(featureIndexOfNumber, record.featureNumber)
                                : nullptr;
    std::size_t feature = 0;
    if (numbered != nullptr && *numbered != 0) {
      feature = *numbered - 1;
    } else {
      auto [found, isNew] = featureIndex.try_emplace(record.featureName, features.size());
      if (isNew) features.push_back(record.featureName);
      feature = found->second;
      if (numbered != nullptr) *numbered = feature + 1;
    }

    TeacherUsage** numberedTeacher = record.teacherNumber != CountedUsage::kNoNumber
                                         ? &EntryOfNumber(teacherOfNumber, record.teacherNumber)
                                         : nullptr;
    TeacherUsage* usage = numberedTeacher != nullptr ? *numberedTeacher : nullptr;
    if (usage == nullptr) {
      MakeTeacherKeyInto(record, key);
      auto found = teachers.find(key);
      if (found == teachers.end()) {
        std::string name;
        AppendTeacherName(record, name);
        found =
            teachers.emplace(key, TeacherUsage{std::move(name), record.schoolName, {}, 0}).first;
      }
      usage = &found->second;
      if (numberedTeacher != nullptr) *numberedTeacher = usage;
    }
    usage->Add(feature, record.uses);
  });

  // Columns: the feature names of all records in byte order (std::string_view compares bytes
  // as unsigned values; a name comes before every longer name it begins).
  std::vector<std::size_t> columns(features.size());
  for (std::size_t i = 0; i < columns.size(); ++i) columns[i] = i;
  std::sort(columns.begin(), columns.end(),
            [&](std::size_t a, std::size_t b) { return features[a] < features[b]; });

  // Only the rows that are written need their order; equal totals may stand in any order.
  std::vector<const TeacherUsage*> ranking;
  ranking.reserve(teachers.size());
  for (const auto& entry : teachers) ranking.push_back(&entry.second);
  std::size_t rows = std::min(ranking.size(), kMaxRows);
  std::partial_sort(ranking.begin(), ranking.begin() + static_cast<std::ptrdiff_t>(rows),
                    ranking.end(), [](const TeacherUsage* a, const TeacherUsage* b) {
                      return a->total > b->total;
                    });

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
    const TeacherUsage& usage = *ranking[row];
    line = usage.teacherName;
    line += ',';
    line += usage.schoolName;
    for (std::size_t column : columns) {
      line += ',';
      line += std::to_string(usage.CountOf(column));
    }
    line += ',';
    line += std::to_string(usage.total);
    file.WriteLine(line);
  }
  return file.Close();
}

bool WriteTopTeachersReport(std::string path, const UsageRecordList& records) {
  return WriteTopTeachersReport(path, RecordView(records));
}
