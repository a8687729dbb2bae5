#include "app/driver.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(DefaultReportFolder, BesideAPortableCopyAndInTheWorkingFolderForAnInstalledOne) {
  const std::string s(1, platform::kPathSeparator);
  const struct {
    std::string executableFolder;
    std::string expected;
  } cases[] = {
      {s + "usr" + s + "bin", s + "home" + s + "ann" + s + "Report"},
      {s + "usr" + s + "local" + s + "BIN", s + "home" + s + "ann" + s + "Report"},
      {s + "opt" + s + "VtlDataQuery", s + "opt" + s + "VtlDataQuery" + s + "Report"},
      {s + "opt" + s + "cabinet", s + "opt" + s + "cabinet" + s + "Report"},
      {"tools", "tools" + s + "Report"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultReportFolder(c.executableFolder, s + "home" + s + "ann"), c.expected)
        << c.executableFolder;
  }
}

// Windows keeps programs under Program Files, whatever their folder's name; only administrators
// may write there, so a copy there is installed too.
TEST(DefaultReportFolder, ACopyUnderProgramFilesIsInstalled) {
  const std::string s(1, platform::kPathSeparator);
  const std::string programFiles = "C:" + s + "Program Files";
  const std::string work = "D:" + s + "work";
  const struct {
    std::string executableFolder;
    std::string expected;
  } cases[] = {
      {programFiles + s + "Vantrel" + s + "VtlDataQuery", work + s + "Report"},
      {programFiles, work + s + "Report"},
      {"c:" + s + "PROGRAM FILES" + s + "Vantrel", work + s + "Report"},
      // Another folder whose name only begins alike is not it.
      {programFiles + " (x86)" + s + "Vantrel", programFiles + " (x86)" + s + "Vantrel" + s + "Report"},
      {"C:" + s + "Vantrel", "C:" + s + "Vantrel" + s + "Report"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultReportFolder(c.executableFolder, work, programFiles), c.expected)
        << c.executableFolder;
  }
  // Where there is no such folder (Linux), only the name bin tells.
  EXPECT_EQ(DefaultReportFolder(programFiles + s + "Vantrel", work, ""),
            programFiles + s + "Vantrel" + s + "Report");
}

TEST(ExecutableFolder, IsThePathBeforeItsLastSeparator) {
  EXPECT_EQ(ExecutableFolderOf("/opt/vtl/bin/VtlDataQuery"), "/opt/vtl/bin");
  EXPECT_EQ(ExecutableFolderOf("/VtlDataQuery"), "");
  EXPECT_EQ(ExecutableFolderOf("VtlDataQuery"), "VtlDataQuery");
  EXPECT_EQ(ExecutableFolderOf(""), "");
}

}  // namespace
