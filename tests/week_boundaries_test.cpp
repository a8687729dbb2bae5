#include "common/week_boundaries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/calendar_day.h"
#include "common/date_time_text.h"
#include "tests/support/period_moments.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> BoundariesOf(const PeriodWeeks& weeks) {
  std::vector<std::string> boundaries;
  for (std::size_t i = 0; i <= weeks.size() && !weeks.empty(); ++i) {
    boundaries.push_back(weeks.Boundary(i));
  }
  return boundaries;
}

TEST(WeekBoundariesTest, CutTheDaysAtMondaysAndNewYear) {
  struct Case {
    const char* begin;  // as the command line gives them
    const char* end;
    std::vector<std::string> boundaries;
  } cases[] = {
      // Within one week: its first day and the next Monday.
      {"2020-03-03 10:00:00", "2020-03-04 09:00:00",
       {"2020-03-03 00:00:00", "2020-03-09 00:00:00"}},
      // Across a year end on a Tuesday: Monday 30 December, 1 January, Monday 6 January.
      {"2019-12-25 00:00:00", "2020-01-06 00:00:00",
       {"2019-12-25 00:00:00", "2019-12-30 00:00:00", "2020-01-01 00:00:00",
        "2020-01-06 00:00:00", "2020-01-13 00:00:00"}},
      // 1 January 2018 is a Monday: one boundary, not two.
      {"2017-12-31 23:59:59", "2018-01-01 00:00:00",
       {"2017-12-31 00:00:00", "2018-01-01 00:00:00", "2018-01-08 00:00:00"}},
      // The end day is the last day of the year.
      {"2020-12-31 00:00:00", "2020-12-31 23:59:59",
       {"2020-12-31 00:00:00", "2021-01-01 00:00:00"}},
      // A whole end day, and years written with four digits.
      {"0001-01-01 00:00:00", "0001-01-01",
       {"0001-01-01 00:00:00", "0001-01-08 00:00:00"}},
      // The last days the server stores: the boundary after them is past its range, and the
      // calendar of <chrono> (which ends with the year 32767) had none of them.
      {"294276-12-24 00:00:00", "294276-12-31",
       {"294276-12-24 00:00:00", "294276-12-25 00:00:00", "294277-01-01 00:00:00"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoundariesOf(PeriodWeeks(BeginOf(c.begin), EndOf(c.end))), c.boundaries)
        << c.begin << " to " << c.end;
  }
  EXPECT_TRUE(PeriodWeeks(BeginOf("2020-03-04 00:00:00"), EndOf("2020-03-03 00:00:00")).empty());
  EXPECT_TRUE(PeriodWeeks().empty());
}

// "YYYY-MM-DD 23:59:59" of the day before the day of text.
std::string LastSecondBefore(const std::string& text) {
  return CalendarDayText(BeginOf(text).day - 1) + " 23:59:59";
}

// Each week's year, number and days, against the conversion of the local time the rows get.
TEST(WeekBoundariesTest, EachWeekHoldsTheTimesOfOneWeekOfOneYear) {
  SetTimeZone("UTC");
  const PeriodWeeks weeks(BeginOf("2019-06-01 00:00:00"), EndOf("2021-02-01 00:00:00"));
  ASSERT_GE(weeks.size(), 2u);
  for (std::size_t i = 0; i < weeks.size(); ++i) {
    const PeriodWeek week = weeks[i];
    std::string first = weeks.Boundary(i), last = LastSecondBefore(weeks.Boundary(i + 1));
    // The week's first and last second are in one week, and the next week's in another.
    int year = 0, number = 0;
    ASSERT_TRUE(GetYearAndWeek(first, year, number));
    EXPECT_EQ(week.year, year) << first;
    EXPECT_EQ(week.week, number) << first;
    EXPECT_EQ(GetYear(last), year) << first;
    EXPECT_EQ(GetWeekOfYear(last), number) << first;
    EXPECT_TRUE(GetYear(weeks.Boundary(i + 1)) != year ||
                GetWeekOfYear(weeks.Boundary(i + 1)) != number)
        << first;
    EXPECT_EQ(CalendarDayText(week.firstDay) + " 00:00:00", first);
    EXPECT_EQ(CalendarDayText(week.lastDay) + " 23:59:59",
              i + 1 < weeks.size() ? last : "2021-02-01 23:59:59");
    // Every day of the week is found in it.
    for (CalendarDay day = week.firstDay; day <= week.lastDay; ++day) {
      EXPECT_EQ(weeks.WeekOfDay(day), i) << CalendarDayText(day);
    }
  }
  // Days outside the period are in none of its weeks.
  EXPECT_EQ(weeks.WeekOfDay(weeks[0].firstDay - 1), weeks.size());
  EXPECT_EQ(weeks.WeekOfDay(weeks[weeks.size() - 1].lastDay + 1), weeks.size());
  EXPECT_EQ(PeriodWeeks().WeekOfDay(0), 0u);
}

// A week is cut when the period begins after its first moment or ends before its last second.
TEST(WeekBoundariesTest, TheWeeksThePeriodCutsAreMarked) {
  struct Case {
    const char* begin;  // as the command line gives them
    const char* end;
    std::vector<std::string> weeks;  // "year week first-day last-day", "cut" at the end if cut
  } cases[] = {
      // Friday to Saturday: the first and the last week are cut.
      {"2019-11-01 00:00:00", "2019-11-30",
       {"2019 43 2019-11-01 2019-11-03 cut", "2019 44 2019-11-04 2019-11-10",
        "2019 45 2019-11-11 2019-11-17", "2019 46 2019-11-18 2019-11-24",
        "2019 47 2019-11-25 2019-11-30 cut"}},
      // Monday to Sunday, the end a whole day or its last second: whole.
      {"2019-11-04 00:00:00", "2019-11-10", {"2019 44 2019-11-04 2019-11-10"}},
      {"2019-11-04 00:00:00", "2019-11-10 23:59:59", {"2019 44 2019-11-04 2019-11-10"}},
      // A time of day cuts the week at either end.
      {"2019-11-04 10:00:00", "2019-11-10",
       {"2019 44 2019-11-04 2019-11-10 cut"}},
      {"2019-11-04 00:00:00", "2019-11-10 12:00:00", {"2019 44 2019-11-04 2019-11-10 cut"}},
      // Weeks at a year end are whole with their days of that year.
      {"2019-12-30 00:00:00", "2020-01-05",
       {"2019 52 2019-12-30 2019-12-31", "2020 0 2020-01-01 2020-01-05"}},
      {"2018-12-31 00:00:00", "2018-12-31", {"2018 53 2018-12-31 2018-12-31"}},
      {"0001-01-01 00:00:00", "0001-01-07", {"0001 1 0001-01-01 0001-01-07"}},
      {"294276-12-25 00:00:00", "294276-12-31",
       {"294276 52 294276-12-25 294276-12-31"}},
      {"294276-12-25 00:00:00", "294276-12-31 00:00:00",
       {"294276 52 294276-12-25 294276-12-31 cut"}},
  };
  for (const Case& c : cases) {
    const PeriodWeeks weeks(BeginOf(c.begin), EndOf(c.end));
    std::vector<std::string> got;
    for (std::size_t i = 0; i < weeks.size(); ++i) {
      PeriodWeek week = weeks[i];
      got.push_back(YearText(week.year) + ' ' + std::to_string(week.week) + ' ' +
                    CalendarDayText(week.firstDay) + ' ' + CalendarDayText(week.lastDay) +
                    (week.cut ? " cut" : ""));
    }
    EXPECT_EQ(got, c.weeks) << c.begin << " to " << c.end;
  }
}

// Every year the tool accepts: the weeks of each year are those strftime numbers.
TEST(WeekBoundariesTest, TheWholeAcceptedRangeHasItsWeeks) {
  SetTimeZone("UTC");
  const PeriodWeeks weeks(BeginOf("0001-01-01"), EndOf("294276-12-31"));
  // Independently: each year's weeks run from the week of 1 January to that of 31 December.
  std::size_t expected = 0;
  for (int year = 1; year <= 294276; ++year) {
    std::string y = YearText(year);
    expected += static_cast<std::size_t>(GetWeekOfYear(y + "-12-31 00:00:00") -
                                         GetWeekOfYear(y + "-01-01 00:00:00") + 1);
  }
  ASSERT_EQ(weeks.size(), expected);
  EXPECT_EQ(weeks.Boundary(0), "0001-01-01 00:00:00");
  EXPECT_EQ(weeks.Boundary(weeks.size()), "294277-01-01 00:00:00");
  // Weeks far apart, each against the local time conversion of its first day.
  for (std::size_t i : {std::size_t {0}, std::size_t {1}, expected / 3, expected / 2,
                        expected - 2, expected - 1}) {
    const PeriodWeek week = weeks[i];
    int year = 0, number = 0;
    ASSERT_TRUE(GetYearAndWeek(weeks.Boundary(i), year, number)) << i;
    EXPECT_EQ(week.year, year) << i;
    EXPECT_EQ(week.week, number) << i;
    EXPECT_FALSE(week.cut) << i;
  }
}

}  // namespace
