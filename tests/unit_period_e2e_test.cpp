// --last and --this, run on fixed dates through faketime as cron or Task Scheduler would run
// them: the period each unit names from the local date, the files of its -b/-e twin, and what
// --verbose and a terminal are told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/report_files.h"
#include "tests/support/terminal_run.h"
#include "tests/support/tool_with_database.h"

namespace {

using Texts = std::vector<std::string>;
using Environment = std::vector<std::pair<std::string, std::string>>;

// Debian's faketime (scripts/install_deps test): the program it starts reads the clock from a
// moment given to it, and the clock runs on from there.
constexpr const char* kFaketime = "/usr/bin/faketime";

// One use a row, each of its own teacher.
Row UseAt(const char* login, const char* time) { return {login, "PC", "North", "Chat", time}; }

// At least one use in each period the cases below name, and uses at the edges of those periods.
const std::vector<Row> kUses = {
    UseAt("a", "2018-12-31 10:00:00"),         // Monday, week 53 of 2018
    UseAt("b", "2019-01-02 10:00:00"),         // week 0 of 2019
    UseAt("c", "2019-06-15 10:00:00"),
    UseAt("d", "2019-12-27 10:00:00"),         // Friday, week 51
    UseAt("e", "2019-12-29 23:59:59.999999"),  // the end of Sunday 29 December
    UseAt("f", "2019-12-30 00:00:00"),         // Monday, week 52 of 2019
    UseAt("g", "2019-12-31 12:00:00"),
    UseAt("h", "2020-01-01 08:00:00"),         // week 0 of 2020
    UseAt("i", "2020-01-04 09:00:00"),
    UseAt("j", "2020-01-05 23:59:59.5"),       // within the last second of Sunday 5 January
    UseAt("k", "2020-01-06 00:00:00"),         // Monday, week 1
    UseAt("l", "2020-01-31 23:59:59"),
    UseAt("m", "2020-02-03 10:00:00"),
    UseAt("n", "2020-02-29 23:59:59.999999"),  // the last moment of a leap February
    UseAt("o", "2020-03-01 00:00:00"),
    UseAt("p", "2020-03-10 10:00:00"),
};

// The files of a run in the period mode: the five reports and the summary page.
Texts PeriodFiles(const std::string& dates, const std::string& school = "") {
  Texts files = PeriodReportFiles(dates, school);
  files.push_back(std::string(kPeriodSummaryTitle) + dates + SchoolSuffix(school) + ").html");
  std::sort(files.begin(), files.end());
  return files;
}

// The files of a weekly run: the five reports of each week, the summary page and its table.
Texts WeeklyFiles(const std::string& dates, const Texts& weeks) {
  Texts files;
  for (const std::string& week : weeks) {
    for (const std::string& name : WeeklyReportFiles(week)) files.push_back(name);
  }
  files.push_back(std::string(kWeeklySummaryTitle) + dates + ").html");
  files.push_back("Teachers and Uses by Week(from " + dates + ").csv");
  std::sort(files.begin(), files.end());
  return files;
}

class UnitPeriodRunTest : public ToolWithDatabase {
 protected:
  void SetUp() override {
    ToolWithDatabase::SetUp();
    ASSERT_TRUE(std::filesystem::exists(kFaketime)) << "install faketime: scripts/install_deps test";
    Insert(kUses);
  }

  // The tool's arguments after faketime's, its clock started at now (a time with its zone,
  // "2020-01-08 10:00:00 UTC"), in the time zone zone.
  static Texts AtMoment(const std::string& tool, const std::string& now, const Texts& args) {
    Texts all = {now, tool};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  static Environment EnvironmentIn(const std::string& zone) {
    // libfaketime is preloaded before AddressSanitizer's runtime, which would refuse to start
    // in a sanitizer build.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
    return {{"TZ", zone}, {"ASAN_OPTIONS", options + "verify_asan_link_order=0"}};
  }

  // Runs the tool at now in the time zone zone.
  ToolRun RunAt(const std::string& now, const std::string& zone, const Texts& args) {
    return RunProgram(kFaketime, AtMoment(tool, now, args), EnvironmentIn(zone));
  }
};

// Each unit from a fixed date: a leap February, the turn of a year with the weeks 0, 52 and 53,
// and a time zone east of UTC whose date is a day ahead of UTC's.
TEST_F(UnitPeriodRunTest, EachUnitNamesItsDaysByTheLocalDate) {
  struct Case {
    const char* now;
    const char* zone;
    Texts args;
    Texts files;
  } cases[] = {
      // Wednesday 8 January 2020: last week is week 52 of 2019 and week 0 of 2020.
      {"2020-01-08 10:00:00 UTC", "UTC", {"--last", "week", "-w"},
       WeeklyFiles("2019-12-30 to 2020-01-05", {"52,2019", "0,2020"})},
      // Monday 7 January 2019: 31 December 2018 alone is week 53.
      {"2019-01-07 09:00:00 UTC", "UTC", {"--last", "week", "-w"},
       WeeklyFiles("2018-12-31 to 2019-01-06", {"53,2018", "0,2019"})},
      // Friday 3 January 2020, in week 0: this week began on Monday 30 December.
      {"2020-01-03 09:00:00 UTC", "UTC", {"--this=week", "-w"},
       WeeklyFiles("2019-12-30 to 2020-01-03", {"52,2019", "0,2020"})},
      {"2020-03-10 09:00:00 UTC", "UTC", {"--last", "month"}, PeriodFiles("2020-02-01 to 2020-02-29")},
      {"2020-03-01 09:00:00 UTC", "UTC", {"--last", "day"}, PeriodFiles("2020-02-29 to 2020-02-29")},
      {"2020-03-10 09:00:00 UTC", "UTC", {"--this", "year", "-s", "North"},
       PeriodFiles("2020-01-01 to 2020-03-10", "North")},
      {"2020-01-01 05:00:00 UTC", "UTC", {"--last", "year"}, PeriodFiles("2019-01-01 to 2019-12-31")},
      {"2020-03-10 23:30:00 UTC", "UTC", {"--this", "month"}, PeriodFiles("2020-03-01 to 2020-03-10")},
      // Sunday 5 January 2020 at 20:00 in UTC is Monday 6 January at 05:00 in Tokyo.
      {"2020-01-05 20:00:00 UTC", "UTC", {"--last", "day"}, PeriodFiles("2020-01-04 to 2020-01-04")},
      {"2020-01-05 20:00:00 UTC", "Asia/Tokyo", {"--last", "day"},
       PeriodFiles("2020-01-05 to 2020-01-05")},
      {"2020-01-05 20:00:00 UTC", "UTC", {"--last", "week"},
       PeriodFiles("2019-12-23 to 2019-12-29")},
      {"2020-01-05 20:00:00 UTC", "Asia/Tokyo", {"--last", "week"},
       PeriodFiles("2019-12-30 to 2020-01-05")},
  };
  int run = 0;
  for (const Case& c : cases) {
    std::string runFolder = folder / ("run" + std::to_string(run++));
    Texts args = c.args;
    args.insert(args.end(), {"-d", runFolder});
    SCOPED_TRACE(std::string(c.now) + " in " + c.zone + ": " + c.args[0] + " " + c.args[1]);
    ToolRun result = RunAt(c.now, c.zone, args);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(FileNamesIn(runFolder), c.files);
  }
}

// --last week -w and --last month are the runs of their dates given with -b and -e: the same
// files, with the same bytes, the uses at the last moment of the period's last day included.
TEST_F(UnitPeriodRunTest, ARunOfAUnitIsByteForByteTheRunOfItsDates) {
  struct Case {
    const char* now;
    Texts unitArgs;
    Texts datesArgs;
    std::size_t files;
  } cases[] = {
      {"2020-01-08 10:00:00 UTC", {"--last", "week", "-w"},
       {"-b", "2019-12-30", "-e", "2020-01-05", "-w"}, 12},
      {"2020-03-10 09:00:00 UTC", {"--last", "month"}, {"-b", "2020-02-01", "-e", "2020-02-29"}, 6},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unitArgs[0] + " " + c.unitArgs[1]);
    std::string byUnit = folder / ("unit" + std::to_string(run));
    std::string byDates = folder / ("dates" + std::to_string(run++));
    Texts unitArgs = c.unitArgs, datesArgs = c.datesArgs;
    unitArgs.insert(unitArgs.end(), {"-d", byUnit});
    datesArgs.insert(datesArgs.end(), {"-d", byDates});
    ToolRun unitRun = RunAt(c.now, "UTC", unitArgs);
    ASSERT_EQ(unitRun.exitStatus, 0) << unitRun.err;
    ToolRun datesRun = Run(datesArgs);
    ASSERT_EQ(datesRun.exitStatus, 0) << datesRun.err;
    EXPECT_EQ(unitRun.out, datesRun.out);
    EXPECT_EQ(unitRun.err, datesRun.err);
    Texts names = FileNamesIn(byUnit);
    ASSERT_EQ(names.size(), c.files);
    ASSERT_EQ(FileNamesIn(byDates), names);
    for (const std::string& name : names) {
      EXPECT_EQ(ReadFileBytes(byUnit + "/" + name), ReadFileBytes(byDates + "/" + name)) << name;
    }
  }
  // The use in the last second of Sunday 5 January is in week 0 of 2020, and the next
  // Monday's is not.
  EXPECT_EQ(ReadFileBytes(folder / "unit0/" + WeeklyReportFile(Report::kTeachers, "0,2020")),
            "Teacher\r\nh/PC/North\r\ni/PC/North\r\nj/PC/North\r\n\r\n\r\n\r\nTotal Number: 3\r\n");
}

// --verbose and a terminal's closing line name the period that the unit chose.
TEST_F(UnitPeriodRunTest, VerboseAndTheClosingLineNameThePeriodChosen) {
  const std::string now = "2020-01-08 10:00:00 UTC";
  ToolRun verbose = RunAt(now, "UTC", {"--this", "month", "--verbose"});
  ASSERT_EQ(verbose.exitStatus, 0) << verbose.err;
  EXPECT_EQ(verbose.err.rfind("VtlDataQuery: the period chosen: --this month, 2020-01-01 to "
                              "2020-01-08\nVtlDataQuery: begin to read config file\n",
                              0),
            0u)
      << verbose.err;

  ToolRun oneDay = RunAt(now, "UTC", {"--last", "day", "--verbose", "-d", folder / "day"});
  ASSERT_EQ(oneDay.exitStatus, 0) << oneDay.err;
  EXPECT_NE(oneDay.err.find("VtlDataQuery: the period chosen: --last day, 2020-01-07\n"),
            std::string::npos)
      << oneDay.err;

  TerminalRun terminal =
      RunOnTerminal(kFaketime, AtMoment(tool, now, {"--last", "week", "-w"}), EnvironmentIn("UTC"));
  ASSERT_EQ(terminal.exitStatus, 0) << terminal.screen;
  const std::string closing = "VtlDataQuery: 10 reports written into " + reportFolder() +
                              ", for 5 uses and 5 teachers in --last week, 2019-12-30 to "
                              "2020-01-05\r\n";
  ASSERT_GE(terminal.screen.size(), closing.size()) << terminal.screen;
  EXPECT_EQ(terminal.screen.substr(terminal.screen.size() - closing.size()), closing)
      << terminal.screen;
}

}  // namespace
