// Inputs that the fuzzers (fuzz/) found mishandled, kept so that they stay mended.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/date_time_text.h"
#include "platform/profile_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_checks.h"

namespace {

class DateTimeFindings : public ::testing::Test {
 protected:
  void SetUp() override { SetTimeZone("Europe/Berlin"); }
  void TearDown() override { SetTimeZone("UTC"); }

  // Runs every operation on text and expects each to refuse it with the format message naming
  // the text it was left with.
  void ExpectRejected(const std::string& original, const std::string& named) {
    const std::string message = "error in format string " + named + "\n";
    std::string text = original;
    std::int64_t value = 42;
    EXPECT_EQ(CapturedOutput([&] { EXPECT_FALSE(ParseTimeValue(text, value)); }), message)
        << original;
    EXPECT_EQ(value, 42) << original;
    std::tm fields {};
    fields.tm_year = 7;
    text = original;
    EXPECT_EQ(CapturedOutput([&] { EXPECT_FALSE(ParseTimeText(text, fields)); }), message)
        << original;
    EXPECT_EQ(fields.tm_year, 7) << original;
    text = original;
    EXPECT_EQ(CapturedOutput([&] {
                EXPECT_EQ(GetYear(text), 0) << original;
                text = original;
                EXPECT_EQ(GetYearText(text), "") << original;
                text = original;
                EXPECT_EQ(GetDateText(text), "") << original;
                text = original;
                EXPECT_EQ(GetWeekOfYear(text), 0) << original;
              }),
              message + message + message + message)
        << original;
  }
};

// The standard formatted input reads a number beyond an int with an undefined result; glibc
// kept its low 32 bits, so 4294969296-01-01 was taken for 2000-01-01.
TEST_F(DateTimeFindings, NumbersBeyondAnIntMakeTheTextInvalid) {
  struct Case {
    const char* text;
    const char* named;  // the text the message names
  } cases[] = {
      {"-073432809820090-1-21-", "-073432809820090-1-21-"},  // the fuzzer's input
      {"4294969296-01-01", "4294969296-01-01"},
      {"2147483648-1-1", "2147483648-1-1"},
      {"2019-99999999999-01", "2019-99999999999-01"},
      {"2019-12-20 10:00:4294967296", "2019-12-20 10:00:4294967296 00:00:00"},
      {"2019-12-20 99999999999:00:00", "2019-12-20 99999999999:00:00 00:00:00"},
  };
  for (const Case& c : cases) ExpectRejected(c.text, c.named);

  std::string dateOnly = "4294969296-01-01";
  EXPECT_EQ(CapturedOutput([&] { EXPECT_FALSE(NormalizeTimeText(dateOnly)); }),
            "error in format string 4294969296-01-01\n");
  EXPECT_EQ(dateOnly, "4294969296-01-01");
}

TEST_F(DateTimeFindings, TheEndsOfTheIntRangeAreStillNumbers) {
  std::string text = "2147483647-12-31 23:59:59";
  EXPECT_EQ(GetYear(text), INT_MAX);
  EXPECT_EQ(GetYearText(text), "2147483647");
  EXPECT_EQ(GetDateText(text), "2147483647-12-31");
  std::string padded = "+0002019-0012-000020 -1:+0:00";
  EXPECT_EQ(GetDateText(padded), "2019-12-19");
  // 2,147,483,648 hours, some 244,983 years, before the date.
  std::string smallest = "2019-12-20 -2147483648:0:0";
  EXPECT_EQ(GetYear(smallest), -242964);
}

// mktime carries a month or a second past year 2147483647 into a calendar record whose year
// no longer fits an int, and "%Y" then wrote -2147483648.
TEST_F(DateTimeFindings, ANormalisedYearBeyondAnIntMakesTheTextInvalid) {
  ExpectRejected("2147483647-12-31 23:79:59", "2147483647-12-31 23:79:59");  // the fuzzer's
  ExpectRejected("2147483647-13-01", "2147483647-13-01 00:00:00");
  ExpectRejected("2147483647-12-31 23:59:60", "2147483647-12-31 23:59:60");
  ExpectRejected("2147483647-12-31 0:0:2147483647", "2147483647-12-31 0:0:2147483647");
}

// When mktime cannot represent a time it returns -1 and leaves the fields as they were, which
// then went out unnormalised ("%F" of day 0, week 0) as if they were a date.
TEST_F(DateTimeFindings, ATimeTheLocalConversionCannotRepresentIsInvalid) {
  ExpectRejected("2147483629-1-4721209", "2147483629-1-4721209 00:00:00");  // the fuzzer's
  ExpectRejected("-2147481748-0-1", "-2147481748-0-1 00:00:00");
  ExpectRejected("-2147481748-1-1 -1:0:0", "-2147481748-1-1 -1:0:0");
}

TEST_F(DateTimeFindings, OneSecondBeforeTheEpochIsARealTimeNotAFailure) {
  SetTimeZone("UTC");
  std::string text = "1969-12-31 23:59:59";
  std::int64_t value = 0;
  ASSERT_TRUE(ParseTimeValue(text, value));
  EXPECT_EQ(value, -1);
  EXPECT_EQ(GetDateText(text), "1969-12-31");
}

// The listing forms (a null section or key) are not served, so they must give the empty text,
// not the default text as they did.
TEST(ProfileFileFindings, ANullSectionOrKeyGivesTheEmptyTextNotTheDefault) {
  TempDir folder;
  std::string path = folder / "vtlDB.ini";
  ASSERT_TRUE(WriteFileBytes(path, "[DBInfo]\nipAddress=db\n"));
  const char* queries[][2] = {{"DBInfo", nullptr}, {nullptr, "ipAddress"}, {nullptr, nullptr}};
  for (const auto& query : queries) {
    char buffer[16] = "untouched";
    EXPECT_EQ(platform::GetPrivateProfileStringA(query[0], query[1], "default", buffer,
                                                 sizeof buffer, path.c_str()),
              0u);
    EXPECT_STREQ(buffer, "");
  }
}

}  // namespace
