#include "common/week_boundaries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/date_time_text.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(WeekBoundariesTest, CutTheDaysAtMondaysAndNewYear) {
  struct Case {
    const char* begin;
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WeekBoundaries(c.begin, c.end), c.boundaries) << c.begin << " to " << c.end;
  }
  EXPECT_TRUE(WeekBoundaries("2020-03-04 00:00:00", "2020-03-03 00:00:00").empty());
  EXPECT_TRUE(WeekBoundaries("2020-02-30 00:00:00", "2020-03-03 00:00:00").empty());
}

// "YYYY-MM-DD 23:59:59" of the day before the day of text.
std::string LastSecondBefore(const std::string& text) {
  int year = 0;
  unsigned month = 0, day = 0;
  std::sscanf(text.c_str(), "%d-%u-%u", &year, &month, &day);
  std::chrono::year_month_day before(
      std::chrono::sys_days(std::chrono::year_month_day(
          std::chrono::year(year), std::chrono::month(month), std::chrono::day(day))) -
      std::chrono::days(1));
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u 23:59:59", static_cast<int>(before.year()),
                static_cast<unsigned>(before.month()), static_cast<unsigned>(before.day()));
  return out;
}

TEST(WeekBoundariesTest, EachSliceHoldsTheTimesOfOneWeekOfOneYear) {
  SetTimeZone("UTC");
  std::vector<std::string> boundaries =
      WeekBoundaries("2019-06-01 00:00:00", "2021-02-01 00:00:00");
  ASSERT_GE(boundaries.size(), 2u);
  for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
    // The slice's first and last second are in one week, and the next slice in another.
    std::string last = LastSecondBefore(boundaries[i + 1]);
    EXPECT_EQ(GetYear(last), GetYear(boundaries[i])) << boundaries[i];
    EXPECT_EQ(GetWeekOfYear(last), GetWeekOfYear(boundaries[i])) << boundaries[i];
    EXPECT_TRUE(GetYear(boundaries[i + 1]) != GetYear(boundaries[i]) ||
                GetWeekOfYear(boundaries[i + 1]) != GetWeekOfYear(boundaries[i]))
        << boundaries[i];
  }
}

}  // namespace
