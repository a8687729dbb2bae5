// The ranked list of all features: every feature name with its number of uses, most used first.
#include <limits>

#include "reports/ranking_report.h"
#include "reports/report_writers.h"

bool WriteFeatureRankingReport(const std::string& path, const RecordView& records) {
  if (path.empty() || records.empty()) return false;
  UsesByName uses = TallyUses(
      records, [](const CountedUsage& record) { return record.featureName; },
      [](const CountedUsage& record) { return record.featureNumber; });
  // Every feature gets its row.
  return WriteRanking(path, "Feature,Total", uses, true, std::numeric_limits<std::size_t>::max());
}

bool WriteFeatureRankingReport(std::string path, const UsageRecordList& records) {
  return WriteFeatureRankingReport(path, RecordView(records));
}
