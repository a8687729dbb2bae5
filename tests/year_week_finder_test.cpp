#include "common/year_week_finder.h"

#include <gtest/gtest.h>

#include <string>

#include "common/date_time_text.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(YearWeekFinderTest, GivesWhatTheDateTimeOperationsGiveInZonesWithClockChanges) {
  const char* zones[] = {"UTC", "Europe/Berlin", "America/Havana", "America/Sao_Paulo",
                         "Asia/Tehran"};
  const char* times[] = {
      "2018-11-04 00:30:00",     // Sao Paulo: midnight did not exist
      "2018-11-04 12:00:00",     // the same day later
      "2018-02-17 23:30:00",     // Sao Paulo: the hour before midnight came twice
      "2020-03-08 00:30:00",     // Havana: the clocks went forward at midnight
      "2020-03-08 23:59:59",     // the same Sunday, later
      "2020-03-22 00:30:00",     // Tehran: midnight skipped
      "2020-03-29 02:30:00",     // Berlin: an hour that did not exist
      "2019-12-31 23:59:59",     // the year's last week
      "2020-01-01 00:00:00",     // week 0
      "2018-12-31 10:00:00",     // a Monday alone in week 53
      "2020-03-04 10:00:00.25",  // a fraction
      "2020-3-4 10:00:00",       // not the plain form: one by one
      "2020-03-04",              // a date alone
      "2020-03-04 24:00:00",     // an hour out of range moves the date
      "2020-02-30 10:00:00",     // a day out of range
      "2020-03-04 10:00:001",    // one more digit
      "not a time",
  };
  for (const char* zone : zones) {
    SetTimeZone(zone);
    YearWeekFinder finder;
    // Twice, so that the second round reads what the first one kept.
    for (int round = 0; round < 2; ++round) {
      for (const char* time : times) {
        SCOPED_TRACE(std::string(zone) + " " + time);
        std::string text = time;
        int expectedYear = GetYear(text);
        text = time;
        int expectedWeek = GetWeekOfYear(text);
        int year = -1, week = -1;
        finder.Find(time, year, week);
        EXPECT_EQ(year, expectedYear);
        EXPECT_EQ(week, expectedWeek);
      }
    }
  }
  SetTimeZone("UTC");
}

}  // namespace
