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
constexpr std::size_t kNotWritten = static_cast<std::size_t>(-1);

// The tally of one teacher: a total for every teacher; counts per feature only for the teachers
// that get a row, gathered in a second pass once the rows are known.
struct TeacherUsage {
  const std::string* key = nullptr;  // the teacher table's key
  std::string teacherName;           // of the first record met for the teacher
  std::string_view schoolName;       // of that record, untrimmed
  std::uint64_t total = 0;
  std::size_t row = kNotWritten;
};

// Visits every record with its feature's index in the call's feature list and its teacher's
// tally, finding both by number after the first look for records with numbered texts.
class TeacherTally {
 public:
  template <typename Visit>
  void ForEach(const RecordView& records, Visit&& visit) {
    records.ForEach([&](const CountedUsage& record) {
      visit(record, FeatureOf(record), TeacherOf(record));
    });
  }

  std::vector<std::string_view> features;
  std::unordered_map<std::string, TeacherUsage> teachers;

 private:
  std::size_t FeatureOf(const CountedUsage& record) {
    std::size_t* numbered = record.featureNumber != CountedUsage::kNoNumber
                                ? &EntryOfNumber(featureIndexOfNumber_, record.featureNumber)
                                : nullptr;
    if (numbered != nullptr && *numbered != 0) return *numbered - 1;
    auto [found, isNew] = featureIndex_.try_emplace(record.featureName, features.size());
    if (isNew) features.push_back(record.featureName);
    if (numbered != nullptr) *numbered = found->second + 1;
    return found->second;
  }

  TeacherUsage& TeacherOf(const CountedUsage& record) {
    TeacherUsage** numbered = record.teacherNumber != CountedUsage::kNoNumber
                                  ? &EntryOfNumber(teacherOfNumber_, record.teacherNumber)
                                  : nullptr;
    if (numbered != nullptr && *numbered != nullptr) return **numbered;
    MakeTeacherKeyInto(record, key_);
    auto found = teachers.find(key_);
    if (found == teachers.end()) {
      std::string name;
      AppendTeacherName(record, name);
      found = teachers.emplace(key_, TeacherUsage{nullptr, std::move(name), record.schoolName})
                  .first;
      found->second.key = &found->first;
    }
    // A tally's address stays as the map grows.
    if (numbered != nullptr) *numbered = &found->second;
    return found->second;
  }

  // An index plus one, 0 for none yet.
  std::vector<std::size_t> featureIndexOfNumber_;
  std::vector<TeacherUsage*> teacherOfNumber_;
  std::unordered_map<std::string_view, std::size_t> featureIndex_;
  std::string key_;
};

}  // namespace

bool TopTeacherComesFirst(std::uint64_t totalA, std::string_view keyA, std::uint64_t totalB,
                          std::string_view keyB) {
  return totalA != totalB ? totalA > totalB : keyA < keyB;
}

bool WriteTopTeachersReport(const std::string& path, const RecordView& records) {
  if (path.empty() || records.empty()) return false;

  TeacherTally tally;
  tally.ForEach(records, [](const CountedUsage& record, std::size_t, TeacherUsage& teacher) {
    teacher.total += record.uses;
  });

  // Only the rows that are written need their order. Equal totals may stand in any order; the
  // key decides among them, so that which teachers make the cut depends on the totals alone.
  std::vector<TeacherUsage*> ranking;
  ranking.reserve(tally.teachers.size());
  for (auto& entry : tally.teachers) ranking.push_back(&entry.second);
  std::size_t rows = std::min(ranking.size(), kMaxRows);
  std::partial_sort(ranking.begin(), ranking.begin() + static_cast<std::ptrdiff_t>(rows),
                    ranking.end(), [](const TeacherUsage* a, const TeacherUsage* b) {
                      return TopTeacherComesFirst(a->total, *a->key, b->total, *b->key);
                    });
  for (std::size_t row = 0; row < rows; ++row) ranking[row]->row = row;

  // The counts per feature of the written rows only: a hash map per row, by feature index.
  std::vector<std::unordered_map<std::size_t, std::uint64_t>> counts(rows);
  tally.ForEach(records, [&](const CountedUsage& record, std::size_t feature,
                             TeacherUsage& teacher) {
    if (teacher.row != kNotWritten) counts[teacher.row][feature] += record.uses;
  });

  // Columns: the feature names of all records in byte order (std::string_view compares bytes
  // as unsigned values; a name comes before every longer name it begins).
  const std::vector<std::string_view>& features = tally.features;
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
    const TeacherUsage& usage = *ranking[row];
    line = usage.teacherName;
    line += ',';
    line += usage.schoolName;
    const auto& rowCounts = counts[row];
    for (std::size_t column : columns) {
      line += ',';
      auto found = rowCounts.find(column);
      line += found == rowCounts.end() ? "0" : std::to_string(found->second);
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
