/*
 * Adapts the connector's two ways of reading a period for tests: QueryUsageCounts turns the
 * per-combination callbacks of QueryPeriodTotals into UsageRecords, and StreamPeriodRows runs the
 * sliced read over PeriodWeeks with a callback that always answers 0.
 */
#include "tests/support/period_queries.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/week_boundaries.h"

bool QueryUsageCounts(CPostgresSqlConnector& connector, const std::string& begin,
                      const std::string& end, const std::string& school,
                      UsageRecordList& records, QueryVolume& volume) {
  records.clear();
  PeriodTotalsVisitor visit;
  visit.use = [&](const TeacherTexts& teacher, std::string_view feature, std::uint64_t uses) {
    UsageRecord& record = records.emplace_back();
    record.teacherLoginName = teacher[kLoginText];
    record.teacherMachineName = teacher[kMachineText];
    record.schoolName = teacher[kSchoolText];
    record.featureName = feature;
    record.uses = uses;
  };
  // Combination counting is switched on only around this call and set back to kByStatistics even
  // when the query fails, so later queries on the same connector count as before.
  connector.SetPeriodCounting(PeriodCounting::kCombinations);
  bool read = connector.QueryPeriodTotals(begin, end, school, visit, volume);
  connector.SetPeriodCounting(PeriodCounting::kByStatistics);
  // A failed read may already have visited some combinations; those partial records are dropped.
  if (!read) records.clear();
  return read;
}

bool StreamPeriodRows(CDbBase& connector, const std::string& begin, const std::string& end,
                      const std::string& school, const PeriodRowVisitor& visit,
                      QueryVolume& volume) {
  return connector.StreamPeriodRowsInSlices(begin, end, school, PeriodWeeks(), visit, {},
                                            [](std::size_t, bool) { return std::size_t {0}; },
                                            volume);
}
