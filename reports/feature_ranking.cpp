// The ranked list of all features: every feature name with its number of uses, most used first.
#include <limits>

#include "reports/ranking_report.h"
#include "reports/report_writers.h"

bool WriteFeatureRankingReport(const std::string& path, const UsageTallies& tallies) {
  if (path.empty() || tallies.empty()) return false;
  // Every feature gets its row.
  return WriteRanking(path, "Feature,Total", tallies.features(), true,
                      std::numeric_limits<std::size_t>::max());
}

bool WriteFeatureRankingReport(std::string path, const UsageRecordList& records) {
  return WriteFeatureRankingReport(path, TallyRecords(records));
}
