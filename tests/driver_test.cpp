#include "app/driver.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

TEST(ExecutableFolder, IsThePathBeforeItsLastSeparator) {
  EXPECT_EQ(ExecutableFolderOf("/opt/vtl/bin/VtlDataQuery"), "/opt/vtl/bin");
  EXPECT_EQ(ExecutableFolderOf("/VtlDataQuery"), "");
  EXPECT_EQ(ExecutableFolderOf("VtlDataQuery"), "VtlDataQuery");
  EXPECT_EQ(ExecutableFolderOf(""), "");
}

}  // namespace
