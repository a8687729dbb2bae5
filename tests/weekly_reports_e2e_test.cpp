// The weekly mode, from the command line to the files, against the real server.
#include <algorithm>

#include "tests/support/report_files.h"
#include "tests/support/tool_with_database.h"

namespace {

// The teachers report of one week, named by its "week,year" label and, when a school is given,
// that school too.
std::string TeachersFile(const std::string& weekAndYear, const std::string& school = "") {
  return WeeklyReportFile(Report::kTeachers, weekAndYear, school);
}

// The summary page and the table of the weeks of a run, "(from B to E[, school]" given.
std::vector<std::string> SummaryFiles(const std::string& datesAndSchool) {
  // The argument has no closing parenthesis, which is appended here: "(from 2020-03-04 to
  // 2020-03-10" gives "Summary of Vantrel use by Week(from 2020-03-04 to 2020-03-10).html".
  return {"Summary of Vantrel use by Week" + datesAndSchool + ").html",
          "Teachers and Uses by Week" + datesAndSchool + ").csv"};
}

// The merged names are sorted, so an expectation does not depend on the order its groups are
// listed in.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> groups) {
  std::vector<std::string> all;
  for (const auto& group : groups) all.insert(all.end(), group.begin(), group.end());
  std::sort(all.begin(), all.end());
  return all;
}

// Expected bytes of a teachers report: a header, one CRLF line per key, three empty lines, then
// the count. For two keys a and b: "Teacher\r\na\r\nb\r\n\r\n\r\n\r\nTotal Number: 2\r\n".
std::string TeacherList(std::initializer_list<const char*> keys) {
  std::string text = "Teacher\r\n";
  for (const char* key : keys) text += std::string(key) + "\r\n";
  return text + "\r\n\r\n\r\nTotal Number: " + std::to_string(keys.size()) + "\r\n";
}

using WeeklyReportsTest = ToolWithDatabase;

// Weeks begin on Monday, so Sunday 03-08 (bob, even at 23:59:59.5) is week 9 and Monday 03-09 is
// week 10. The end is inclusive to the second: dan's 18:00:00 counts, and eve's 18:00:01 does not.
TEST_F(WeeklyReportsTest, WednesdayToTuesdayGivesTwoWeeksEachWithItsOwnRecords) {
  Insert({
      {"ann", "PC1", "North", "Chat", "2020-03-04 10:00:00"},
      {"bob", "PC2", "North", "Chat", "2020-03-08 23:59:59.5"},
      {"cy", "PC3", "South", "Quiz", "2020-03-09 00:00:00"},
      {"dan", "PC4", "South", "Quiz", "2020-03-10 12:00:00"},
      {"dan", "PC4", "South", "Quiz", "2020-03-10 18:00:00"},
      {"eve", "PC5", "South", "Quiz", "2020-03-10 18:00:01"},  // after the end
  });
  ToolRun run = Run({"-b", "2020-03-04 10:00:00", "-e", "2020-03-10 18:00:00", "-w"});
  // The tool's error output is shown when it fails.
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReportFiles(), Joined({WeeklyReportFiles("9,2020"), WeeklyReportFiles("10,2020"),
                                   SummaryFiles("(from 2020-03-04 to 2020-03-10")}));
  EXPECT_EQ(ReadReport(TeachersFile("9,2020")), TeacherList({"ann/PC1/North", "bob/PC2/North"}));
  // dan has two records but is listed once.
  EXPECT_EQ(ReadReport(TeachersFile("10,2020")), TeacherList({"cy/PC3/South", "dan/PC4/South"}));
  // Teachers are ranked by uses, dan with 2 above cy with 1, and the school is its own column
  // beside login/machine.
  EXPECT_EQ(ReadReport(WeeklyReportFile(Report::kTopTeachers, "10,2020")),
            "Teacher, School Name,Quiz,Total\r\ndan/PC4,South,2,2\r\ncy/PC3,South,1,1\r\n");
}

// Week 5 lies between the two records and has none, so it gets no files. The school goes into
// every weekly name and the summary names.
TEST_F(WeeklyReportsTest, WeekWithoutRecordsWritesNoFiles) {
  Insert({
      {"ann", "PC1", "North", "Chat", "2020-01-28 10:00:00"},  // week 4
      {"bob", "PC2", "North", "Chat", "2020-02-12 10:00:00"},  // week 6
  });
  ToolRun run = Run({"-b", "2020-01-27", "-e", "2020-02-16", "-w", "-s", "North"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReportFiles(), Joined({WeeklyReportFiles("4,2020", "North"), WeeklyReportFiles("6,2020", "North"),
                                   SummaryFiles("(from 2020-01-27 to 2020-02-16, North")}));
  EXPECT_EQ(ReadReport(TeachersFile("6,2020", "North")), TeacherList({"bob/PC2/North"}));
}

TEST_F(WeeklyReportsTest, EachYearOfThePeriodKeepsToItsOwnRecords) {
  Insert({
      {"ann", "PC1", "North", "Chat", "2019-06-05 10:00:00"},  // week 22 of 2019
      {"bob", "PC2", "North", "Chat", "2020-06-03 10:00:00"},  // week 22 of 2020
  });
  // The period spans two years, and the same week number in each year stays separate.
  ToolRun run = Run({"-b", "2019-06-01", "-e", "2020-08-01", "-w"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReportFiles(), Joined({WeeklyReportFiles("22,2019"), WeeklyReportFiles("22,2020"),
                                   SummaryFiles("(from 2019-06-01 to 2020-08-01")}));
  EXPECT_EQ(ReadReport(TeachersFile("22,2019")), TeacherList({"ann/PC1/North"}));
  EXPECT_EQ(ReadReport(TeachersFile("22,2020")), TeacherList({"bob/PC2/North"}));
}

TEST_F(WeeklyReportsTest, YearEndsFallIntoWeekZeroAndTheLastWeek) {
  Insert({
      {"ann", "PC1", "North", "Chat", "2018-12-31 09:00:00"},  // Monday: week 53 of 2018
      {"bob", "PC2", "North", "Chat", "2020-01-01 09:00:00"},  // Wednesday: week 0 of 2020
      {"cy", "PC3", "North", "Chat", "2020-01-05 16:00:00"},   // Sunday: still week 0
  });
  // 2018 begins on a Monday, so its last day, a Monday, starts week 53. The end carries 23:59:59
  // so that the whole day is in the period.
  ToolRun run = Run({"-b", "2018-12-31", "-e", "2018-12-31 23:59:59", "-w"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReportFiles(), Joined({WeeklyReportFiles("53,2018"), SummaryFiles("(from 2018-12-31 to 2018-12-31")}));

  // 2020 begins on a Wednesday, so the days up to the first Sunday are week 0.
  run = Run({"-b", "2020-01-01", "-e", "2020-01-05 23:59:59", "-w"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadReport(TeachersFile("0,2020")), TeacherList({"bob/PC2/North", "cy/PC3/North"}));
}

// Both ends are inclusive. 2020 has no records and writes no files, and 2019-12-31 falls in week
// 52 of 2019.
TEST_F(WeeklyReportsTest, PeriodOverFourYearsCoversEveryWeekOfTheYearsBetween) {
  Insert({
      {"a", "PC", "S", "F", "2019-11-01 00:00:00"},  // the begin itself, week 43 of 2019
      {"b", "PC", "S", "F", "2019-12-31 23:59:59"},  // last second of the first segment
      {"c", "PC", "S", "F", "2021-01-01 00:00:00"},  // week 0 of a middle year
      {"d", "PC", "S", "F", "2021-12-31 23:59:59"},  // week 52 of a middle year
      {"e", "PC", "S", "F", "2022-02-01 00:00:00"},  // the end itself, week 5 of 2022
  });
  ToolRun run = Run({"-b", "2019-11-01", "-e", "2022-02-01", "-w"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReportFiles(), Joined({WeeklyReportFiles("43,2019"), WeeklyReportFiles("52,2019"), WeeklyReportFiles("0,2021"),
                                   WeeklyReportFiles("52,2021"), WeeklyReportFiles("5,2022"),
                                   SummaryFiles("(from 2019-11-01 to 2022-02-01")}));
  EXPECT_EQ(ReadReport(TeachersFile("0,2021")), TeacherList({"c/PC/S"}));
  EXPECT_EQ(ReadReport(TeachersFile("52,2021")), TeacherList({"d/PC/S"}));
}

}  // namespace
