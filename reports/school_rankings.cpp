// The top and bottom schools reports: every school with its number of feature uses, the top
// report most used first, the bottom report least used first, at most 51 rows each.
#include "reports/ranking_report.h"
#include "reports/report_writers.h"

namespace {

constexpr const char* kTopHeader = "school,features used";
constexpr const char* kBottomHeader = "school,time feature used";
// Both reports stop after 51 rows, although their names speak of 50.
constexpr std::size_t kMaxRows = 51;

bool WriteSchoolRanking(const std::string& path, const UsageTallies& tallies, const char* header,
                        bool largerFirst) {
  if (path.empty() || tallies.empty()) return false;
  return WriteRanking(path, header, tallies.schools(), largerFirst, kMaxRows);
}

}  // namespace

bool WriteTopSchoolsReport(const std::string& path, const UsageTallies& tallies) {
  return WriteSchoolRanking(path, tallies, kTopHeader, true);
}

bool WriteBottomSchoolsReport(const std::string& path, const UsageTallies& tallies) {
  return WriteSchoolRanking(path, tallies, kBottomHeader, false);
}

bool WriteTopSchoolsReport(std::string path, const UsageRecordList& records) {
  return WriteTopSchoolsReport(path, TallyRecords(records));
}

bool WriteBottomSchoolsReport(std::string path, const UsageRecordList& records) {
  return WriteBottomSchoolsReport(path, TallyRecords(records));
}
