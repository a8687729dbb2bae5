#include "common/calendar_day.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/period_moments.h"

namespace {

// The days of every year the tool accepts, and some before; <chrono> checks them where its
// calendar reaches (the years -32767 to 32767).
TEST(CalendarDayTest, DaysAndDatesConvertBothWaysAsChronoCountsThem) {
  for (CalendarDay day = DayOfDate(-2000, 1, 1); day <= DayOfDate(32767, 12, 31); day += 17) {
    std::int64_t year = 0;
    unsigned month = 0, dayOfMonth = 0;
    DateOfDay(day, year, month, dayOfMonth);
    std::chrono::year_month_day date {std::chrono::sys_days {std::chrono::days {day}}};
    ASSERT_EQ(year, static_cast<int>(date.year())) << day;
    ASSERT_EQ(month, static_cast<unsigned>(date.month())) << day;
    ASSERT_EQ(dayOfMonth, static_cast<unsigned>(date.day())) << day;
    ASSERT_EQ(DayOfDate(year, month, dayOfMonth), day);
    ASSERT_EQ(WeekdayFromMonday(day),
              static_cast<int>(std::chrono::weekday(date).iso_encoding()) - 1);
  }
  // Past <chrono>'s calendar: each day one after the other, the months and leap days in place.
  CalendarDay day = DayOfDate(294275, 1, 1);
  EXPECT_EQ(CalendarDayText(day), "294275-01-01");
  EXPECT_EQ(CalendarDayText(day + 365), "294276-01-01");  // 294275 is not a leap year
  EXPECT_EQ(CalendarDayText(day + 365 + 59), "294276-02-29");  // 294276 is one
  EXPECT_EQ(CalendarDayText(DayOfDate(294276, 12, 31) + 1), "294277-01-01");
  EXPECT_EQ(CalendarDayText(DayOfDate(1, 1, 1)), "0001-01-01");
  EXPECT_EQ(CalendarDayText(0), "1970-01-01");
}

// The days of the period's texts are real days only.
TEST(CalendarDayTest, TextsAreReadAsRealDaysOnly) {
  EXPECT_EQ(EndOf("294276-12-31").day, DayOfDate(294276, 12, 31));
  EXPECT_EQ(CalendarDayText(BeginOf("2020-02-29").day), "2020-02-29");
  for (const char* text : {"2019-02-29", "2019-13-01", "2019-12-32", "2019-00-01", "soon"}) {
    EXPECT_FALSE(ParseMoment(text, MomentRole::kBegin)) << text;
  }
}

// Years as the file names write them, and before the year 1 as printf does.
TEST(CalendarDayTest, YearTextsHaveAtLeastFourDigits) {
  struct Case {
    std::int64_t year;
    const char* text;
  } cases[] = {
      {1, "0001"}, {20, "0020"}, {2020, "2020"}, {294276, "294276"}, {0, "0000"},
      {-1, "-001"}, {-242964, "-242964"},
  };
  for (const Case& c : cases) EXPECT_EQ(YearText(c.year), c.text) << c.year;
  EXPECT_EQ(CalendarDayText(DayOfDate(-1, 12, 31)), "-001-12-31");
}

TEST(CalendarDayTest, YearsSpannedCountWholeYearsToTheEndOfTheLastDay) {
  struct Case {
    const char* first;
    const char* last;
    std::int64_t years;
  } cases[] = {
      {"2019-09-01", "2020-08-30", 0},     {"2019-09-01", "2020-08-31", 1},
      {"2019-09-01", "20200-08-31", 18181}, {"0001-01-01", "294276-12-31", 294276},
      {"2020-02-29", "2021-02-27", 0},     {"2020-02-29", "2021-02-28", 1},
      {"1919-11-05", "2019-11-05", 100},   {"1918-11-05", "2019-11-05", 101},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(YearsSpanned(BeginOf(c.first).day, EndOf(c.last).day), c.years)
        << c.first << " to " << c.last;
  }
}

}  // namespace
