#include "db/daily_rollup_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

TEST(WholeDaysTest, ADayIsWholeWhenEveryMomentOfItLiesInThePeriod) {
  SetTimeZone("UTC");
  struct Case {
    const char* begin;
    const char* end;
    bool found;
    const char* first;
    const char* end_;  // excluded
  } cases[] = {
      // From a midnight to a midnight: the end's own day holds only its first second.
      {"2019-09-01 00:00:00", "2019-09-03 00:00:00", true, "2019-09-01", "2019-09-03"},
      // A second after midnight loses the first day; the last second of a day does not give it
      // whole, since times between it and midnight may carry fractions.
      {"2019-09-01 00:00:01", "2019-09-04 23:59:59", true, "2019-09-02", "2019-09-04"},
      // Dates alone mean their midnights.
      {"2019-09-01", "2019-09-02", true, "2019-09-01", "2019-09-02"},
      {"2019-12-31 00:00:00", "2020-01-01 00:00:00", true, "2019-12-31", "2020-01-01"},
      // No whole day: within one day, across one midnight, or an empty period.
      {"2019-09-01 12:00:00", "2019-09-02 11:00:00", false, "", ""},
      {"2019-09-01 00:00:00", "2019-09-01 23:59:59", false, "", ""},
      {"2019-09-02 00:00:00", "2019-09-01 00:00:00", false, "", ""},
      // Texts of another form are read from the rows.
      {"2019-09-01 00:00:00.5", "2019-09-03 00:00:00", false, "", ""},
      {"2019-09-01 24:00:00", "2019-09-03 00:00:00", false, "", ""},
      {"2019-02-29", "2019-03-03", false, "", ""},
      {"soon", "2019-09-03", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.begin) + " to " + c.end);
    WholeDays days;
    ASSERT_EQ(WholeDaysOf(c.begin, c.end, false, days), c.found);
    if (!c.found) continue;
    EXPECT_EQ(days.first, c.first);
    EXPECT_EQ(days.end, c.end_);
    EXPECT_TRUE(days.fromRows.empty());
  }
}

TEST(WholeDaysTest, DaysWithAClockChangeAreReadFromTheRowsWhenWeeksCount) {
  SetTimeZone("America/Havana");  // clocks forward at midnight on 8 March 2020, back on 1 November
  WholeDays days;
  ASSERT_TRUE(WholeDaysOf("2020-03-01", "2020-11-30", true, days));
  EXPECT_EQ(days.fromRows, (std::vector<std::string> {"2020-03-08", "2020-11-01"}));
  // The period mode has no weeks: every whole day from the summary.
  ASSERT_TRUE(WholeDaysOf("2020-03-01", "2020-11-30", false, days));
  EXPECT_TRUE(days.fromRows.empty());
  // More than a century of days is not looked at one by one.
  EXPECT_FALSE(WholeDaysOf("1900-01-01", "2020-01-01", true, days));
  EXPECT_TRUE(WholeDaysOf("1900-01-01", "2020-01-01", false, days));
  SetTimeZone("UTC");
  ASSERT_TRUE(WholeDaysOf("2020-03-01", "2020-11-30", true, days));
  EXPECT_TRUE(days.fromRows.empty());
}

}  // namespace
