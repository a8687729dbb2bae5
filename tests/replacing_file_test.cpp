// The one way a file is replaced (platform/replacing_file.h) as each of its users takes it: the
// reports, the summary page, a run's set of files and the registry file of VtlRegistrySetup.
#include "platform/replacing_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "reports/csv_report_file.h"
#include "reports/page_file.h"
#include "reports/pending_reports.h"
#include "tests/support/file_limits.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info;
}

TEST(ReplacingFileTest, TheNewFileTakesThePermissionsItsReadersAsk) {
  mode_t mask = umask(0);
  umask(mask);
  // Root may give the file to any group; others only to one of their own.
  gid_t group = geteuid() == 0 ? 65534 : getegid();
  platform::NewFileReaders anyone;
  platform::NewFileReaders owner {.ownerOnly = true, .group = std::nullopt};
  platform::NewFileReaders ownerAndGroup {.ownerOnly = true, .group = group};
  struct Case {
    const char* name;
    platform::NewFileReaders readers;
    mode_t mode;
    gid_t group;
  } cases[] = {
      {"anyone", anyone, static_cast<mode_t>(0666 & ~mask), getegid()},
      {"its owner alone (the registry file)", owner, static_cast<mode_t>(0600 & ~mask),
       getegid()},
      {"its owner and a group (the registry file with --group)", ownerAndGroup, 0640, group},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = dir / "registry.reg";
    ASSERT_TRUE(WriteFileBytes(path, "an earlier and longer file\r\n"));
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    platform::FileFailure failure;
    EXPECT_TRUE(platform::WriteFileWhole(path, "new\r\n", c.readers, failure)) << c.name;
    EXPECT_EQ(failure.step, platform::FileFailure::Step::kNone) << c.name;
    EXPECT_EQ(ReadFileBytes(path), "new\r\n") << c.name;
    EXPECT_EQ(StatOf(path).st_mode & 07777, c.mode) << c.name;
    EXPECT_EQ(StatOf(path).st_gid, c.group) << c.name;
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string> {"registry.reg"}) << c.name;
  }
}

// Each user replaces the file at path with new bytes, the way it does; false on failure, with
// what the user keeps of it (beside what it prints) in told.
struct User {
  const char* name;
  bool (*replace)(const std::string& path, std::string& told);
};

std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

const User kUsers[] = {
    {"a CSV report",
     [](const std::string& path, std::string&) {
       CsvReportFile file(path);
       return file.WriteLine("new") && file.Close();
     }},
    {"a summary page",
     [](const std::string& path, std::string&) {
       PageFile file(path);
       return file.WritePage("<p>new</p>") && file.Close();
     }},
    {"a report of a run's set",
     [](const std::string& path, std::string&) {
       PendingReports set(FolderOf(path));
       CsvReportFile file(path);
       return file.WriteLine("new") && file.Close() && set.Commit();
     }},
    {"the registry file",
     [](const std::string& path, std::string& told) {
       platform::FileFailure failure;
       platform::NewFileReaders owner {.ownerOnly = true, .group = std::nullopt};
       bool written = platform::WriteFileWhole(path, "new", owner, failure);
       told = failure.Reason("");
       return written;
     }},
};

// A failure at any step leaves the earlier file as it was, bytes and mode, and nothing beside
// it, whoever replaces it; the system's reason reaches the user.
TEST(ReplacingFileTest, AFailedReplacementKeepsTheEarlierFileForEveryUser) {
  struct Failure {
    const char* name;
    int resource;  // limited to 0 while the user replaces the file
    int error;
  } failures[] = {
      {"no file can be opened", RLIMIT_NOFILE, EMFILE},
      {"no file can grow", RLIMIT_FSIZE, EFBIG},
  };
  sighandler_t savedSignal = signal(SIGXFSZ, SIG_IGN);
  for (const Failure& f : failures) {
    for (const User& user : kUsers) {
      std::string name = std::string(user.name) + ", " + f.name;
      TempDir dir;
      std::string path = dir / "file";
      ASSERT_TRUE(WriteFileBytes(path, "earlier\r\n"));
      ASSERT_EQ(chmod(path.c_str(), 0644), 0);
      std::string told;
      bool replaced = true;
      {
        StderrThroughPipe capture;
        {
          ResourceLimit limit(f.resource, 0);
          replaced = user.replace(path, told);
        }
        told += capture.Take();
      }
      EXPECT_FALSE(replaced) << name;
      EXPECT_NE(told.find(std::strerror(f.error)), std::string::npos) << name << ": " << told;
      EXPECT_EQ(ReadFileBytes(path), "earlier\r\n") << name;
      EXPECT_EQ(StatOf(path).st_mode & 07777, 0644u) << name;
      EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string> {"file"}) << name;
    }
  }
  signal(SIGXFSZ, savedSignal);
}

// The failure tells its step: the registry setup words a file that could not be made apart.
TEST(ReplacingFileTest, AFailureTellsItsStepAndTheSystemsReason) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    const char* name;
    std::string path;
    platform::FileFailure::Step step;
    int error;
  } cases[] = {
      {"a missing folder", dir / "missing/file", platform::FileFailure::Step::kCreate, ENOENT},
      {"a folder where the file goes", dir / "folder", platform::FileFailure::Step::kMove,
       EISDIR},
  };
  for (const Case& c : cases) {
    platform::FileFailure failure;
    EXPECT_FALSE(platform::WriteFileWhole(c.path, "new", {}, failure)) << c.name;
    EXPECT_EQ(failure.step, c.step) << c.name;
    EXPECT_EQ(failure.error, c.error) << c.name;
    EXPECT_EQ(failure.Reason("unknown"), std::strerror(c.error)) << c.name;
  }
  EXPECT_EQ(platform::FileFailure {}.Reason("unknown"), "unknown");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string> {"folder"});
}

// Writes of every size reach the file in their order: many small ones, one that the buffer
// cannot take whole, ones larger than the buffer, before and after small ones, and empty ones.
TEST(ReplacingFileTest, WritesOfEverySizeReachTheFileInTheirOrder) {
  TempDir dir;
  const std::string path = dir / "report.csv";
  platform::ReplacingFile file(path, {});
  ASSERT_TRUE(file.IsOpen());
  std::string expected;
  auto write = [&](const std::string& bytes) {
    EXPECT_TRUE(file.Write(bytes));
    expected += bytes;
  };
  for (int i = 0; i < 20000; ++i) write("line " + std::to_string(i) + "\r\n");
  write(std::string(100 * 1024, 'a'));
  write("");
  write("b");
  write(std::string(64 * 1024, 'c'));
  write(std::string(64 * 1024 - 1, 'd'));
  write("e");
  // Past the steps at which a large file's pages are sent for the disk while it is written.
  for (char fill = 'f'; fill < 'o'; ++fill) write(std::string(3 * 1024 * 1024 + 7, fill));
  ASSERT_TRUE(file.Close());
  std::ifstream written(path, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

}  // namespace
