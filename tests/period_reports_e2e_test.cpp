// The five reports of a period, from the command line to the files, against the real server.
#include <sys/stat.h>

#include <filesystem>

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
    {"dan", "PC4", "North", "Chat", "2020-03-06 00:00:01"},          // after the end
    {"eve", "PC5", "South", "Quiz", "2020-03-01 23:59:59"},          // before the begin
};

const std::string kTeachersFile = "Number of Teachers using Vantrel (from 2020-03-02 to 2020-03-06).csv";
const std::string kFeaturesFile = "Ranked list of all Features being used by Teachers(from 2020-03-02 to 2020-03-06).csv";
const std::string kTopTeachersFile = "Top 50 Teachers using Vantrel(from 2020-03-02 to 2020-03-06).csv";
const std::string kTopSchoolsFile = "Top 50 Schools using Vantrel(from 2020-03-02 to 2020-03-06).csv";
const std::string kBottomSchoolsFile = "Bottom 50 Schools using Vantrel(from 2020-03-02 to 2020-03-06).csv";

const std::vector<std::pair<std::string, std::string>> kExpectedReports = {
    {kBottomSchoolsFile, "school,time feature used\r\nElm, Park,1\r\nSouth,2\r\nNorth,7\r\n"},
    {kTeachersFile,
     "Teacher\r\nann/PC1/North\r\nann/PC1/South\r\nbob/PC2/North\r\ncy/PC3/Elm, Park\r\n"
     "\r\n\r\n\r\nTotal Number: 4\r\n"},
    {kFeaturesFile, "Feature,Total\r\nChat,4\r\nBlank Screen,3\r\nQuiz,2\r\nWeb Limit,1\r\n"},
    {kTopSchoolsFile, "school,features used\r\nNorth,7\r\nSouth,2\r\nElm, Park,1\r\n"},
    {kTopTeachersFile,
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
  EXPECT_EQ(ReadReport("Number of Teachers using Vantrel (from 2020-03-02 to 2020-03-06, North).csv"),
            "Teacher\r\nann/PC1/North\r\nbob/PC2/North\r\ndan/PC4/North\r\n\r\n\r\n\r\n"
            "Total Number: 3\r\n");
  EXPECT_EQ(ReadReport("Top 50 Schools using Vantrel(from 2020-03-02 to 2020-03-06, North).csv"),
            "school,features used\r\nNorth,8\r\n");
  EXPECT_EQ(ReportFiles().size(), 5u);
}

TEST_F(PeriodReportsTest, PeriodWithoutRowsWritesNothingAndKeepsOlderFiles) {
  Insert(kUses);
  std::filesystem::create_directory(reportFolder());
  std::string older = "Number of Teachers using Vantrel (from 2021-01-01 to 2021-01-02).csv";
  WriteFileBytes(reportFolder() + "/" + older, "older report");
  ToolRun run = Run({"-b", "2021-01-01", "-e", "2021-01-02"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReportFiles(), std::vector<std::string>{older});
  EXPECT_EQ(ReadReport(older), "older report");
}

TEST_F(PeriodReportsTest, ReportThatCannotBeWrittenIsReportedAndTheOthersAreWritten) {
  Insert(kUses);
  std::filesystem::create_directory(reportFolder());
  // A folder of the report's name cannot be replaced by a file.
  std::filesystem::create_directories(reportFolder() + "/" + kTopTeachersFile + "/inside");
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find(kTopTeachersFile), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Is a directory"), std::string::npos) << run.err;
  for (const auto& [name, bytes] : kExpectedReports) {
    if (name != kTopTeachersFile) {
      EXPECT_EQ(ReadReport(name), bytes) << name;
    }
  }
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
