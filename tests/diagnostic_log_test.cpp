/*
 * Tests the diagnostic log: each test opens a fresh log file in a temporary folder, logs through
 * VTL_LOG while capturing standard output, then closes the log and reads the file's bytes.
 */
#include "common/diagnostic_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

class DiagnosticLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenLogForTesting(logPath)); }
  void TearDown() override { CloseLog(); }

  // Logs through VTL_LOG and returns what reached standard output.
  template <typename... Values>
  std::string Log(const char* format, Values... values) {
    // The flush before capturing keeps earlier buffered output out of the result, and the one
    // after gets the message in before capture ends.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    VTL_LOG(format, values...);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  std::string LogFile() {
    // Closing first makes the file hold every record; the log then stays closed, so this is called
    // last in a test.
    CloseLog();
    return ReadFileBytes(logPath);
  }

  TempDir folder;
  std::string logPath = folder / "diagnostic.log";
};

// A record starts with three backslash-separated digit groups, a time, a parenthesized number and
// the opening quote of the message.
const std::regex kRecordStart(R"(^\d\d\\\d\d\\\d{4} \d\d:\d\d\.\d\d \(\d+\) ")");

TEST_F(DiagnosticLogTest, MessageGoesToConsoleAndIntoOneTimestampedRecord) {
  // The console copy adds one line feed after the message's own.
  EXPECT_EQ(Log("Missing begin time\n"), "Missing begin time\n\n");
  std::string record = LogFile();
  EXPECT_TRUE(std::regex_search(record, kRecordStart)) << record;
  EXPECT_TRUE(record.ends_with(" \"Missing begin time\n\"\n")) << record;
}

TEST_F(DiagnosticLogTest, PercentSignsInValuesArriveUnchanged) {
  EXPECT_EQ(Log("Create data folder failed. folder: %s\n", "/srv/100%d/Report"),
            "Create data folder failed. folder: /srv/100%d/Report\n\n");
  EXPECT_TRUE(LogFile().ends_with("\"Create data folder failed. folder: /srv/100%d/Report\n\"\n"));
}

TEST_F(DiagnosticLogTest, MessageOfExactly1999CharactersIsWrittenWhole) {
  std::string message(1999, 'x');
  EXPECT_EQ(Log("%s", message.c_str()), message + "\n");
  EXPECT_TRUE(LogFile().ends_with("\"" + message + "\"\n"));
}

TEST_F(DiagnosticLogTest, LongerMessageIsCutOnConsoleAndReplacedInTheLog) {
  std::string message(3000, 'y');
  // A 3000-character message shows its first 1999 characters on the console, while the file gets a
  // fixed failure record instead.
  EXPECT_EQ(Log("%s", message.c_str()), std::string(1999, 'y') + "\n");
  std::string record = LogFile();
  EXPECT_TRUE(std::regex_search(record, kRecordStart));
  EXPECT_TRUE(
      record.ends_with("\"Attempt to format message failed. HResult is -2147024774\"\n"))
      << record;
}

TEST_F(DiagnosticLogTest, ClosedLogWritesNothingAnywhere) {
  CloseLog();
  CloseLog();  // closing twice is harmless
  EXPECT_EQ(Log("Missing begin time\n"), "");
  EXPECT_EQ(ReadFileBytes(logPath), "");
}

}  // namespace
