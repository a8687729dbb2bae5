/*
 * Tests the weekly writer directly, without a database: it is given in-memory records and a begin
 * and end, and it writes five report files for every Monday-based week that holds records into a
 * temporary folder. Weeks without records produce nothing, as do records outside the period or the
 * segment's year. The fixture pins the time zone to UTC before and after each test, because the
 * last test switches through several zones. Checks read file names and the feature ranking,
 * covering fractional seconds, unreadable times, a report that cannot be opened, and clock
 * changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/date_time_text.h"
#include "reports/report_names.h"
#include "reports/report_writers.h"
#include "tests/support/report_files.h"
#include "tests/support/temp_dir.h"

namespace {

// Every record has the same teacher and school, so the feature text is what shows which week a
// record landed in.
UsageRecord Use(std::string time, std::string feature, std::uint64_t uses = 1) {
  UsageRecord record{"jdoe", "PC7", "Oak Hill", std::move(feature), std::move(time)};
  record.uses = uses;
  return record;
}

class WeeklyReportWriterTest : public testing::Test {
 protected:
  void SetUp() override { SetTimeZone("UTC"); }
  // Restores UTC after the zone test, so later tests read times as UTC.
  void TearDown() override { SetTimeZone("UTC"); }

  bool Write(const std::string& begin, const std::string& end, const UsageRecordList& records,
             const std::string& school = "") {
    // Returns false when a report cannot be written. An empty school leaves the school out of the
    // file names.
    return WriteWeeklyReports(begin, end, school, records, dir_.path());
  }

  // Names of the files in the output folder, sorted.
  std::vector<std::string> Files() const { return FileNamesIn(dir_.path()); }

  // Sorted names of the five files of each label.
  static std::vector<std::string> FilesOf(std::initializer_list<std::string> labels) {
    // Each label contributes its five names, and the result is sorted.
    std::vector<std::string> names;
    for (const std::string& label : labels) {
      for (std::string& name : WeeklyReportFiles(label)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Read(const std::string& name) const { return ReadFileBytes(dir_ / name); }

  // The feature ranking of a week, the header left out.
  std::string Features(const std::string& label) const {
    // A missing header records a failure and returns an empty string, so the test goes on to its
    // other checks.
    std::string bytes = Read(WeeklyReportFile(Report::kFeatures, label));
    const std::string header = "Feature,Total\r\n";
    if (bytes.rfind(header, 0) != 0) {
      ADD_FAILURE() << label << " has no feature ranking: " << bytes;
      return {};
    }
    return bytes.substr(header.size());
  }

  // A fresh folder for each test.
  TempDir dir_;
};

TEST_F(WeeklyReportWriterTest, AWednesdayToTuesdayPeriodHasTwoWeeksEachWithItsOwnRecords) {
  // The records are not in time order. "Later" falls after the period and is dropped.
  UsageRecordList records = {
      Use("2020-03-04 10:00:00", "Wed", 2), Use("2020-03-09 00:00:00", "Mon", 2),
      Use("2020-03-08 23:59:59", "Sun"),    Use("2020-03-10 18:00:00", "Tue"),
      Use("2020-03-20 12:00:00", "Later"),  // week 11, after the segment's last week
  };
  EXPECT_TRUE(Write("2020-03-04 10:00:00", "2020-03-10 18:00:00", records));
  EXPECT_EQ(Files(), FilesOf({"9,2020", "10,2020"}));
  // Features are ranked by uses, so Wed with 2 comes before Sun with 1.
  EXPECT_EQ(Features("9,2020"), "Wed,2\r\nSun,1\r\n");
  EXPECT_EQ(Features("10,2020"), "Mon,2\r\nTue,1\r\n");
  // Every writer gets the week's records.
  auto week9 = [](Report report) { return WeeklyReportFile(report, "9,2020"); };
  EXPECT_EQ(Read(week9(Report::kTeachers)),
            "Teacher\r\njdoe/PC7/Oak Hill\r\n\r\n\r\n\r\nTotal Number: 1\r\n");
  // The feature columns come as Sun then Wed, not in the ranking's order.
  EXPECT_EQ(Read(week9(Report::kTopTeachers)),
            "Teacher, School Name,Sun,Wed,Total\r\njdoe/PC7,Oak Hill,1,2,3\r\n");
  EXPECT_EQ(Read(week9(Report::kTopSchools)), "school,features used\r\nOak Hill,3\r\n");
  EXPECT_EQ(Read(week9(Report::kBottomSchools)), "school,time feature used\r\nOak Hill,3\r\n");
}

TEST_F(WeeklyReportWriterTest, WeeksWithoutRecordsWriteNoFiles) {
  UsageRecordList records = {Use("2020-02-03 08:00:00", "w5"), Use("2020-02-10 08:00:00", "w6"),
                             Use("2020-02-22 08:00:00", "w7"), Use("2020-03-02 08:00:00", "w9")};
  // An unpadded month and day are accepted. Weeks 0 to 4 and week 8 have no records and write no
  // files.
  EXPECT_TRUE(Write("2020-1-1 00:00:00", "2020-03-08 23:59:59", records));
  EXPECT_EQ(Files(), FilesOf({"5,2020", "6,2020", "7,2020", "9,2020"}));
  EXPECT_EQ(Features("6,2020"), "w6,1\r\n");
  EXPECT_EQ(Features("9,2020"), "w9,1\r\n");
}

TEST_F(WeeklyReportWriterTest, WeekZeroAndWeekFiftyThree) {
  struct Case {
    const char* begin;
    const char* end;
    UsageRecordList records;
    std::vector<std::string> files;
  } cases[] = {
      {"2020-01-01", "2020-01-05", {Use("2020-01-01 00:00:00", "a"), Use("2020-01-05 12:00:00", "b")},
       FilesOf({"0,2020"})},
      // 2018 begins on a Monday: no week 0, and its last day is alone in week 53.
      {"2018-1-1 00:00:00", "2018-12-31 23:59:59",
       {Use("2018-01-01 00:00:00", "a"), Use("2018-12-30 12:00:00", "b"),
        Use("2018-12-31 08:00:00", "c")},
       FilesOf({"1,2018", "52,2018", "53,2018"})},
  };
  for (const Case& c : cases) {
    // The folder is shared across cases, so it is emptied first and each check sees only that
    // case's files.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      std::filesystem::remove(entry.path());
    }
    EXPECT_TRUE(Write(c.begin, c.end, c.records));
    EXPECT_EQ(Files(), c.files) << c.begin;
  }
  // After the loop the folder holds the last case's files, which is why week 53 of 2018 can still
  // be read.
  EXPECT_EQ(Features("53,2018"), "c,1\r\n");
}

TEST_F(WeeklyReportWriterTest, EachSegmentTakesOnlyTheRecordsOfItsYear) {
  UsageRecordList records = {Use("2019-06-05 10:00:00", "in 2019"),
                             Use("2020-06-05 10:00:00", "in 2020"),
                             Use("2019-06-06 23:30:00", "late in 2019")};
  // One call per year segment, into the same folder. Each call takes only the records of its own
  // range.
  EXPECT_TRUE(Write("2019-06-01", "2019-12-31 23:59:59", records));
  EXPECT_TRUE(Write("2020-1-1 00:00:00", "2020-08-01", records));
  // Both are week 22 of their year.
  EXPECT_EQ(Files(), FilesOf({"22,2019", "22,2020"}));
  std::string week2019 = Features("22,2019");
  // Both 2019 features have one use each, so either order is accepted.
  EXPECT_TRUE(week2019 == "in 2019,1\r\nlate in 2019,1\r\n" ||
              week2019 == "late in 2019,1\r\nin 2019,1\r\n")
      << week2019;
  EXPECT_EQ(Features("22,2020"), "in 2020,1\r\n");
}

TEST_F(WeeklyReportWriterTest, TheSchoolGoesIntoEveryFileName) {
  UsageRecordList records = {Use("2020-03-04 10:00:00", "Chat")};
  EXPECT_TRUE(Write("2020-03-04 10:00:00", "2020-03-10 18:00:00", records, "Oak Hill"));
  // The school is appended to the label, giving "9,2020, Oak Hill".
  EXPECT_EQ(Files(), FilesOf({"9,2020, Oak Hill"}));
}

TEST_F(WeeklyReportWriterTest, FractionalSecondsAreIgnored) {
  UsageRecordList records = {
      Use("2020-03-08 23:59:59.999999", "Sun"), Use("2020-03-09 00:00:00.000001", "Mon", 3),
      Use("2020-03-09 12:00:00.5", "Mon"), Use("2020-03-04 10:00:00+00", "Wed", 2)};
  EXPECT_TRUE(Write("2020-03-04 10:00:00", "2020-03-10 18:00:00", records));
  EXPECT_EQ(Files(), FilesOf({"9,2020", "10,2020"}));
  EXPECT_EQ(Features("9,2020"), "Wed,2\r\nSun,1\r\n");
  EXPECT_EQ(Features("10,2020"), "Mon,4\r\n");
}

TEST_F(WeeklyReportWriterTest, NoRecordsWriteNothing) {
  EXPECT_TRUE(Write("2020-03-04 10:00:00", "2020-03-10 18:00:00", {}));
  // A record from another year leaves the period empty. No files are written, and the call still
  // succeeds.
  EXPECT_TRUE(Write("2020-03-04 10:00:00", "2020-03-10 18:00:00",
                    {Use("2021-03-04 10:00:00", "another year")}));
  EXPECT_TRUE(Files().empty());
}

TEST_F(WeeklyReportWriterTest, AnUnreadableTimeIsReportedAndLeftOut) {
  UsageRecordList records = {Use("garbage", "Bad"), Use("2020-03-04 10:00:00", "Wed")};
  testing::internal::CaptureStdout();
  EXPECT_TRUE(Write("2020-03-04 10:00:00", "2020-03-10 18:00:00", records));
  // The unreadable time is printed to standard output, and Write still returns true.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error in format string garbage\n");
  EXPECT_EQ(Files(), FilesOf({"9,2020"}));
  EXPECT_EQ(Features("9,2020"), "Wed,1\r\n");
}

TEST_F(WeeklyReportWriterTest, AFailedReportDoesNotStopTheOthers) {
  // A folder in the place of one file of week 9: that file cannot be opened.
  std::string blocked = WeeklyReportFile(Report::kTopSchools, "9,2020");
  // A directory occupies the name of one report, so opening that file fails.
  ASSERT_TRUE(std::filesystem::create_directory(dir_ / blocked));
  UsageRecordList records = {Use("2020-03-04 10:00:00", "Wed"), Use("2020-03-09 10:00:00", "Mon")};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Write("2020-03-04 10:00:00", "2020-03-10 18:00:00", records));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "VtlDataQuery: cannot write report " +
                                                        (dir_ / blocked) + ": Is a directory\n");
  // The blocking directory still carries the report's name, so the listing matches. Week 9's other
  // files and week 10 are still written.
  EXPECT_EQ(Files(), FilesOf({"9,2020", "10,2020"}));
  EXPECT_EQ(Read(WeeklyReportFile(Report::kBottomSchools, "9,2020")),
            "school,time feature used\r\nOak Hill,1\r\n");
  EXPECT_EQ(Features("10,2020"), "Mon,1\r\n");
}

// Every hour of a year, in zones whose clock changes move some times into another day, week or
// year, or skip a whole day: each record lands in the week that the date-time operations give
// its own time text.
TEST_F(WeeklyReportWriterTest, WeeksMatchTheDateTimeOperationsInEveryZone) {
  struct Case {
    const char* zone;
    int year;
  } cases[] = {
      {"Europe/Berlin", 2019},
      {"Australia/Lord_Howe", 2020},         // half-hour changes
      {"Pacific/Apia", 2011},                // 2011-12-30 does not exist
      {"America/Danmarkshavn", 1996},        // 1996-01-01 00:00 to 02:59 lie in 1995
      {"Africa/Algiers", 1971},              // Sunday 1971-04-25 23:00 lies in the next week
      {"Asia/Singapore", 1981},              // 1981-12-31 23:30 lies in 1982
  };
  for (const Case& c : cases) {
    SetTimeZone(c.zone);
    // A new folder for each zone. TearDown resets the zone to UTC afterwards.
    TempDir folder;
    std::string year = std::to_string(c.year);
    UsageRecordList records;
    std::map<std::string, std::set<std::string>> expected;  // week label -> times
    // The days of the year and a few of the years around it, every hour.
    for (int y = c.year - 1; y <= c.year + 1; ++y) {
      bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
      int monthDays[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      for (int month = 1; month <= 12; ++month) {
        if ((y < c.year && month < 12) || (y > c.year && month > 1)) continue;
        for (int day = 1; day <= monthDays[month - 1]; ++day) {
          if ((y < c.year && day < 28) || (y > c.year && day > 4)) continue;
          for (int hour = 0; hour < 24; ++hour) {
            char text[64];
            // The minute varies with day and hour and the second equals the hour: day 1, hour 2
            // gives "02:33:02", since (7 + 26) % 60 = 33. The text doubles as the feature, so each
            // ranking line names its record.
            std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", y, month, day, hour,
                          (day * 7 + hour * 13) % 60, hour);
            records.push_back(Use(text, text));
            std::string copy = text;
            // Only records that the date-time operations place in the case's year are expected,
            // keyed by "week,year".
            if (GetYear(copy) == c.year) {
              expected[std::to_string(GetWeekOfYear(copy)) + "," + year].insert(text);
            }
          }
        }
      }
    }
    // Noon: in some of these zones the year's first midnight lies in the year before.
    ASSERT_TRUE(WriteWeeklyReports(year + "-1-1 12:00:00", year + "-12-31 12:00:00", "", records,
                                   folder.path()));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      ++files;
    }
    // Five files for each expected week, so any week outside the expected set must have no files.
    EXPECT_EQ(files, 5 * expected.size()) << c.zone;
    for (const auto& [label, times] : expected) {
      std::istringstream ranking(
          ReadFileBytes(folder / WeeklyReportFile(Report::kFeatures, label)));
      std::string line;
      // Skips the header.
      std::getline(ranking, line);
      std::set<std::string> written;
      while (std::getline(ranking, line)) written.insert(line.substr(0, line.rfind(',')));
      EXPECT_EQ(written, times) << c.zone << " week " << label;
    }
  }
}

}  // namespace
