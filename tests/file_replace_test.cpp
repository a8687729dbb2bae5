// Replacing a file in one step, and the lock on a folder's lock file.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

// Sorted so the comparison does not depend on directory iteration order; used to show that no
// temporary or partial file is left behind.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileReplaceTest, NewFileRefusesAPathThatExistsAndLeavesItAlone) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir / "taken", "old"));
  platform::NewFile file;
  std::string reason;
  bool exists = false;
  // Create reports through exists that the path was taken, besides failing with a reason.
  EXPECT_FALSE(file.Create(dir / "taken", reason, &exists));
  EXPECT_TRUE(exists);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(ReadFileBytes(dir / "taken"), "old");
}

TEST(FileReplaceTest, NewFileIsOwnerOnlyAndRemovedUnlessFinished) {
  TempDir dir;
  std::string reason;
  {
    platform::NewFile file;
    ASSERT_TRUE(file.Create(dir / "dropped", reason)) << reason;
    struct stat info {};
    ASSERT_EQ(stat((dir / "dropped").c_str(), &info), 0);
    // Only the owner's read and write bits may be set on a freshly created file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_TRUE(file.Write("half", reason));
  }
  // Leaving scope without Finish removes the file, even after a successful Write.
  EXPECT_FALSE(std::filesystem::exists(dir / "dropped"));
  {
    platform::NewFile file;
    ASSERT_TRUE(file.Create(dir / "kept", reason)) << reason;
    ASSERT_TRUE(file.Write("whole\r\n", reason));
    ASSERT_TRUE(file.Finish(reason)) << reason;
  }
  EXPECT_EQ(ReadFileBytes(dir / "kept"), "whole\r\n");
}

TEST(FileReplaceTest, WriteFileReplacingReplacesTheTargetAndLeavesNothingElse) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir / "report.csv", "old contents, longer than the new"));
  std::string reason;
  ASSERT_TRUE(platform::WriteFileReplacing(dir / "report.csv", "new", reason)) << reason;
  EXPECT_EQ(ReadFileBytes(dir / "report.csv"), "new");
  // The embedded NUL byte shows the contents are written by length, not cut at the first zero
  // byte.
  ASSERT_TRUE(platform::WriteFileReplacing(dir / "fresh.csv", std::string("a\0b", 3), reason));
  EXPECT_EQ(ReadFileBytes(dir / "fresh.csv"), std::string("a\0b", 3));
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"fresh.csv", "report.csv"}));
}

TEST(FileReplaceTest, WriteFileReplacingIntoAMissingFolderFailsWithAReason) {
  TempDir dir;
  std::string reason;
  // A failed write must leave nothing in the parent folder either.
  EXPECT_FALSE(platform::WriteFileReplacing(dir / "missing/report.csv", "new", reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_TRUE(NamesIn(dir.path()).empty());
}

// Whether another holder could take the lock now, without waiting.
bool OthersCanLock(const std::string& path) {
  // A separate open makes a new open file description, and flock locks held through another
  // description conflict with it even in this process.
  int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return false;
  // LOCK_NB makes flock return at once instead of waiting for the holder.
  bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
  // Closing drops any lock just taken, so the probe itself never keeps others out.
  close(fd);
  return locked;
}

TEST(FileReplaceTest, FolderLockKeepsOthersOutUntilItEnds) {
  TempDir dir;
  std::string lockPath = dir / ".lock";
  {
    platform::FolderLock lock;
    std::string reason;
    ASSERT_TRUE(lock.Acquire(lockPath, reason)) << reason;
    EXPECT_FALSE(OthersCanLock(lockPath));
  }
  // Destroying the lock releases it; the lock file itself remains, since the probe can still open
  // it.
  EXPECT_TRUE(OthersCanLock(lockPath));
}

}  // namespace
