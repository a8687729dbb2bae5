/*
 * Tests the date and time text helpers: parsing into std::tm fields and into second values,
 * completion of a date alone, rolling over of out-of-range fields, Monday-based week numbers, and
 * the "error in format string" message printed on rejection. The parameterized tests run under
 * both UTC and Europe/Berlin, so zone offsets must not move dates or weeks. Separate tests cover
 * CanonicalMomentText and CanonicalEndMomentText, which accept only real, server-storable moments
 * and rewrite them into one zero-padded spelling. Failures must leave their output argument
 * unchanged.
 */
#include "common/date_time_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/text_checks.h"

namespace {

class DateTimeTextTest : public ::testing::TestWithParam<const char*> {
 protected:
  // Each instance switches the process time zone to its parameter; TearDown puts back UTC so that
  // later tests start from it.
  void SetUp() override { SetTimeZone(GetParam()); }
  void TearDown() override { SetTimeZone("UTC"); }
};

TEST_P(DateTimeTextTest, DateOnlyTextIsCompletedInTheCallersTextByNormalizeTimeTextAlone) {
  const std::string dateOnly = "2019-12-20";
  EXPECT_EQ(GetDateText(dateOnly), "2019-12-20");
  std::tm fields {};
  // The hour is preset to 7 to show that parsing a date alone resets the time fields to midnight.
  fields.tm_hour = 7;
  ASSERT_TRUE(ParseTimeText(dateOnly, fields));
  EXPECT_EQ(fields.tm_mday, 20);
  EXPECT_EQ(fields.tm_hour, 0);
  EXPECT_EQ(fields.tm_min, 0);
  EXPECT_EQ(fields.tm_sec, 0);

  std::string text = dateOnly;
  ASSERT_TRUE(NormalizeTimeText(text));
  EXPECT_EQ(text, "2019-12-20 00:00:00");
  EXPECT_EQ(GetDateText(text), "2019-12-20");
  // A completed text and its bare date must give the same number of seconds.
  std::int64_t completed = 0, asGiven = 0;
  ASSERT_TRUE(ParseTimeValue(text, completed));
  ASSERT_TRUE(ParseTimeValue(dateOnly, asGiven));
  EXPECT_EQ(completed, asGiven);
}

TEST_P(DateTimeTextTest, AcceptedTextsKeepTheirOwnSpelling) {
  // Covers single-digit fields, a fraction, extra spaces and a tab; the text must come back
  // unchanged, so parsing does not rewrite its input.
  for (std::string original : {"2019-12-20 7:5:3", "2019-12-20 10:11:12.345678",
                               " 2019-12-20   10:11:12", "2019-12-20\t10:11:12"}) {
    std::string text = original;
    std::tm fields {};
    ASSERT_TRUE(ParseTimeText(text, fields)) << original;
    EXPECT_EQ(text, original);
    // std::tm counts years from 1900, so 119 means 2019.
    EXPECT_EQ(fields.tm_year, 119);
    EXPECT_EQ(fields.tm_mday, 20);
  }
}

TEST_P(DateTimeTextTest, FractionalSecondsAreIgnored) {
  std::string text = "2019-12-20 10:11:12.345678";
  std::tm fields {};
  ASSERT_TRUE(ParseTimeText(text, fields));
  EXPECT_EQ(fields.tm_hour, 10);
  EXPECT_EQ(fields.tm_min, 11);
  EXPECT_EQ(fields.tm_sec, 12);
}

TEST_P(DateTimeTextTest, OutOfRangeFieldsAreNormalised) {
  std::string text = "2019-02-30 00:00:00";
  // February 2019 has 28 days, so the 30th rolls over 2 days into March.
  EXPECT_EQ(GetDateText(text), "2019-03-02");
  std::string month13 = "2019-13-01";
  // Month 13 rolls over to January of the next year.
  EXPECT_EQ(GetDateText(month13), "2020-01-01");
}

TEST_P(DateTimeTextTest, WeeksStartOnMondayWithWeekZeroBeforeTheFirstMonday) {
  struct Case {
    const char* text;
    int week;
    int year;
  } cases[] = {
      {"2020-01-01 12:00:00", 0, 2020}, {"2020-01-05 23:59:59", 0, 2020},
      {"2020-01-06 00:00:00", 1, 2020}, {"2018-01-01", 1, 2018},
      {"2018-12-31 08:00:00", 53, 2018}, {"2019-12-31", 52, 2019},
      {"2020-03-08 23:59:59", 9, 2020}, {"2020-03-09 00:00:00", 10, 2020},
      {"2020-12-31 10:00:00", 52, 2020},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(GetWeekOfYear(text), c.week) << c.text;
    EXPECT_EQ(GetYear(text), c.year) << c.text;
    EXPECT_EQ(GetYearText(text), std::to_string(c.year)) << c.text;
  }
}

TEST_P(DateTimeTextTest, TimeValuesOrderTheTexts) {
  std::string earlier = "2019-12-20 10:00:00", later = "2019-12-20 10:00:01";
  std::int64_t a = 0, b = 0;
  ASSERT_TRUE(ParseTimeValue(earlier, a));
  ASSERT_TRUE(ParseTimeValue(later, b));
  EXPECT_EQ(b - a, 1);
  std::string dateOnly = "2019-12-20";
  std::int64_t midnight = 0;
  ASSERT_TRUE(ParseTimeValue(dateOnly, midnight));
  // 10:00:00 lies 36000 seconds after midnight of the same day.
  EXPECT_EQ(a - midnight, 10 * 3600);
}

INSTANTIATE_TEST_SUITE_P(Zones, DateTimeTextTest, ::testing::Values("UTC", "Europe/Berlin"),
                         [](const auto& info) {
                           // Named by hand because the "/" in "Europe/Berlin" is not allowed in a
                           // test name.
                           return std::string(info.param) == "UTC" ? "Utc" : "Berlin";
                         });

TEST(DateTimeTextRejects, EachRejectedTextNamesTheTextItWasLeftWith) {
  SetTimeZone("UTC");
  struct Case {
    const char* text;
    const char* named;
  } cases[] = {
      {"2019-12-20 10:30", "2019-12-20 10:30 00:00:00"},
      {"2019-12-20T10:30:00", "2019-12-20T10:30:00 00:00:00"},
      {"", ""},
      {"yesterday", "yesterday"},
      {"2019-12", "2019-12"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // Preset to 42 so that a failing parse can be shown to leave the value untouched.
    std::int64_t value = 42;
    std::string output = CapturedOutput([&] { EXPECT_FALSE(ParseTimeValue(text, value)); });
    EXPECT_EQ(output, std::string("error in format string ") + c.named + "\n") << c.text;
    EXPECT_EQ(value, 42) << "value written for " << c.text;

    std::string again = c.text;
    output = CapturedOutput([&] {
      EXPECT_EQ(GetDateText(again), "");
      EXPECT_EQ(GetWeekOfYear(again), 0);
    });
    EXPECT_NE(output.find("error in format string "), std::string::npos);
  }
}

TEST(DateTimeTextRejects, YearsBeyondTheCalendarRecordAreInvalidNotUndefined) {
  // The year is the smallest int, so the year minus 1900 cannot be held in an int; the parse must
  // refuse it.
  std::string text = "-2147483648-1-1 00:00:00";
  std::tm fields {};
  std::string output = CapturedOutput([&] { EXPECT_FALSE(ParseTimeText(text, fields)); });
  EXPECT_EQ(output, "error in format string -2147483648-1-1 00:00:00\n");
}

}  // namespace

namespace {

// The period's texts: wholly one of the two forms, a real moment the server can store, and
// handed on in one canonical spelling.
TEST(CanonicalMomentTextTest, AcceptsRealMomentsInOneSpelling) {
  struct Case {
    const char* text;
    const char* canonical;
  } cases[] = {
      {"2019-12-20", "2019-12-20 00:00:00"},
      {"2019-12-20 23:59:59", "2019-12-20 23:59:59"},
      {"2019-1-2 3:4:5", "2019-01-02 03:04:05"},
      {" 2019- 12-\t20   7: 5: 3 ", "2019-12-20 07:05:03"},
      {"2020-02-29", "2020-02-29 00:00:00"},
      {"2000-02-29", "2000-02-29 00:00:00"},
      {"0001-01-01", "0001-01-01 00:00:00"},
      {"0020-01-06", "0020-01-06 00:00:00"},
      {"00002019-12-20", "2019-12-20 00:00:00"},
      {"294276-12-31 23:59:59", "294276-12-31 23:59:59"},
  };
  for (const Case& c : cases) {
    std::string canonical = "unchanged";
    EXPECT_TRUE(CanonicalMomentText(c.text, canonical)) << c.text;
    EXPECT_EQ(canonical, c.canonical) << c.text;
  }
}

TEST(CanonicalMomentTextTest, RejectsTextsTheServerWouldReadOtherwiseOrNotAtAll) {
  const std::string rejected[] = {
      "2019-12-01 00:00:00 BC", "2019-12-06 11:59:59 PM", "2019-12-20 10:11:12.5",
      "2019-12-20T10:11:12", "2019-12-20 10:11", "2019-12-2010:11:12", "20-01-06", "219-01-06",
      "2019-12-32", "2019-02-29", "1900-02-29", "2019-02-30", "2019-13-01", "2019-00-10",
      "2019-12-00", "0000-01-01", "294277-01-01", "300000-01-01", "2019-12-20 24:00:00",
      "2019-12-20 23:60:00", "2019-12-20 23:59:60", "+2019-12-20", "2019--12-20",
      "-2019-12-20", "2019-12-20x", "", " ", "soon", "99999999999-01-01",
      std::string("2019-12-20\0 junk", 16)};
  for (const std::string& text : rejected) {
    std::string canonical = "unchanged";
    std::string output =
        CapturedOutput([&] { EXPECT_FALSE(CanonicalMomentText(text, canonical)) << text; });
    // c_str() stops at the embedded NUL, so the message names only "2019-12-20".
    EXPECT_EQ(output, "error in format string " + std::string(text.c_str()) + "\n") << text;
    EXPECT_EQ(canonical, "unchanged") << text;
  }
}

}  // namespace

namespace {

// The end of a period: a date alone is the whole day, up to the last microsecond the server's
// timestamps hold; a date and time is that moment.
TEST(CanonicalMomentTextTest, AnEndDateAloneIsTheLastMomentOfItsDay) {
  struct Case {
    const char* text;
    const char* canonical;
    const char* readable;  // as messages name it
  } cases[] = {
      {"2019-12-13", "2019-12-13 23:59:59.999999", "the end of 2019-12-13"},
      {" 2019-12-13 ", "2019-12-13 23:59:59.999999", "the end of 2019-12-13"},
      {"0001-01-01", "0001-01-01 23:59:59.999999", "the end of 0001-01-01"},
      {"294276-12-31", "294276-12-31 23:59:59.999999", "the end of 294276-12-31"},
      {"2019-12-13 23:59:59", "2019-12-13 23:59:59", "2019-12-13 23:59:59"},
      {"2019-12-13 0:0:0", "2019-12-13 00:00:00", "2019-12-13 00:00:00"},
  };
  for (const Case& c : cases) {
    std::string canonical = "unchanged";
    EXPECT_TRUE(CanonicalEndMomentText(c.text, canonical)) << c.text;
    EXPECT_EQ(canonical, c.canonical) << c.text;
    EXPECT_EQ(ReadableMoment(canonical), c.readable) << c.text;
  }
  // A begin date stays its midnight.
  std::string begin;
  ASSERT_TRUE(CanonicalMomentText("2019-12-13", begin));
  EXPECT_EQ(ReadableMoment(begin), "2019-12-13 00:00:00");
  // The tool's own conversions read the end of the day as its last second.
  SetTimeZone("UTC");
  std::int64_t endOfDay = 0, lastSecond = 0;
  // Fractions are dropped, so the end of the day and its last second give the same value.
  ASSERT_TRUE(ParseTimeValue("2019-12-13 23:59:59.999999", endOfDay));
  ASSERT_TRUE(ParseTimeValue("2019-12-13 23:59:59", lastSecond));
  EXPECT_EQ(endOfDay, lastSecond);
  EXPECT_EQ(GetDateText("2019-12-13 23:59:59.999999"), "2019-12-13");

  // The end rule refuses what the begin rule refuses: an impossible day, a fraction, a year past
  // the limit, and day-first order.
  for (const char* text : {"2019-12-32", "2019-12-13 23:59:59.5", "294277-01-01", "13-12-2019"}) {
    std::string canonical = "unchanged";
    std::string output =
        CapturedOutput([&] { EXPECT_FALSE(CanonicalEndMomentText(text, canonical)) << text; });
    EXPECT_EQ(output, "error in format string " + std::string(text) + "\n") << text;
    EXPECT_EQ(canonical, "unchanged") << text;
  }
}

// The dates of file names and titles keep the four digits the command line requires.
TEST(DateTimeTextDates, YearsBeforeOneThousandKeepFourDigits) {
  SetTimeZone("UTC");
  // Years below 1000 are padded to four digits, and a six-digit year keeps all its digits.
  EXPECT_EQ(GetDateText("0001-01-01 00:00:00"), "0001-01-01");
  EXPECT_EQ(GetDateText("0999-12-31 23:59:59.999999"), "0999-12-31");
  EXPECT_EQ(GetDateText("2019-12-13"), "2019-12-13");
  EXPECT_EQ(GetDateText("294276-12-31 23:59:59"), "294276-12-31");
}

}  // namespace
