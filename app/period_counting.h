// What ties the database's ways of handing over the uses to the counters and the writer: the
// driver's visitors, which the tests call as the driver does.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "common/week_boundaries.h"
#include "counting/usage_tallies.h"
#include "counting/weekly_usage_counter.h"
#include "db/db_base.h"
#include "reports/weekly_report_writer.h"

// Hands everything QueryPeriodTotals gives to counter.
PeriodTotalsVisitor PeriodTotalsVisitorOf(PeriodUsageCounter& counter);

// The weekly mode's counting: every row counted in its week, and each week's tallies handed to
// the writer once the rows of its slice of the period are all in.
class WeeklyCounting {
 public:
  WeeklyCounting(const PeriodWeeks& weeks, WeeklyReportWriter& writer)
      : weeks_(weeks), writer_(writer) {}

  void CountRow(const PeriodRow& row) {
    counter_.Add(row.login, row.machine, row.school, row.feature, row.week);
  }
  void CountTeacherUses(const TeacherTexts& teacher, std::span<const std::string_view> features,
                        std::span<const std::size_t> weeks) {
    counter_.AddTeacherUses(teacher[kLoginText], teacher[kMachineText], teacher[kSchoolText],
                            features, weeks);
  }

  // The week of a slice done: what it kept (its combinations of teacher and feature, which the
  // connector weighs to foresee what all weeks at once would take) and whether it had uses.
  struct WeekDone {
    std::size_t combinations = 0;
    bool withUses = false;
  };
  // Takes the week of the slice from the counter and hands it to the writer. rowsAllIn: no row
  // of the period is left to come, so that the counter's look-ups can go first.
  WeekDone TakeSlice(std::size_t slice, bool rowsAllIn);

  WeeklyUsageCounter& counter() { return counter_; }

 private:
  const PeriodWeeks& weeks_;
  WeeklyReportWriter& writer_;
  WeeklyUsageCounter counter_;
};
