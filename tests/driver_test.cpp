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

TEST(ExecutableFolder, IsThePathBeforeItsLastSeparator) {
  EXPECT_EQ(ExecutableFolderOf("/opt/vtl/bin/VtlDataQuery"), "/opt/vtl/bin");
  EXPECT_EQ(ExecutableFolderOf("/VtlDataQuery"), "");
  EXPECT_EQ(ExecutableFolderOf("VtlDataQuery"), "VtlDataQuery");
  EXPECT_EQ(ExecutableFolderOf(""), "");
}

}  // namespace
