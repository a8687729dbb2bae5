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

// An elevated prompt and Task Scheduler start in C:\Windows\System32: on Windows an installed copy
// writes into the user's Documents folder instead of the working folder.
TEST(DefaultReportFolder, AnInstalledCopyWritesIntoTheDocumentsFolderWhereTheSystemTellsOne) {
  const std::string s(1, platform::kPathSeparator);
  const std::string programFiles = "C:" + s + "Program Files";
  const std::string system32 = "C:" + s + "Windows" + s + "System32";
  const std::string documents = "C:" + s + "Users" + s + "ann" + s + "Documents";
  const struct {
    std::string executableFolder;
    std::string documentsFolder;
    std::string expected;
  } cases[] = {
      {programFiles + s + "Vantrel" + s + "VtlDataQuery", documents,
       documents + s + "Vantrel Reports"},
      {"D:" + s + "tools" + s + "bin", documents, documents + s + "Vantrel Reports"},
      // A portable copy keeps its Report beside itself.
      {"D:" + s + "Vantrel", documents, "D:" + s + "Vantrel" + s + "Report"},
      // Where the system tells no Documents folder, the working folder as before.
      {programFiles + s + "Vantrel" + s + "VtlDataQuery", "", system32 + s + "Report"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultReportFolder(c.executableFolder, system32, programFiles, c.documentsFolder),
              c.expected)
        << c.executableFolder << " with Documents " << c.documentsFolder;
  }
}

TEST(IsInsideFolder, ThePathOrOneBelowItWhateverTheCase) {
  const std::string s(1, platform::kPathSeparator);
  const std::string windows = "C:" + s + "Windows";
  const struct {
    std::string path;
    std::string folder;
    bool inside;
  } cases[] = {
      {windows, windows, true},
      {windows + s + "System32" + s + "Report", windows, true},
      {"c:" + s + "WINDOWS" + s + "system32" + s + "config" + s + "systemprofile" + s + "Documents",
       windows, true},
      {windows + s + "System32", windows + s, true},
      // A folder whose name only begins alike is another.
      {"C:" + s + "Windows.old" + s + "Report", windows, false},
      {"C:" + s + "WindowsReports", windows, false},
      {"D:" + s + "Windows", windows, false},
      {"C:" + s + "Reports", windows, false},
      // No such folder (Linux): nothing is inside it.
      {windows, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
  }
}

TEST(ExecutableFolder, IsThePathBeforeItsLastSeparator) {
  EXPECT_EQ(ExecutableFolderOf("/opt/vtl/bin/VtlDataQuery"), "/opt/vtl/bin");
  EXPECT_EQ(ExecutableFolderOf("/VtlDataQuery"), "");
  EXPECT_EQ(ExecutableFolderOf("VtlDataQuery"), "VtlDataQuery");
  EXPECT_EQ(ExecutableFolderOf(""), "");
}

}  // namespace
