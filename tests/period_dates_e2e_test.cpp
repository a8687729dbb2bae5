// The period's dates from the command line to the files: an end date holds its whole day, years
// keep their four digits in the names, the last year the server stores, periods of many years,
// and the weeks that a period cuts.
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/support/page_checks.h"
#include "tests/support/report_files.h"
#include "tests/support/text_checks.h"
#include "tests/support/tool_with_database.h"

namespace {

using Texts = std::vector<std::string>;

// One use a row, each of its own teacher, all of one feature.
Row UseAt(const char* login, const char* time) { return {login, "PC", "North", "F", time}; }

// Around the last day of a period that ends on 2019-12-13 (a Friday).
const std::vector<Row> kUsesAroundTheEnd = {
    UseAt("before", "2019-11-30 23:59:59.999999"),
    UseAt("first", "2019-12-01 00:00:00"),
    UseAt("noon", "2019-12-13 12:00:00"),
    UseAt("last-second", "2019-12-13 23:59:59"),
    UseAt("half-second", "2019-12-13 23:59:59.5"),
    UseAt("last-moment", "2019-12-13 23:59:59.999999"),
    UseAt("next-midnight", "2019-12-14 00:00:00"),
};

class PeriodDatesTest : public ToolWithDatabase {
 protected:
  // The uses the reports of a run into folder count: the totals of the ranked feature lists,
  // the period's or every week's.
  std::uint64_t UsesCounted(const std::string& runFolder) {
    std::uint64_t uses = 0;
    for (const auto& entry : std::filesystem::directory_iterator(runFolder)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("Ranked list of all Features", 0) != 0) continue;
      std::string bytes = ReadFileBytes(entry.path().string());
      std::size_t comma = bytes.rfind(',');
      EXPECT_NE(comma, std::string::npos) << name;
      if (comma != std::string::npos) {
        uses += std::strtoull(bytes.c_str() + comma + 1, nullptr, 10);
      }
    }
    return uses;
  }

  // The server's own count of the rows where condition holds.
  std::uint64_t RowsWhere(const std::string& condition) {
    std::string count =
        QueryScalar(database->admin(), "SELECT count(*) FROM feature_statistic WHERE " + condition);
    return std::strtoull(count.c_str(), nullptr, 10);
  }
};

// A date alone as the end is the whole day, fractions of its last second included; a date-time
// is that moment; a date alone as the begin is its midnight. The files keep their names.
TEST_F(PeriodDatesTest, AnEndDateHoldsItsWholeDayAndADateTimeItsMoment) {
  Insert(kUsesAroundTheEnd);
  struct Case {
    const char* begin;
    const char* end;
    const char* dates;      // in the file names
    const char* condition;  // the rows of the period, as the server selects them
  } cases[] = {
      {"2019-12-01", "2019-12-13", "2019-12-01 to 2019-12-13",
       "time >= '2019-12-01' AND time < '2019-12-14'"},
      {"2019-12-01", "2019-12-13 23:59:59", "2019-12-01 to 2019-12-13",
       "time >= '2019-12-01' AND time <= '2019-12-13 23:59:59'"},
      {"2019-12-01 00:00:00", "2019-12-13 23:59:59", "2019-12-01 to 2019-12-13",
       "time >= '2019-12-01' AND time <= '2019-12-13 23:59:59'"},
      // A begin within the end's day (refused as after the end's first second before).
      {"2019-12-13 12:00:00", "2019-12-13", "2019-12-13 to 2019-12-13",
       "time >= '2019-12-13 12:00:00' AND time < '2019-12-14'"},
      {"2019-12-13", "2019-12-13", "2019-12-13 to 2019-12-13",
       "time >= '2019-12-13' AND time < '2019-12-14'"},
  };
  // The fixture tells the two forms of the end apart.
  ASSERT_GT(RowsWhere(cases[0].condition), RowsWhere(cases[1].condition));
  int run = 0;
  for (const Case& c : cases) {
    for (bool weekly : {false, true}) {
      std::string runFolder = folder / ("run" + std::to_string(run++));
      std::vector<std::string> args = {"-b", c.begin, "-e", c.end, "-d", runFolder};
      if (weekly) args.push_back("-w");
      SCOPED_TRACE(std::string(c.begin) + " to " + c.end + (weekly ? " weekly" : ""));
      ToolRun result = Run(args);
      ASSERT_EQ(result.exitStatus, 0) << result.err;
      EXPECT_EQ(UsesCounted(runFolder), RowsWhere(c.condition));
      std::vector<std::string> files = FileNamesIn(runFolder);
      std::string page = std::string(weekly ? "Summary of Vantrel use by Week(from "
                                            : "Summary of Vantrel use(from ") +
                         c.dates + ").html";
      EXPECT_EQ(std::count(files.begin(), files.end(), page), 1) << page;
      if (!weekly) {
        EXPECT_EQ(std::count(files.begin(), files.end(),
                             PeriodReportFile(Report::kFeatures, c.dates)),
                  1);
      }
    }
  }
}

TEST_F(PeriodDatesTest, APeriodWithoutUsesNamesTheEndOfItsLastDay) {
  Insert(kUsesAroundTheEnd);
  ToolRun run = Run({"-b", "2019-12-20", "-e", "2019-12-21"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err,
            "VtlDataQuery: no uses between 2019-12-20 00:00:00 and the end of 2019-12-21; no "
            "report was written\n");
}

// The year 1 is "0001" wherever a file name or a title shows it, as the command line takes it.
TEST_F(PeriodDatesTest, YearsBeforeOneThousandKeepTheirFourDigits) {
  Insert({UseAt("ann", "0001-03-01 10:00:00")});  // a Thursday, week 9 of the year 1
  ToolRun period = Run({"-b", "0001-01-01", "-e", "0001-12-31"});
  ASSERT_EQ(period.exitStatus, 0) << period.err;
  ToolRun weekly = Run({"-b", "0001-01-01", "-e", "0001-12-31", "-w"});
  ASSERT_EQ(weekly.exitStatus, 0) << weekly.err;
  std::vector<std::string> expected = PeriodReportFiles("0001-01-01 to 0001-12-31");
  for (const std::string& name : WeeklyReportFiles("9,0001")) expected.push_back(name);
  expected.push_back("Summary of Vantrel use by Week(from 0001-01-01 to 0001-12-31).html");
  expected.push_back("Summary of Vantrel use(from 0001-01-01 to 0001-12-31).html");
  expected.push_back("Teachers and Uses by Week(from 0001-01-01 to 0001-12-31).csv");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ReportFiles(), expected);
  ParsedPage page(ReadReport("Summary of Vantrel use(from 0001-01-01 to 0001-12-31).html"));
  ASSERT_TRUE(page.ok()) << page.error();
  const Texts title = {"Vantrel use from 0001-01-01 to 0001-12-31"};
  EXPECT_EQ(page.Texts("/h:html/h:head/h:title"), title);
  EXPECT_EQ(page.Texts("//h:h1"), title);

  // The weekly summary's table and page, every week of the year 1 (they read "1,9,...", "1").
  std::string table = ReadReport("Teachers and Uses by Week(from 0001-01-01 to 0001-12-31).csv");
  // The year 1 began on a Monday: weeks 1 to 53, the last one its 31 December alone.
  EXPECT_EQ(CountOf(table, "\r\n"), 1 + 53) << table;
  EXPECT_EQ(CountOf(table, "\r\n0001,"), 53) << table;
  EXPECT_NE(table.find("\r\n0001,9,1,1,0001-02-26,0001-03-04\r\n"), std::string::npos) << table;
  ParsedPage weeklyPage(
      ReadReport("Summary of Vantrel use by Week(from 0001-01-01 to 0001-12-31).html"));
  ASSERT_TRUE(weeklyPage.ok()) << weeklyPage.error();
  EXPECT_EQ(weeklyPage.Texts("//h:table[@id='weeks']/h:tbody/h:tr/h:td[1]"), Texts(53, "0001"));
  EXPECT_EQ(weeklyPage.Texts("//s:text[@class='year']"), Texts(2, "0001"));  // the two charts
  Texts titles = weeklyPage.Texts("//s:g[@class='column']/s:title");
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Week 9, 0001, uses: 1"), 1);
}

// The last year the server stores, in both modes, and its last moment in the weekly mode also
// when the weeks are read one by one through the time index (the midnight after the last week
// is past what the server stores).
TEST_F(PeriodDatesTest, TheLastYearTheServerStoresIsCountedWeekByWeek) {
  Insert({UseAt("ann", "294276-06-01 10:00:00"),         // week 22
          UseAt("bob", "294276-12-31 23:59:59.5"),       // week 52
          UseAt("cy", "294276-12-31 23:59:59.999999")});
  for (bool readWeekByWeek : {false, true}) {
    SCOPED_TRACE(readWeekByWeek ? "week by week" : "at once");
    if (readWeekByWeek) {
      // The tool made the table with its time index; the statistics say the rows lie in order.
      ExecOrFail(database->admin(), "ANALYZE feature_statistic");
    }
    std::string runFolder = folder / (readWeekByWeek ? "by-week" : "at-once");
    ToolRun run = Run({"-b", "294276-12-18", "-e", "294276-12-31", "-w", "-d", runFolder});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> expected = WeeklyReportFiles("52,294276");
    expected.push_back("Summary of Vantrel use by Week(from 294276-12-18 to 294276-12-31).html");
    expected.push_back("Teachers and Uses by Week(from 294276-12-18 to 294276-12-31).csv");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FileNamesIn(runFolder), expected);
    EXPECT_EQ(ReadFileBytes(runFolder + "/" + WeeklyReportFile(Report::kTeachers, "52,294276")),
              "Teacher\r\nbob/PC/North\r\ncy/PC/North\r\n\r\n\r\n\r\nTotal Number: 2\r\n");
    EXPECT_EQ(ReadFileBytes(runFolder +
                            "/Teachers and Uses by Week(from 294276-12-18 to 294276-12-31).csv"),
              "Year,Week,Teachers,Uses,First Day,Last Day\r\n"
              "294276,51,0,0,294276-12-18,294276-12-24\r\n"
              "294276,52,2,2,294276-12-25,294276-12-31\r\n");
  }
  ToolRun year = Run({"-b", "294276-01-01", "-e", "294276-12-31", "-w"});
  ASSERT_EQ(year.exitStatus, 0) << year.err;
  ToolRun period = Run({"-b", "294276-01-01", "-e", "294276-12-31"});
  ASSERT_EQ(period.exitStatus, 0) << period.err;
  EXPECT_EQ(UsesCounted(reportFolder()), 3u + 3u);  // the weeks' and the period's
}

// A period of more than 100 years is most likely a year mistyped: it is said, and the weekly
// mode writes every week's reports but no summary of millions of weeks; the whole range the
// tool accepts runs in little memory.
TEST_F(PeriodDatesTest, APeriodOfMoreThanAHundredYearsIsWarnedOfAndRunsInLittleMemory) {
  Insert({UseAt("ann", "2019-11-05 10:00:00"), UseAt("bob", "294276-12-31 23:59:59.5")});
  ToolRun weekly = Run({"-b", "0001-01-01", "-e", "294276-12-31", "-w"});
  ASSERT_EQ(weekly.exitStatus, 0) << weekly.err;
  EXPECT_EQ(weekly.err,
            "VtlDataQuery: warning: the period from 0001-01-01 to 294276-12-31 spans 294276 "
            "years: is a year mistyped? The summary of the weeks is not written for more than "
            "100 years\n");
  std::vector<std::string> expected = WeeklyReportFiles("44,2019");
  for (const std::string& name : WeeklyReportFiles("52,294276")) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ReportFiles(), expected);

  ToolRun period = Run({"-b", "2019-09-01", "-e", "20200-08-31", "-d", folder / "period"});
  ASSERT_EQ(period.exitStatus, 0) << period.err;
  EXPECT_EQ(period.err,
            "VtlDataQuery: warning: the period from 2019-09-01 to 20200-08-31 spans 18181 "
            "years: is a year mistyped?\n");
  EXPECT_EQ(UsesCounted(folder / "period"), 1u);

  // 100 whole years (and a day) are not yet too many, 101 are.
  for (const char* begin : {"1919-11-05", "1918-11-05"}) {
    std::string runFolder = folder / begin;
    ToolRun century = Run({"-b", begin, "-e", "2019-11-05", "-w", "-d", runFolder});
    ASSERT_EQ(century.exitStatus, 0) << century.err;
    EXPECT_EQ(century.err.find("warning") != std::string::npos,
              std::string(begin) == "1918-11-05")
        << century.err;
    EXPECT_EQ(UsesCounted(runFolder), 1u);
  }

  // Every run of this test together, the largest of them held at most this much at once
  // (15 million weeks took 1.4 GB for their summaries alone, and failed with bad_alloc).
  rusage usage {};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 200L * 1024) << "peak resident kilobytes";
}

// A week that the period begins or ends in has the name of the whole week: standard error, the
// table of the weeks and the summary page say which part of it was counted.
TEST_F(PeriodDatesTest, TheWeeksThePeriodCutsAreNamedWithTheDaysCounted) {
  Insert({UseAt("ann", "2019-10-29 10:00:00"),   // Tuesday of week 43
          UseAt("bob", "2019-11-01 10:00:00"),   // Friday of week 43
          UseAt("cy", "2019-11-12 10:00:00"),    // week 45
          UseAt("dan", "2019-11-26 10:00:00")});  // Tuesday of week 47
  // October, then November into the same folder: week 43's files hold November's days alone.
  ToolRun october = Run({"-b", "2019-10-01", "-e", "2019-10-31", "-w"});
  ASSERT_EQ(october.exitStatus, 0) << october.err;
  EXPECT_EQ(october.err,
            "VtlDataQuery: week 43 of 2019 is cut by the period: only 2019-10-28 to 2019-10-31 "
            "counted\n");
  ToolRun november = Run({"-b", "2019-11-01", "-e", "2019-11-30", "-w"});
  ASSERT_EQ(november.exitStatus, 0) << november.err;
  EXPECT_EQ(november.err,
            "VtlDataQuery: week 43 of 2019 is cut by the period: only 2019-11-01 to 2019-11-03 "
            "counted\n"
            "VtlDataQuery: week 47 of 2019 is cut by the period: only 2019-11-25 to 2019-11-30 "
            "counted\n");
  EXPECT_EQ(ReadReport(WeeklyReportFile(Report::kTeachers, "43,2019")),
            "Teacher\r\nbob/PC/North\r\n\r\n\r\n\r\nTotal Number: 1\r\n");
  EXPECT_EQ(ReadReport("Teachers and Uses by Week(from 2019-11-01 to 2019-11-30).csv"),
            "Year,Week,Teachers,Uses,First Day,Last Day\r\n"
            "2019,43,1,1,2019-11-01,2019-11-03\r\n"
            "2019,44,0,0,2019-11-04,2019-11-10\r\n"
            "2019,45,1,1,2019-11-11,2019-11-17\r\n"
            "2019,46,0,0,2019-11-18,2019-11-24\r\n"
            "2019,47,1,1,2019-11-25,2019-11-30\r\n");
  ParsedPage page(ReadReport("Summary of Vantrel use by Week(from 2019-11-01 to 2019-11-30).html"));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page.Texts("//h:table[@id='weeks']/h:tbody/h:tr/h:td[3]"),
            (Texts {"2019-11-01 to 2019-11-03 *", "2019-11-04 to 2019-11-10",
                    "2019-11-11 to 2019-11-17", "2019-11-18 to 2019-11-24",
                    "2019-11-25 to 2019-11-30 *"}));
  EXPECT_EQ(page.Texts("//h:p[@id='cut-weeks']").size(), 1u);

  // A time of day cuts a week too, and is named; whole weeks are not named, and their page
  // has no mark.
  ToolRun fromTen = Run({"-b", "2019-11-11 10:00:00", "-e", "2019-11-17", "-w"});
  ASSERT_EQ(fromTen.exitStatus, 0) << fromTen.err;
  EXPECT_EQ(fromTen.err,
            "VtlDataQuery: week 45 of 2019 is cut by the period: only 2019-11-11 10:00:00 to "
            "2019-11-17 counted\n");
  ToolRun whole = Run({"-b", "2019-11-11", "-e", "2019-11-24", "-w"});
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
  EXPECT_EQ(whole.err, "");
  ParsedPage wholePage(
      ReadReport("Summary of Vantrel use by Week(from 2019-11-11 to 2019-11-24).html"));
  ASSERT_TRUE(wholePage.ok()) << wholePage.error();
  EXPECT_TRUE(wholePage.Texts("//h:p[@id='cut-weeks']").empty());
}

}  // namespace
