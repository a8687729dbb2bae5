// The ranked list of all features: every feature name with its number of uses, most used first.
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
constexpr const char* kHeader = "Feature,Total";
}  // namespace

bool WriteFeatureRankingReport(const std::string& path, const RecordView& records) {
  if (path.empty() || records.empty()) return false;

  // Keyed by views into the records, which outlive the call: no name is copied per record.
  std::unordered_map<std::string_view, std::uint64_t> uses;
  // Records of one feature number share one feature text: its tally is looked up once.
  std::vector<std::uint64_t*> tallyOfFeature;
  records.ForEach([&](const CountedUsage& record) {
    if (record.featureNumber == CountedUsage::kNoNumber) {
      uses[record.featureName] += record.uses;
      return;
    }
    std::uint64_t*& tally = EntryOfNumber(tallyOfFeature, record.featureNumber);
    if (tally == nullptr) tally = &uses[record.featureName];
    *tally += record.uses;
  });
  std::vector<ReportCount> ranking;
  ranking.reserve(uses.size());
  for (const auto& [name, count] : uses) ranking.push_back({std::string(name), count});
  // Equal totals may stand in any order.
  std::sort(ranking.begin(), ranking.end(),
            [](const ReportCount& a, const ReportCount& b) { return a.count > b.count; });

  CsvReportFile file(path);
  if (!file.IsOpen()) return false;
  file.WriteLine(kHeader);
  for (const ReportCount& row : ranking) file.WriteLine(row.name + ',' + std::to_string(row.count));
  return file.Close();
}

bool WriteFeatureRankingReport(std::string path, const UsageRecordList& records) {
  return WriteFeatureRankingReport(path, RecordView(records));
}
