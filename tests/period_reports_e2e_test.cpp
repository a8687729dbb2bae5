// The five reports of a period, from the command line to the files, against the real server.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/report_files.h"
#include "tests/support/tool_with_database.h"

namespace {

const std::vector<Row> kUses = {
    {"ann", "PC1", "North", "Chat", "2020-03-02 09:00:00"},
    {"ann", "PC1", "North", "Chat", "2020-03-02 10:00:00"},
    {"  ann ", "PC1", "North", "Chat", "2020-03-03 11:00:00"},  // the same teacher, untrimmed
    {"ann", "PC1", "North", "Blank Screen", "2020-03-03 12:00:00"},
    {"bob", "PC2", "North", "Chat", "2020-03-04 08:00:00"},
    {"bob", "PC2", "North", "Blank Screen", "2020-03-04 09:00:00"},
    {"bob", "PC2", "North", "Blank Screen", "2020-03-04 10:00:00"},
    {"ann", "PC1", "South", "Quiz", "2020-03-05 10:00:00"},
    {"ann", "PC1", "South", "Quiz", "2020-03-05 11:00:00"},
    {"cy", "PC3", "Elm, Park", "Web Limit", "2020-03-06 00:00:00"},  // the end itself counts
    {"dan", "PC4", "North", "Chat", "2020-03-07 00:00:00"},          // after the end's day
    {"eve", "PC5", "South", "Quiz", "2020-03-01 23:59:59"},          // before the begin
};

const std::string kDates = "2020-03-02 to 2020-03-06";

// The file of a report of the period for all schools.
std::string FileOf(Report report) { return PeriodReportFile(report, kDates); }

const std::vector<std::pair<std::string, std::string>> kExpectedReports = {
    {FileOf(Report::kBottomSchools),
     "school,time feature used\r\nElm, Park,1\r\nSouth,2\r\nNorth,7\r\n"},
    {FileOf(Report::kTeachers),
     "Teacher\r\nann/PC1/North\r\nann/PC1/South\r\nbob/PC2/North\r\ncy/PC3/Elm, Park\r\n"
     "\r\n\r\n\r\nTotal Number: 4\r\n"},
    {FileOf(Report::kFeatures),
     "Feature,Total\r\nChat,4\r\nBlank Screen,3\r\nQuiz,2\r\nWeb Limit,1\r\n"},
    {FileOf(Report::kTopSchools), "school,features used\r\nNorth,7\r\nSouth,2\r\nElm, Park,1\r\n"},
    {FileOf(Report::kTopTeachers),
     "Teacher, School Name,Blank Screen,Chat,Quiz,Web Limit,Total\r\n"
     "ann/PC1,North,1,3,0,0,4\r\n"
     "bob/PC2,North,2,1,0,0,3\r\n"
     "ann/PC1,South,0,0,2,0,2\r\n"
     "cy/PC3,Elm, Park,0,0,0,1,1\r\n"},
};

class PeriodReportsTest : public ToolWithDatabase {
 protected:
  void ExpectAllFiveReports() {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : kExpectedReports) {
      names.push_back(name);
      EXPECT_EQ(ReadReport(name), bytes) << name;
    }
    // and the summary page beside them
    names.push_back("Summary of Vantrel use(from 2020-03-02 to 2020-03-06).html");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ReportFiles(), names);
  }
};

TEST_F(PeriodReportsTest, WritesTheFiveReportsOfThePeriod) {
  Insert(kUses);
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  ExpectAllFiveReports();
}

// --verbose: the notes on the run's steps on standard error, one line each; the reports and
// standard output as without it.
TEST_F(PeriodReportsTest, VerboseTellsTheStepsOnStandardErrorOnly) {
  Insert(kUses);
  for (bool weekly : {true, false}) {  // the period last: its files are checked
    std::vector<std::string> args = {"-b", "2020-03-02", "-e", "2020-03-06", "--verbose"};
    if (weekly) args.push_back("-w");
    ToolRun run = Run(args);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "");
    for (const char* line : {"VtlDataQuery: begin to read config file\n",
                             "VtlDataQuery: query data successfully!\n",
                             "VtlDataQuery: begin to generate report.......\n"}) {
      EXPECT_NE(run.err.find(line), std::string::npos) << line << " in:\n" << run.err;
    }
  }
  for (const auto& [name, bytes] : kExpectedReports) EXPECT_EQ(ReadReport(name), bytes) << name;
}

// A schema named after the tool's role comes first on the default search path; whoever may
// create it must not be able to stand in for the table or for the functions the tool calls.
TEST_F(PeriodReportsTest, ASchemaNamedAfterTheToolsRoleCannotStandInForTheTable) {
  Insert(kUses);
  const std::string schema = "\"" + server.user + "\"";
  ExecOrFail(database->admin(), "CREATE SCHEMA " + schema);
  ExecOrFail(database->admin(), "CREATE TABLE " + schema + ".feature_statistic (LIKE "
                                "public.feature_statistic)");
  ExecOrFail(database->admin(), "INSERT INTO " + schema + ".feature_statistic VALUES "
                                "('Fake Feature', 'Evil School', 'eve', 'PC6', '2020-03-03')");
  // Closer matches for a varchar argument than the built-in btrim(text, text) and lower(text).
  ExecOrFail(database->admin(),
             "CREATE FUNCTION " + schema + ".btrim(varchar, text) RETURNS text LANGUAGE sql "
             "AS $$SELECT 'same'::text$$; CREATE FUNCTION " + schema + ".lower(varchar) "
             "RETURNS text LANGUAGE sql AS $$SELECT 'same'::text$$");
  ASSERT_EQ(QueryScalar(database->admin(), "SET search_path = " + schema +
                                               ", public; SELECT count(*) FROM feature_statistic"),
            "1")
      << "the schema does not come first on the path, so it cannot show the fault";
  ExecOrFail(database->admin(), "RESET search_path");

  ToolRun period = Run({"-b", "2020-03-02", "-e", "2020-03-06"});
  EXPECT_EQ(period.exitStatus, 0) << period.err;
  ExpectAllFiveReports();

  ToolRun weekly = Run({"-b", "2020-03-02", "-e", "2020-03-06", "-w", "-d",
                        folder / "weekly"});
  EXPECT_EQ(weekly.exitStatus, 0) << weekly.err;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "weekly")) {
    ++files;
    std::string bytes = ReadFileBytes(entry.path());
    EXPECT_EQ(bytes.find("Fake Feature"), std::string::npos) << entry.path();
    EXPECT_EQ(bytes.find("Evil School"), std::string::npos) << entry.path();
  }
  EXPECT_GT(files, 5u);

  // A school of no uses: the schools named alike are North alone, not every school.
  ToolRun alike = Run({"-b", "2020-03-02", "-e", "2020-03-06", "-s", " north"});
  EXPECT_EQ(alike.exitStatus, 0);
  EXPECT_EQ(alike.err,
            "VtlDataQuery: no uses between 2020-03-02 00:00:00 and the end of 2020-03-06 at the "
            "school \" north\"; no report was written (schools of a name that differs only in "
            "case or blanks at either end: \"North\")\n");
}

// An installed copy sits in a folder of other programs (named bin) that is not its users' to
// write: without -d it writes into Report in the working folder, never beside itself.
TEST_F(PeriodReportsTest, AnInstalledCopyWritesIntoTheWorkingFolder) {
  Insert(kUses);
  std::filesystem::create_directory(folder / "bin");
  std::string installed = InstallToolInto(folder / "bin");
  ASSERT_TRUE(WriteIniFile(folder / "bin", server.host, server.port, server.user,
                           server.password, database->name()));
  TempDir work;
  ToolRun run = RunProgram("/usr/bin/env", {"-C", work.path(), installed, "-b", "2020-03-02",
                                            "-e", "2020-03-06"},
                           {{"TZ", "UTC"}});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "bin/Report"));
  for (const auto& [name, bytes] : kExpectedReports) {
    EXPECT_EQ(ReadFileBytes(work / ("Report/" + name)), bytes) << name;
  }
}

TEST_F(PeriodReportsTest, SecondRunRewritesEveryFile) {
  Insert(kUses);
  ASSERT_EQ(Run({"-b", "2020-03-02", "-e", "2020-03-06"}).exitStatus, 0);
  for (const auto& [name, bytes] : kExpectedReports) {
    WriteFileBytes(reportFolder() + "/" + name, std::string(5000, 'x'));
  }
  ASSERT_EQ(Run({"-b", "2020-03-02", "-e", "2020-03-06"}).exitStatus, 0);
  ExpectAllFiveReports();
}

TEST_F(PeriodReportsTest, SchoolFilterSelectsOneSchoolAndNamesIt) {
  Insert(kUses);
  ToolRun run = Run({"-b", "2020-03-02 00:00:00", "-e", "2020-03-06 23:59:59", "-s", "North"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadReport(PeriodReportFile(Report::kTeachers, kDates, "North")),
            "Teacher\r\nann/PC1/North\r\nbob/PC2/North\r\n\r\n\r\n\r\nTotal Number: 2\r\n");
  EXPECT_EQ(ReadReport(PeriodReportFile(Report::kTopSchools, kDates, "North")),
            "school,features used\r\nNorth,7\r\n");
  EXPECT_EQ(ReportFiles().size(), 6u);
  EXPECT_EQ(ReportFiles()[3], "Summary of Vantrel use(from 2020-03-02 to 2020-03-06, North).html");
}

// The school's name stays whole inside the reports; only the file name cannot hold a separator.
// The name so changed ends in the digest of the school's whole name (FNV-1a of "K-8/Middle"),
// so that the files of a school named "K-8_Middle" are others.
TEST_F(PeriodReportsTest, SchoolNameWithASlashIsWrittenWithAnUnderscoreInTheFileNameOnly) {
  Insert({{"ann", "PC1", "K-8/Middle", "Chat", "2020-03-02 09:00:00"},
          {"bob", "PC2", "K-8/Middle", "Quiz", "2020-03-03 09:00:00"}});
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06", "-s", "K-8/Middle"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReportFiles().size(), 6u);  // the five reports and the summary page
  EXPECT_TRUE(std::filesystem::is_regular_file(
      reportFolder() +
      "/Summary of Vantrel use(from 2020-03-02 to 2020-03-06, K-8_Middle~9433e76d).html"));
  EXPECT_EQ(ReadReport("Top 50 Schools using Vantrel(from 2020-03-02 to 2020-03-06, "
                       "K-8_Middle~9433e76d).csv"),
            "school,features used\r\nK-8/Middle,2\r\n");
  EXPECT_EQ(ReadReport("Number of Teachers using Vantrel (from 2020-03-02 to 2020-03-06, "
                       "K-8_Middle~9433e76d).csv"),
            "Teacher\r\nann/PC1/K-8/Middle\r\nbob/PC2/K-8/Middle\r\n\r\n\r\n\r\n"
            "Total Number: 2\r\n");
}

TEST_F(PeriodReportsTest, PeriodWithoutRowsWritesNothingAndKeepsOlderFiles) {
  Insert(kUses);
  std::filesystem::create_directory(reportFolder());
  std::string older = PeriodReportFile(Report::kTeachers, "2021-01-01 to 2021-01-02");
  WriteFileBytes(reportFolder() + "/" + older, "older report");
  ToolRun run = Run({"-b", "2021-01-01", "-e", "2021-01-02"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "VtlDataQuery: no uses between 2021-01-01 00:00:00 and the end of 2021-01-02; no "
            "report was written\n");
  EXPECT_EQ(ReportFiles(), std::vector<std::string>{older});
  EXPECT_EQ(ReadReport(older), "older report");
}

// A school without uses is most often a misspelt one: the schools it may have meant are named.
TEST_F(PeriodReportsTest, SchoolWithoutUsesNamesTheSchoolsOfAlmostTheSameName) {
  Insert(kUses);
  Insert({{"fay", "PC6", " north", "Chat", "2020-03-03 09:00:00"},
          {"gus", "PC7", "Northside", "Chat", "2020-03-03 09:00:00"}});
  struct Case {
    const char* school;
    std::string err;
  } cases[] = {
      {"NORTH ",
       "VtlDataQuery: no uses between 2020-03-02 00:00:00 and the end of 2020-03-06 at the school "
       "\"NORTH \"; no report was written (schools of a name that differs only in case or "
       "blanks at either end: \" north\", \"North\")\n"},
      {"Nowhere",
       "VtlDataQuery: no uses between 2020-03-02 00:00:00 and the end of 2020-03-06 at the school "
       "\"Nowhere\"; no report was written\n"},
  };
  for (const Case& c : cases) {
    ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06", "-s", c.school});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(std::filesystem::exists(reportFolder())) << c.school;
  }
}

// The reports of a run go in together: one that cannot be written keeps out the others.
TEST_F(PeriodReportsTest, ReportThatCannotBeWrittenIsReportedAndNoneIsWritten) {
  Insert(kUses);
  std::filesystem::create_directory(reportFolder());
  // A folder of the report's name cannot be replaced by a file.
  std::filesystem::create_directories(reportFolder() + "/" + FileOf(Report::kTopTeachers) + "/inside");
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find(FileOf(Report::kTopTeachers)), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Is a directory"), std::string::npos) << run.err;
  EXPECT_EQ(ReportFiles(), std::vector<std::string>{FileOf(Report::kTopTeachers)});
}

TEST_F(PeriodReportsTest, ReportFolderThatCannotBeMadeEndsTheRun) {
  Insert(kUses);
  WriteFileBytes(reportFolder(), "a file where the folder should be");
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("cannot create the report folder " + reportFolder()), std::string::npos)
      << run.err;
}

}  // namespace
