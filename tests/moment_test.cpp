#include "common/moment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/text_checks.h"

namespace {

constexpr std::int64_t kSecond = kMicrosecondsPerSecond;
constexpr std::int64_t kEndOfDay = kMicrosecondsPerDay - 1;

// The period's texts as the command line gives them, read as the begin or the end of a period:
// the day and the time read, and the texts derived from the moment.
TEST(MomentTest, PeriodTextsAreReadIntoDaysAndMicroseconds) {
  struct Case {
    const char* text;
    MomentRole role;
    std::int64_t year;
    unsigned month, day;
    std::int64_t microsecond;
    const char* canonical;  // what the server is handed
    const char* readable;   // how messages name it
  } cases[] = {
      // The first and the last year the server's timestamps hold.
      {"0001-01-01", MomentRole::kBegin, 1, 1, 1, 0, "0001-01-01 00:00:00",
       "0001-01-01 00:00:00"},
      {"0001-01-01", MomentRole::kEnd, 1, 1, 1, kEndOfDay, "0001-01-01 23:59:59.999999",
       "the end of 0001-01-01"},
      {"294276-12-31 23:59:59", MomentRole::kBegin, 294276, 12, 31, 86399 * kSecond,
       "294276-12-31 23:59:59", "294276-12-31 23:59:59"},
      {"294276-12-31", MomentRole::kEnd, 294276, 12, 31, kEndOfDay,
       "294276-12-31 23:59:59.999999", "the end of 294276-12-31"},
      // Leap days.
      {"2020-02-29", MomentRole::kBegin, 2020, 2, 29, 0, "2020-02-29 00:00:00",
       "2020-02-29 00:00:00"},
      {"2000-02-29 12:00:00", MomentRole::kEnd, 2000, 2, 29, 12 * 3600 * kSecond,
       "2000-02-29 12:00:00", "2000-02-29 12:00:00"},
      // A time given is that moment for the end too; a date alone ends with its day.
      {"2019-12-13 23:59:59", MomentRole::kEnd, 2019, 12, 13, 86399 * kSecond,
       "2019-12-13 23:59:59", "2019-12-13 23:59:59"},
      {"2019-12-13 0:0:0", MomentRole::kEnd, 2019, 12, 13, 0, "2019-12-13 00:00:00",
       "2019-12-13 00:00:00"},
      {" 2019- 12-\t20   7: 5: 3 ", MomentRole::kBegin, 2019, 12, 20,
       (7 * 3600 + 5 * 60 + 3) * kSecond, "2019-12-20 07:05:03", "2019-12-20 07:05:03"},
      {"00002019-1-2 ", MomentRole::kEnd, 2019, 1, 2, kEndOfDay, "2019-01-02 23:59:59.999999",
       "the end of 2019-01-02"},
  };
  for (const Case& c : cases) {
    std::optional<Moment> moment = ParseMoment(c.text, c.role);
    ASSERT_TRUE(moment) << c.text;
    EXPECT_EQ(moment->day, DayOfDate(c.year, c.month, c.day)) << c.text;
    EXPECT_EQ(moment->microsecond, c.microsecond) << c.text;
    EXPECT_EQ(MomentText(*moment), c.canonical) << c.text;
    EXPECT_EQ(ReadableMomentText(*moment), c.readable) << c.text;
    const std::string canonical = c.canonical;
    EXPECT_EQ(MomentDateText(*moment), canonical.substr(0, canonical.find(' '))) << c.text;
    EXPECT_EQ(IsMidnight(*moment), c.microsecond == 0) << c.text;
    EXPECT_EQ(IsInLastSecondOfDay(*moment), c.microsecond >= 86399 * kSecond) << c.text;
  }
}

// Forms the server would read otherwise or not at all, and days and times that do not exist,
// are no moment in either role; the command line's reader says so on standard output.
TEST(MomentTest, OtherTextsAreNoMoment) {
  const std::string rejected[] = {
      "0000-12-31", "294277-01-01", "20-01-06", "219-01-06", "+2019-12-20", "-2019-12-20",
      "2019-02-29", "1900-02-29", "2020-02-30 00:00:00", "2019-04-31", "2019-13-01",
      "2019-00-10", "2019-12-00", "2019-12-20 24:00:00", "2019-12-20 23:60:00",
      "2019-12-20 23:59:60", "2019-12-20 10:11:12.5", "2019-12-13 23:59:59.999999",
      "2019-12-20T10:11:12", "2019-12-20 10:11", "2019-12-2010:11:12", "2019--12-20",
      "2019-12-20x", "2019-12-20 10:11:12 PM", "", " ", "soon", "99999999999-01-01",
      std::string("2019-12-20\0", 11), std::string("2019-12-20\0 junk", 16)};
  for (const std::string& text : rejected) {
    for (MomentRole role : {MomentRole::kBegin, MomentRole::kEnd}) {
      EXPECT_FALSE(ParseMoment(text, role)) << text;
      Moment moment {7, 8};
      std::string output =
          CapturedOutput([&] { EXPECT_FALSE(ReadPeriodMoment(text, role, moment)) << text; });
      EXPECT_EQ(output, "error in format string " + std::string(text.c_str()) + "\n") << text;
      EXPECT_EQ(moment, (Moment {7, 8})) << text;
    }
  }
}

// Moments order as the server orders its timestamps: by day, then time, with no time zone.
TEST(MomentTest, MomentsOrderAsTheServersTimestamps) {
  auto at = [](const char* text, MomentRole role) { return *ParseMoment(text, role); };
  const MomentRole begin = MomentRole::kBegin, end = MomentRole::kEnd;
  EXPECT_LT(at("2019-12-13 23:59:59", begin), at("2019-12-13", end));
  EXPECT_EQ(at("2019-12-13", begin), at("2019-12-13 00:00:00", end));
  EXPECT_LT(at("2019-12-13", end), at("2019-12-14", begin));
  EXPECT_LT(at("2019-12-31 23:59:59", begin), at("2020-01-01", begin));
  EXPECT_LT(at("0001-01-01", begin), at("294276-12-31", end));
  // A time the clocks of a zone skip is still before a later one of the same day.
  EXPECT_LT(at("2020-03-29 02:30:00", begin), at("2020-03-29 03:10:00", end));
}

// The canonical text reads back as the same moment, so that the server and the tool mean one.
TEST(MomentTest, TheCanonicalTextReadsBackAsTheSameMoment) {
  for (const char* text : {"0001-01-01 00:00:01", "1969-12-31 23:59:59", "2019-1-2 3:4:5",
                           "294276-12-31 23:59:59"}) {
    Moment moment = *ParseMoment(text, MomentRole::kBegin);
    std::optional<Moment> again = ParseMoment(MomentText(moment), MomentRole::kEnd);
    ASSERT_TRUE(again) << text;
    EXPECT_EQ(*again, moment) << text;
  }
}

}  // namespace
