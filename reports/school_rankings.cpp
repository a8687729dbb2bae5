// The top and bottom schools reports: every school with its number of feature uses, the top
// report most used first, the bottom report least used first, at most 51 rows each.
#include "reports/csv_report_file.h"
#include "reports/ranking_report.h"
#include "reports/report_writers.h"

namespace {

constexpr std::string_view kNameHeader = "school";
constexpr std::string_view kTopCountHeader = "features used";
constexpr std::string_view kBottomCountHeader = "time feature used";
// Both reports stop after 51 rows, although their names speak of 50.
constexpr std::size_t kMaxRows = 51;

}  // namespace

void TopSchoolsRows(const UsageTallies& tallies, ReportRows& rows) {
  RankingRows(kNameHeader, kTopCountHeader, tallies.schools(), true, kMaxRows, rows);
}

void BottomSchoolsRows(const UsageTallies& tallies, ReportRows& rows) {
  RankingRows(kNameHeader, kBottomCountHeader, tallies.schools(), false, kMaxRows, rows);
}

bool WriteTopSchoolsReport(const std::string& path, const UsageTallies& tallies) {
  return WriteCsvReport(path, tallies, TopSchoolsRows);
}

bool WriteBottomSchoolsReport(const std::string& path, const UsageTallies& tallies) {
  return WriteCsvReport(path, tallies, BottomSchoolsRows);
}

bool WriteTopSchoolsReport(std::string path, const UsageRecordList& records) {
  return WriteTopSchoolsReport(path, TallyRecords(records));
}

bool WriteBottomSchoolsReport(std::string path, const UsageRecordList& records) {
  return WriteBottomSchoolsReport(path, TallyRecords(records));
}
