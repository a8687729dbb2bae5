#include "common/unit_period.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/year_week.h"
#include "tests/support/period_moments.h"

namespace {

CalendarDay Day(const char* date) { return BeginOf(date).day; }

// The periods of each unit for a fixed today, across leap Februaries, month ends and year ends.
TEST(UnitPeriodTest, EachUnitGivesItsPreviousAndCurrentDaysForAFixedToday) {
  struct Case {
    const char* today;
    CalendarUnit unit;
    const char* previousFirst;
    const char* previousLast;
    const char* currentFirst;  // the current unit ends today
  } cases[] = {
      {"2020-03-01", CalendarUnit::kDay, "2020-02-29", "2020-02-29", "2020-03-01"},
      {"2021-03-01", CalendarUnit::kDay, "2021-02-28", "2021-02-28", "2021-03-01"},
      {"2020-01-01", CalendarUnit::kDay, "2019-12-31", "2019-12-31", "2020-01-01"},
      // Wednesday 8 January 2020: last week runs over the year end.
      {"2020-01-08", CalendarUnit::kWeek, "2019-12-30", "2020-01-05", "2020-01-06"},
      // Friday 3 January 2020, in week 0: this week began on Monday 30 December 2019.
      {"2020-01-03", CalendarUnit::kWeek, "2019-12-23", "2019-12-29", "2019-12-30"},
      // Monday 7 January 2019: last week is 31 December 2018 (week 53) and week 0 of 2019.
      {"2019-01-07", CalendarUnit::kWeek, "2018-12-31", "2019-01-06", "2019-01-07"},
      // Sunday 6 January 2019, the last day of the week that began on 31 December.
      {"2019-01-06", CalendarUnit::kWeek, "2018-12-24", "2018-12-30", "2018-12-31"},
      {"2020-03-01", CalendarUnit::kWeek, "2020-02-17", "2020-02-23", "2020-02-24"},
      {"2020-03-02", CalendarUnit::kWeek, "2020-02-24", "2020-03-01", "2020-03-02"},
      {"2020-03-15", CalendarUnit::kMonth, "2020-02-01", "2020-02-29", "2020-03-01"},
      {"2020-03-01", CalendarUnit::kMonth, "2020-02-01", "2020-02-29", "2020-03-01"},
      {"2021-03-31", CalendarUnit::kMonth, "2021-02-01", "2021-02-28", "2021-03-01"},
      {"2100-03-10", CalendarUnit::kMonth, "2100-02-01", "2100-02-28", "2100-03-01"},
      {"2000-03-10", CalendarUnit::kMonth, "2000-02-01", "2000-02-29", "2000-03-01"},
      {"2020-01-31", CalendarUnit::kMonth, "2019-12-01", "2019-12-31", "2020-01-01"},
      {"2019-12-31", CalendarUnit::kMonth, "2019-11-01", "2019-11-30", "2019-12-01"},
      {"2020-02-29", CalendarUnit::kMonth, "2020-01-01", "2020-01-31", "2020-02-01"},
      {"2020-01-01", CalendarUnit::kYear, "2019-01-01", "2019-12-31", "2020-01-01"},
      {"2020-12-31", CalendarUnit::kYear, "2019-01-01", "2019-12-31", "2020-01-01"},
      {"2021-02-28", CalendarUnit::kYear, "2020-01-01", "2020-12-31", "2021-01-01"},
      {"0002-06-30", CalendarUnit::kYear, "0001-01-01", "0001-12-31", "0002-01-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.today) + " " + CalendarUnitName(c.unit));
    CalendarDay today = Day(c.today);
    EXPECT_EQ(PreviousUnit(c.unit, today), (DayRange{Day(c.previousFirst), Day(c.previousLast)}));
    EXPECT_EQ(CurrentUnitSoFar(c.unit, today), (DayRange{Day(c.currentFirst), today}));
  }
}

// Last week is the weekly mode's weeks: one whole week, or the end of one year's last week and
// the whole of the next year's week 0, neither cut.
TEST(UnitPeriodTest, LastWeekIsWholeWeeksOfTheWeeklyMode) {
  struct Case {
    const char* today;
    int firstWeek, lastWeek;
  } cases[] = {
      {"2019-01-07", 53, 0},  // 2018-12-31 alone is week 53 of 2018
      {"2020-01-08", 52, 0},  // 2019-12-30 and 31 are week 52 of 2019
      {"2020-01-03", 51, 51},
      {"2020-01-13", 1, 1},
  };
  for (const Case& c : cases) {
    DayRange week = PreviousUnit(CalendarUnit::kWeek, Day(c.today));
    EXPECT_EQ(WeekOfYear(week.first), c.firstWeek) << c.today;
    EXPECT_EQ(WeekOfYear(week.last), c.lastWeek) << c.today;
    EXPECT_EQ(FirstDayOfWeek(YearOfDay(week.first), c.firstWeek), week.first) << c.today;
    EXPECT_EQ(LastDayOfWeek(YearOfDay(week.last), c.lastWeek), week.last) << c.today;
  }
}

// Every day of three centuries, against <chrono>'s calendar: the previous unit is whole and
// ends the day before the current one begins, which holds today.
TEST(UnitPeriodTest, ThePreviousUnitIsWholeAndEndsWhereTheCurrentBegins) {
  using namespace std::chrono;
  auto dateOf = [](CalendarDay day) { return year_month_day{sys_days{days{day}}}; };
  for (CalendarDay today = Day("1899-12-01"); today <= Day("2201-01-31"); ++today) {
    const year_month_day date = dateOf(today);
    for (CalendarUnit unit : {CalendarUnit::kDay, CalendarUnit::kWeek, CalendarUnit::kMonth,
                              CalendarUnit::kYear}) {
      DayRange previous = PreviousUnit(unit, today);
      DayRange current = CurrentUnitSoFar(unit, today);
      ASSERT_EQ(current.last, today);
      ASSERT_EQ(previous.last + 1, current.first) << CalendarDayText(today);
      const year_month_day first = dateOf(previous.first), last = dateOf(previous.last);
      const year_month_day currentFirst = dateOf(current.first);
      switch (unit) {
        case CalendarUnit::kDay:
          ASSERT_EQ(previous.first, today - 1);
          break;
        case CalendarUnit::kWeek:
          ASSERT_EQ(weekday(sys_days{days{previous.first}}), Monday);
          ASSERT_EQ(previous.last - previous.first, 6);
          ASSERT_LE(today - current.first, 6);
          break;
        case CalendarUnit::kMonth:
          ASSERT_EQ(first.day(), day{1});
          ASSERT_EQ(last, year_month_day{first.year() / first.month() / std::chrono::last})
              << CalendarDayText(today);
          ASSERT_EQ(currentFirst, date.year() / date.month() / 1);
          break;
        case CalendarUnit::kYear:
          ASSERT_EQ(first, (first.year() / January / 1));
          ASSERT_EQ(last, (first.year() / December / 31));
          ASSERT_EQ(currentFirst, date.year() / January / 1);
          break;
      }
    }
  }
}

TEST(UnitPeriodTest, UnitsAreReadByTheirNamesAlone) {
  for (CalendarUnit unit : {CalendarUnit::kDay, CalendarUnit::kWeek, CalendarUnit::kMonth,
                            CalendarUnit::kYear}) {
    EXPECT_EQ(CalendarUnitNamed(CalendarUnitName(unit)), unit) << CalendarUnitName(unit);
  }
  EXPECT_EQ(CalendarUnitNamed("week"), CalendarUnit::kWeek);
  for (const char* name : {"", "Week", "weeks", "week ", " day", "fortnight", "-w"}) {
    EXPECT_FALSE(CalendarUnitNamed(name)) << '"' << name << '"';
  }
}

TEST(UnitPeriodTest, ARangeIsWrittenAsItsDatesOrItsOneDate) {
  EXPECT_EQ(DayRangeText({Day("2019-12-30"), Day("2020-01-05")}), "2019-12-30 to 2020-01-05");
  EXPECT_EQ(DayRangeText({Day("2020-02-29"), Day("2020-02-29")}), "2020-02-29");
}

}  // namespace
