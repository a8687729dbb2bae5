#include "common/year_week.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

TEST(YearWeekTest, WeeksOfTheYearAreStrftimesW) {
  struct Case {
    int year;
    unsigned month, day;
    int week;
  } cases[] = {
      {2020, 1, 1, 0},  {2020, 1, 5, 0},   {2020, 1, 6, 1},     {2018, 1, 1, 1},
      {2018, 12, 31, 53}, {2019, 12, 31, 52}, {1, 1, 1, 1},     {294276, 12, 25, 52},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WeekOfYear(DayOfDate(c.year, c.month, c.day)), c.week) << c.year << "-" << c.month;
  }
}

// strftime's own "%W" for every day of four centuries, in which every kind of year occurs.
TEST(YearWeekTest, EveryDayHasTheWeekStrftimeGivesIt) {
  for (CalendarDay day = DayOfDate(1900, 1, 1); day <= DayOfDate(2299, 12, 31); ++day) {
    std::time_t seconds = static_cast<std::time_t>(day) * 86400;
    std::tm fields {};
    ASSERT_NE(gmtime_r(&seconds, &fields), nullptr) << day;
    char week[8] = {};
    ASSERT_GT(std::strftime(week, sizeof week, "%W", &fields), 0u);
    ASSERT_EQ(WeekOfYear(day), std::stoi(week)) << CalendarDayText(day);
  }
}

// Each day lies in the days its week is given, and those days are all of the week: the day
// before the first and the day after the last belong to another week or year.
TEST(YearWeekTest, TheDaysOfAWeekAreTheDaysOfItsNumber) {
  for (std::int64_t firstYear : {std::int64_t {1}, std::int64_t {2017}, std::int64_t {294270}}) {
    for (CalendarDay day = DayOfDate(firstYear, 1, 1); day <= DayOfDate(firstYear + 6, 12, 31);
         ++day) {
      std::int64_t year = YearOfDay(day);
      int week = WeekOfYear(day);
      CalendarDay first = FirstDayOfWeek(year, week), last = LastDayOfWeek(year, week);
      ASSERT_LE(first, day) << CalendarDayText(day);
      ASSERT_GE(last, day) << CalendarDayText(day);
      ASSERT_LE(last - first, 6) << CalendarDayText(day);
      ASSERT_TRUE(first == DayOfDate(year, 1, 1) || WeekdayFromMonday(first) == 0);
      ASSERT_TRUE(last == DayOfDate(year, 12, 31) || WeekdayFromMonday(last) == 6);
      for (CalendarDay beside : {first - 1, last + 1}) {
        ASSERT_TRUE(YearOfDay(beside) != year || WeekOfYear(beside) != week)
            << CalendarDayText(day);
      }
    }
  }
}

}  // namespace
