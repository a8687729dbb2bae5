// The reports of a run replace the earlier ones together: nothing moves before Commit, nothing
// moves when one report of the set fails or cannot be put in place, and an interrupt removes
// every temporary file of the set.
#include "reports/pending_reports.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/file_replacement.h"
#include "reports/csv_report_file.h"
#include "reports/report_names.h"
#include "tests/support/temp_dir.h"

namespace {

using Files = std::map<std::string, std::string>;  // name -> bytes

Files FilesIn(const std::string& folder) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
  }
  return files;
}

bool Write(const std::string& path, const std::string& line) {
  CsvReportFile file(path);
  return file.WriteLine(line) && file.Close();
}

// Two earlier reports in a folder; a run writes them anew and adds a third.
class PendingReportsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteFileBytes(dir / "a.csv", "earlier a\r\n"));
    ASSERT_TRUE(WriteFileBytes(dir / "b.csv", "earlier b\r\n"));
  }
  const Files earlier = {{"a.csv", "earlier a\r\n"}, {"b.csv", "earlier b\r\n"}};
  TempDir dir;
};

TEST_F(PendingReportsTest, TheReportsAppearTogetherOnCommit) {
  PendingReports set(dir.path());
  for (const char* name : {"a.csv", "b.csv", "c.csv"}) {
    ASSERT_TRUE(Write(dir / name, std::string("new ") + name));
  }
  // Written, closed and waiting beside the earlier reports, which are still there.
  Files waiting = FilesIn(dir.path());
  EXPECT_EQ(waiting.size(), 5u);
  EXPECT_EQ(waiting["a.csv"], "earlier a\r\n");
  EXPECT_EQ(waiting["b.csv"], "earlier b\r\n");
  EXPECT_FALSE(waiting.contains("c.csv"));

  testing::internal::CaptureStderr();
  EXPECT_TRUE(set.Commit());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(FilesIn(dir.path()),
            (Files {{"a.csv", "new a.csv\r\n"},
                    {"b.csv", "new b.csv\r\n"},
                    {"c.csv", "new c.csv\r\n"}}));
}

// A set that is not committed (the run failed before its end), or one of whose reports failed,
// removes its files and leaves every earlier report.
TEST_F(PendingReportsTest, WithoutCommitOrAfterAFailedReportNothingIsReplaced) {
  {
    PendingReports set(dir.path());
    ASSERT_TRUE(Write(dir / "a.csv", "new a"));
    ASSERT_TRUE(Write(dir / "c.csv", "new c"));
  }
  EXPECT_EQ(FilesIn(dir.path()), earlier);

  PendingReports set(dir.path());
  ASSERT_TRUE(Write(dir / "a.csv", "new a"));
  {
    CsvReportFile unfinished(dir / "b.csv");
    ASSERT_TRUE(unfinished.IsOpen());
    unfinished.WriteLine("left without Close");
  }
  // The reports after a failed one are not begun: the set replaces nothing.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Write(dir / "c.csv", "new c"));
  EXPECT_FALSE(set.Commit());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "VtlDataQuery: no report in " + dir.path() + " was replaced or added\n");
  EXPECT_EQ(FilesIn(dir.path()), earlier);
}

// Every name that a file cannot replace is told, before any report is moved.
TEST_F(PendingReportsTest, NamesTakenByFoldersKeepEveryReportOut) {
  std::filesystem::create_directories(dir / "c.csv/inside");
  std::filesystem::create_directory(dir / "d.csv");
  PendingReports set(dir.path());
  for (const char* name : {"a.csv", "c.csv", "b.csv", "d.csv"}) {
    ASSERT_TRUE(Write(dir / name, "new"));
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(set.Commit());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "VtlDataQuery: cannot write report " + (dir / "c.csv") + ": Is a directory\n"
            "VtlDataQuery: cannot write report " + (dir / "d.csv") + ": Is a directory\n"
            "VtlDataQuery: no report in " + dir.path() + " was replaced or added\n");
  Files left = FilesIn(dir.path());
  left.erase("c.csv");
  left.erase("d.csv");
  EXPECT_EQ(left, earlier);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "c.csv/inside"));
}

// The set's files are synced together at Commit: one that cannot be synced then (its file
// gone, here) is told, and no report is replaced.
TEST_F(PendingReportsTest, AFileThatCannotBeSyncedAtCommitKeepsEveryReportOut) {
  PendingReports set(dir.path());
  for (const char* name : {"a.csv", "b.csv", "c.csv"}) ASSERT_TRUE(Write(dir / name, "new"));
  // Each report's file waits under a name of its own, numbered in the order they were made (a,
  // b, c); remove the one that is to replace b.csv.
  Files waiting = FilesIn(dir.path());
  std::vector<std::string> temporaries;
  for (const auto& [name, bytes] : waiting) {
    if (name.starts_with(".vtl-tmp-")) temporaries.push_back(name);
  }
  ASSERT_EQ(temporaries.size(), 3u);
  std::sort(temporaries.begin(), temporaries.end());
  ASSERT_TRUE(std::filesystem::remove(dir / temporaries[1]));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(set.Commit());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "VtlDataQuery: cannot write report " + (dir / "b.csv") +
                ": No such file or directory\n"
            "VtlDataQuery: no report in " + dir.path() + " was replaced or added\n");
  EXPECT_EQ(FilesIn(dir.path()), earlier);
}

// A report written elsewhere than the set's folder is not the set's: it is replaced at once.
TEST_F(PendingReportsTest, AReportOfAnotherFolderIsReplacedAtOnce) {
  TempDir other;
  PendingReports set(dir.path());
  EXPECT_EQ(PendingReports::OpenIn(dir.path()), &set);
  EXPECT_EQ(PendingReports::OpenIn(other.path()), nullptr);
  ASSERT_TRUE(Write(other / "a.csv", "elsewhere"));
  EXPECT_EQ(FilesIn(other.path()), (Files {{"a.csv", "elsewhere\r\n"}}));
}

// A move can fail after others were made: in a folder with the sticky bit, a user may not
// replace another user's file, which nothing before the move shows. The other reports are
// moved, and the one not moved is told. Run by nobody, since root may replace any file.
TEST_F(PendingReportsTest, AMoveThatFailsAmongOthersIsToldAndTheOthersAreMade) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the set as another user";
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  ASSERT_EQ(chown((dir / "b.csv").c_str(), 65534, 65534), 0);  // b is nobody's, a is root's
  int errPipe[2];
  ASSERT_EQ(pipe(errPipe), 0);
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(errPipe[1], 2);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    PendingReports set(dir.path());
    bool written = Write(dir / "a.csv", "new a") && Write(dir / "b.csv", "new b") &&
                   Write(dir / "c.csv", "new c");
    _exit(!written ? 2 : set.Commit() ? 0 : 1);
  }
  close(errPipe[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::string err;
  char buffer[4096];
  for (ssize_t count; (count = read(errPipe[0], buffer, sizeof buffer)) > 0;) {
    err.append(buffer, static_cast<std::size_t>(count));
  }
  close(errPipe[0]);

  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_EQ(err, "VtlDataQuery: cannot write report " + (dir / "a.csv") +
                     ": Operation not permitted\n"
                     "VtlDataQuery: only 2 of the run's 3 reports were put in place in " +
                     dir.path() + "; those named above keep what they held before\n");
  EXPECT_EQ(FilesIn(dir.path()),
            (Files {{"a.csv", "earlier a\r\n"}, {"b.csv", "new b\r\n"}, {"c.csv", "new c\r\n"}}));
}

// A name of the folder that differs from one of the set's only in letter case is another
// school's file, which a file system that ignores case would take for the same: every file of
// the set then takes the name with the digest, and that file stays as it was. The same
// school's own earlier file is replaced under its name.
TEST_F(PendingReportsTest, NamesThatDifferOnlyInLetterCaseFromAnotherFileTakeTheDigestForm) {
  auto names = [](const std::string& suffix) {
    return std::vector<std::string> {"Report(from d" + suffix + ").csv",
                                     "Page(from d" + suffix + ").html"};
  };
  const std::string upper = "PINE RIDGE", ecole = "\xC3\x89""cole";  // École
  const std::string upperDigest = ", " + upper + "~" + NameDigest(upper);
  struct Case {
    std::string what;
    std::string school;
    std::vector<std::string> before;  // in the folder, each holding "before"
    std::vector<std::string> after;   // the set's names as placed
  } cases[] = {
      {"another school's file", upper, {"Report(from d, Pine Ridge).csv"}, names(upperDigest)},
      {"its own earlier file", upper, names(", " + upper), names(", " + upper)},
      {"its own earlier files in the digest form", upper,
       {"Report(from d, Pine Ridge).csv", names(upperDigest)[0]}, names(upperDigest)},
      {"letters beyond ASCII", ecole, {"Page(from d, \xC3\xA9""COLE).html"},
       names(", " + ecole + "~" + NameDigest(ecole))},
      {"no clash", "Pine", {"Report(from d, Pine Ridge).csv"}, names(", Pine")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    Files expected;
    for (const std::string& name : c.before) {
      ASSERT_TRUE(WriteFileBytes(folder / name, "before"));
      expected[name] = "before";
    }
    PendingReports set(folder.path(), c.school);
    for (const std::string& name : names(", " + c.school)) ASSERT_TRUE(Write(folder / name, "new"));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(set.Commit());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const std::string& name : c.after) expected[name] = "new\r\n";
    EXPECT_EQ(FilesIn(folder.path()), expected);
  }
}

// A name clash that even the digest form cannot avoid is told, and nothing is replaced.
TEST_F(PendingReportsTest, ANameThatClashesInEveryFormKeepsEveryReportOut) {
  const std::string school = "PINE RIDGE";
  const std::string digest = "~" + NameDigest(school);
  const std::string taken = "Report(from d, Pine Ridge" + digest + ").csv";
  ASSERT_TRUE(WriteFileBytes(dir / "Report(from d, Pine Ridge).csv", "other"));
  ASSERT_TRUE(WriteFileBytes(dir / taken, "other"));
  PendingReports set(dir.path(), school);
  ASSERT_TRUE(Write(dir / "Report(from d, PINE RIDGE).csv", "new"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(set.Commit());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "VtlDataQuery: cannot write report " + (dir / ("Report(from d, PINE RIDGE" + digest +
                                                           ").csv")) +
                ": " + dir.path() + " holds \"" + taken +
                "\", a name that differs only in letter case\n"
                "VtlDataQuery: no report in " + dir.path() + " was replaced or added\n");
  EXPECT_EQ(FilesIn(dir.path()).size(), earlier.size() + 2);
}

// A report its administrator made private, or gave to another owner and group, stays so when
// a run replaces it; a new report gets what any new file gets.
TEST_F(PendingReportsTest, AReplacedReportKeepsItsPermissionsOwnerAndGroup) {
  ASSERT_EQ(chmod((dir / "a.csv").c_str(), 0600), 0);
  ASSERT_EQ(chmod((dir / "b.csv").c_str(), 0640), 0);
  // Root may give a file away; another user keeps it as the owner it is.
  if (geteuid() == 0) {
    ASSERT_EQ(chown((dir / "b.csv").c_str(), 65534, 65534), 0);
  }
  struct stat before {};
  ASSERT_EQ(stat((dir / "b.csv").c_str(), &before), 0);
  mode_t mask = umask(022);
  {
    PendingReports set(dir.path());
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) ASSERT_TRUE(Write(dir / name, "new"));
    EXPECT_TRUE(set.Commit());
  }
  umask(mask);
  struct stat a {}, b {}, c {};
  ASSERT_EQ(stat((dir / "a.csv").c_str(), &a), 0);
  ASSERT_EQ(stat((dir / "b.csv").c_str(), &b), 0);
  ASSERT_EQ(stat((dir / "c.csv").c_str(), &c), 0);
  EXPECT_EQ(a.st_mode & 07777, 0600u);
  EXPECT_EQ(b.st_mode & 07777, 0640u);
  EXPECT_EQ(c.st_mode & 07777, 0644u);
  EXPECT_EQ(b.st_uid, before.st_uid);
  EXPECT_EQ(b.st_gid, before.st_gid);
  EXPECT_EQ(c.st_uid, geteuid());
  EXPECT_EQ(FilesIn(dir.path()), (Files {{"a.csv", "new\r\n"}, {"b.csv", "new\r\n"},
                                         {"c.csv", "new\r\n"}}));
}

// SIGTERM while a set waits, with more finished files than the clean-up has slots and one
// still being written: every file of the set goes, the earlier reports stay.
TEST_F(PendingReportsTest, AnInterruptRemovesEveryFileOfTheSet) {
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::InstallInterruptCleanup();
    PendingReports set(dir.path());
    for (int i = 0; i < 40; ++i) Write(dir / ("week" + std::to_string(i) + ".csv"), "new");
    CsvReportFile unfinished(dir / "a.csv");
    unfinished.WriteLine("unfinished");
    if (FilesIn(dir.path()).size() != earlier.size() + 41) _exit(2);
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(FilesIn(dir.path()), earlier);
}

// An interrupt during a hold waits for the hold's end, then removes the registered files and
// ends the process as the signal does.
TEST(InterruptHoldTest, AnInterruptTakesEffectWhenTheHoldEnds) {
  TempDir dir;
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(30);  // a hold that let the handler wait on its own thread would never end
    platform::InstallInterruptCleanup();
    int slot = platform::RegisterInterruptCleanup(dir / "unfinished");
    std::FILE* file = platform::CreateExclusiveFile(dir / "unfinished");
    platform::FileCreationDone();
    if (slot < 0 || file == nullptr) _exit(2);
    {
      platform::InterruptHold hold;
      raise(SIGTERM);
      WriteFileBytes(dir / "after the signal", "held");
    }
    WriteFileBytes(dir / "after the hold", "not reached");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(FilesIn(dir.path()), (Files {{"after the signal", "held"}}));
}

}  // namespace
