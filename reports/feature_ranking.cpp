// The ranked list of all features: every feature name with its number of uses, most used first.
#include <limits>

#include "reports/csv_report_file.h"
#include "reports/ranking_report.h"
#include "reports/report_writers.h"

void FeatureRankingRows(const UsageTallies& tallies, ReportRows& rows) {
  // Every feature gets its row.
  RankingRows("Feature", "Total", tallies.features(), true,
              std::numeric_limits<std::size_t>::max(), rows);
}

bool WriteFeatureRankingReport(const std::string& path, const UsageTallies& tallies) {
  return WriteCsvReport(path, tallies, FeatureRankingRows);
}

bool WriteFeatureRankingReport(std::string path, const UsageRecordList& records) {
  return WriteFeatureRankingReport(path, TallyRecords(records));
}
