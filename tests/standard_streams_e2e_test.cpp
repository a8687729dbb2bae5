// The tools' standard streams when they are not the usual pipes: closed when the run starts, or
// a device that takes no output.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_config.h"
#include "tests/support/report_files.h"
#include "tests/support/tool_with_database.h"

namespace {

const std::string kDates = "2020-03-02 to 2020-03-06";

// The test server's log (scripts/pg_cluster links it beside server.env).
std::string ServerLogPath() {
  return (std::filesystem::path(VTL_TEST_SERVER_INFO).parent_path() / "server.log").string();
}

class ClosedStandardErrorTest : public ToolWithDatabase {
 protected:
  ToolRun RunWithoutStandardError(const std::vector<std::string>& args) {
    ProgramStreams streams;
    streams.err.closed = true;
    return RunProgram(tool, args, {{"TZ", "UTC"}}, "", 240, streams);
  }

  // Waits until the server has ended every session of the tool on this test's database, so that
  // whatever the server made of those sessions is in its log.
  void WaitForTheToolsSessionsToEnd() {
    const std::string count =
        "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'VtlDataQuery' AND "
        "datname = '" + database->name() + "'";
    for (int tries = 0; tries < 200; ++tries) {
      if (QueryScalar(database->admin(), count) == "0") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the tool's sessions did not end";
  }
};

// Started without standard error, the tool takes the null device as its standard error before
// it opens anything: the connection to the server is never descriptor 2, and the lines meant
// for standard error never reach the server (which logged "invalid frontend message type 86",
// the V of "VtlDataQuery: ...", and dropped the session).
TEST_F(ClosedStandardErrorTest, LinesForStandardErrorNeverReachTheServer) {
  Insert({{"ann", "PC1", "North", "Chat", "2020-03-02 09:00:00"},
          {"bob", "PC2", "North", "Quiz", "2020-03-03 09:00:00"}});
  ASSERT_TRUE(std::filesystem::exists(ServerLogPath())) << ServerLogPath();
  const std::size_t logBefore = ReadFileBytes(ServerLogPath()).size();

  // A school without uses: one line for standard error while the connection is open.
  ToolRun noUses = RunWithoutStandardError({"-b", "2020-03-02", "-e", "2020-03-06", "-s", "north"});
  EXPECT_EQ(noUses.exitStatus, 0);
  EXPECT_EQ(noUses.out, "");
  EXPECT_FALSE(std::filesystem::exists(reportFolder()));

  // A folder in the place of one report: the run's set cannot be put in place, with lines for
  // standard error, and no report is written.
  const std::string blocked = reportFolder() + "/" + PeriodReportFile(Report::kFeatures, kDates);
  std::filesystem::create_directories(blocked);
  ToolRun oneFails = RunWithoutStandardError({"-b", "2020-03-02", "-e", "2020-03-06"});
  EXPECT_EQ(oneFails.exitStatus, 1);
  EXPECT_EQ(oneFails.out, "");
  EXPECT_FALSE(std::filesystem::exists(reportFolder() + "/" +
                                       PeriodReportFile(Report::kTeachers, kDates)));
  // Without the folder in the way the same run writes its reports.
  std::filesystem::remove(blocked);
  ToolRun written = RunWithoutStandardError({"-b", "2020-03-02", "-e", "2020-03-06"});
  EXPECT_EQ(written.exitStatus, 0);
  EXPECT_EQ(ReadReport(PeriodReportFile(Report::kTeachers, kDates)),
            "Teacher\r\nann/PC1/North\r\nbob/PC2/North\r\n\r\n\r\n\r\nTotal Number: 2\r\n");

  WaitForTheToolsSessionsToEnd();
  std::string log = ReadFileBytes(ServerLogPath());
  log = log.substr(std::min(logBefore, log.size()));
  EXPECT_EQ(log.find("invalid frontend message type"), std::string::npos) << log;
}

// -h and --version have not done their job when their text could not be written: exit 1 and the
// reason, where they used to exit 0.
TEST(FullStandardOutputTest, HelpAndVersionFailWhenTheirTextCannotBeWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* program;
    const char* option;
    std::string reason;
  } cases[] = {
      {VTL_TOOL_PATH, "-h", "VtlDataQuery: cannot write the usage"},
      {VTL_TOOL_PATH, "--help", "VtlDataQuery: cannot write the usage"},
      {VTL_TOOL_PATH, "--version", "VtlDataQuery: cannot write the version"},
      {VTL_REGISTRY_SETUP_PATH, "-h", "VtlRegistrySetup: cannot write the usage"},
      {VTL_REGISTRY_SETUP_PATH, "--version", "VtlRegistrySetup: cannot write the version"},
  };
  for (const Case& c : cases) {
    ProgramStreams full;
    full.out.file = "/dev/full";
    ToolRun run = RunProgram(c.program, {c.option}, {}, "", 60, full);
    EXPECT_EQ(run.exitStatus, 1) << c.program << " " << c.option;
    EXPECT_EQ(run.err, c.reason + " to standard output: No space left on device\n")
        << c.program << " " << c.option;

    // Into a device that takes everything, the same option succeeds in silence.
    ProgramStreams null;
    null.out.file = "/dev/null";
    ToolRun taken = RunProgram(c.program, {c.option}, {}, "", 60, null);
    EXPECT_EQ(taken.exitStatus, 0) << c.program << " " << c.option;
    EXPECT_EQ(taken.err, "") << c.program << " " << c.option;
  }
}

}  // namespace
