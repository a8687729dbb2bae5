// The file handling every report writer shares: line ends, failures and the guards.
#include "reports/csv_report_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/file_replacement.h"
#include "reports/report_writers.h"
#include "tests/support/file_limits.h"
#include "tests/support/temp_dir.h"

namespace {


using Writer = bool (*)(std::string, const UsageRecordList&);
// Pairs a writer with a label so that each parameterized instance of ReportWriterTest gets a
// readable name.
struct NamedWriter {
  const char* name;
  Writer write;
};
// Every ReportWriterTest below runs once for each of these five writers.
const NamedWriter kWriters[] = {
    {"teacher count", WriteTeacherCountReport},
    {"feature ranking", WriteFeatureRankingReport},
    {"top teachers", WriteTopTeachersReport},
    {"top schools", WriteTopSchoolsReport},
    {"bottom schools", WriteBottomSchoolsReport},
};

// A single usage record, so that every writer has something to put in its report.
const UsageRecordList kOneRecord = {{"jdoe", "PC7", "Oak Hill", "Chat", "2020-03-02 10:00:00"}};

TEST(CsvReportFileTest, EveryLineEndsInCrLfAndLineFeedsInsideAreStoredAsCrLf) {
  TempDir dir;
  std::string path = dir / "report.csv";
  {
    CsvReportFile file(path);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.WriteLine("Feature,Total"));
    // The embedded line feed must come out as CR LF inside the stored line, giving
    // "two\r\nlines,1\r\n".
    EXPECT_TRUE(file.WriteLine("two\nlines,1"));
    EXPECT_TRUE(file.WriteLine(""));
    // Traced: "cr" + CR + LF becomes "cr\r\r\n", "lf" stays, the trailing LF becomes "\r\n", and
    // the line's own ending adds another "\r\n".
    EXPECT_TRUE(file.WriteLine("cr\r\nlf\n"));  // a CR before the LF stays, as in a text file
    // The report appears whole on Close, not line by line.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(file.Close());
  }
  EXPECT_EQ(ReadFileBytes(path), "Feature,Total\r\ntwo\r\nlines,1\r\n\r\ncr\r\r\nlf\r\n\r\n");
}

TEST(CsvReportFileTest, AnEarlierReportStaysUntilCloseReplacesItWhole) {
  TempDir dir;
  std::string path = dir / "report.csv";
  ASSERT_TRUE(WriteFileBytes(path, "an older and much longer report\r\n"));
  CsvReportFile file(path);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_TRUE(file.WriteLine("new"));
  EXPECT_EQ(ReadFileBytes(path), "an older and much longer report\r\n");
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadFileBytes(path), "new\r\n");
  EXPECT_EQ(FileNamesIn(dir.path()), std::vector<std::string>{"report.csv"});
  // The report must be a fresh file with default permissions, not one that inherits the mode of
  // the file it replaces.
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The process umask can only be read by setting it, so it is set to 0 and restored at once.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);  // what a newly created report gets
}

TEST(CsvReportFileTest, AReportLeftWithoutCloseKeepsTheEarlierOne) {
  TempDir dir;
  std::string path = dir / "report.csv";
  ASSERT_TRUE(WriteFileBytes(path, "earlier\r\n"));
  {
    CsvReportFile file(path);
    ASSERT_TRUE(file.IsOpen());
    // The result is ignored; the object is destroyed without Close, and that must leave the
    // earlier report and no temporary file behind.
    file.WriteLine("unfinished");
  }
  EXPECT_EQ(ReadFileBytes(path), "earlier\r\n");
  EXPECT_EQ(FileNamesIn(dir.path()), std::vector<std::string>{"report.csv"});
}

TEST(CsvReportFileTest, NothingIsWrittenAfterTheFirstFailureAndTheEarlierReportStays) {
  TempDir dir;
  std::string path = dir / "full.csv";
  ASSERT_TRUE(WriteFileBytes(path, "earlier\r\n"));
  std::string err;
  {
    // Both helpers live only in this block. The standard-error capture and NoRoomForFiles end
    // before the file contents are checked.
    StderrThroughPipe capture;
    NoRoomForFiles noRoom;
    CsvReportFile file(path);
    ASSERT_TRUE(file.IsOpen());
    // 200 KB: more than the stream's buffer holds, so that writing fails before Close.
    bool written = true;
    // Stops at the first false, so later calls can be shown to keep failing rather than resume.
    for (int i = 0; i < 20000 && written; ++i) written = file.WriteLine("line of a report");
    EXPECT_FALSE(written);
    EXPECT_FALSE(file.WriteLine("second"));
    EXPECT_FALSE(file.Close());
    err = capture.Take();
  }
  // One message for the file, not one per line.
  EXPECT_EQ(err, "VtlDataQuery: cannot write report " + path + ": File too large\n");
  EXPECT_EQ(ReadFileBytes(path), "earlier\r\n");
  EXPECT_EQ(FileNamesIn(dir.path()), std::vector<std::string>{"full.csv"});
}

TEST(CsvReportFileTest, APlantedLinkIsReplacedAndWhatItPointsToIsKept) {
  TempDir dir;
  std::string target = dir / "precious.txt";
  std::string path = dir / "report.csv";
  ASSERT_TRUE(WriteFileBytes(target, "precious\n"));
  // Plants a symbolic link at the report path that points to another file.
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  CsvReportFile file(path);
  ASSERT_TRUE(file.IsOpen());
  file.WriteLine("report");
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadFileBytes(target), "precious\n");
  // symlink_status does not follow links, so this proves the path itself became a regular file.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
  EXPECT_EQ(ReadFileBytes(path), "report\r\n");
}

// Names planted where the next temporary files would go are passed over, never written through.
TEST(CsvReportFileTest, TakenTemporaryNamesArePassedOver) {
  TempDir dir;
  std::string target = dir / "precious.txt";
  ASSERT_TRUE(WriteFileBytes(target, "precious\n"));
  // The name of an open report's temporary file tells the next numbers of the process.
  std::string prefix = std::string(kTemporaryReportPrefix) + std::to_string(getpid()) + "-";
  unsigned long taken = 0;
  {
    // While the probe is open, its temporary file is in the folder; after the loop, taken holds
    // the number after the prefix.
    CsvReportFile probe(dir / "probe.csv");
    ASSERT_TRUE(probe.IsOpen());
    for (const std::string& name : FileNamesIn(dir.path())) {
      if (name.starts_with(prefix)) taken = std::stoul(name.substr(prefix.size()));
    }
  }
  std::vector<std::string> planted;
  // Plants links at the next ten numbers this process would use, all pointing to the file that
  // must stay unchanged.
  for (unsigned long next = taken + 1; next <= taken + 10; ++next) {
    planted.push_back(dir / (prefix + std::to_string(next)));
    ASSERT_EQ(symlink(target.c_str(), planted.back().c_str()), 0);
  }
  std::string path = dir / "report.csv";
  CsvReportFile file(path);
  ASSERT_TRUE(file.IsOpen());
  file.WriteLine("report");
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadFileBytes(target), "precious\n");
  EXPECT_EQ(ReadFileBytes(path), "report\r\n");
  // Each plant must remain a link, neither written through nor replaced.
  for (const std::string& name : planted) EXPECT_TRUE(std::filesystem::is_symlink(name)) << name;
}

TEST(ReportFolderTurnTest, LeftoverTemporaryFilesAreRemovedAndNothingElse) {
  TempDir dir;
  // A name in the temporary form with a made-up process and counter; it must be removed.
  std::string leftover = std::string(kTemporaryReportPrefix) + "123-4";
  ASSERT_TRUE(WriteFileBytes(dir / leftover, "cut"));
  // A link whose name merely starts like a leftover is also expected to go, but keep.csv, which it
  // points to, must stay.
  ASSERT_EQ(symlink((dir / "keep.csv").c_str(), (dir / (leftover + "5")).c_str()), 0);
  ASSERT_TRUE(WriteFileBytes(dir / "keep.csv", "report\r\n"));
  // A name the cleanup is expected to leave alone, as the final listing shows.
  ASSERT_TRUE(WriteFileBytes(dir / "vtl-tmp-1-1", "not ours"));
  // A plain folder with the prefix is kept, unlike the workbook-parts folder below.
  std::filesystem::create_directory(dir / (std::string(kTemporaryReportPrefix) + "folder"));
  // The parts of a workbook that a killed run left go, and what is in them.
  const std::string parts = std::string(kTemporaryReportPrefix) + "123-workbook0";
  std::filesystem::create_directory(dir / parts);
  ASSERT_TRUE(WriteFileBytes(dir / (parts + "/workbook.xlsx"), "cut"));
  ASSERT_EQ(symlink((dir / "keep.csv").c_str(), (dir / (parts + "/link")).c_str()), 0);
  {
    // Taking the turn does the cleanup; the listing after the block shows what it removed.
    ReportFolderTurn turn(dir.path());
    EXPECT_TRUE(turn.IsHeld());
  }
  EXPECT_EQ(FileNamesIn(dir.path()),
            (std::vector<std::string>{std::string(kTemporaryReportPrefix) + "folder",
                                      "keep.csv", "vtl-tmp-1-1"}));
  EXPECT_EQ(ReadFileBytes(dir / "keep.csv"), "report\r\n");
}

TEST(ReportFolderTurnTest, ASecondLockOfTheFolderWaitsForTheFirst) {
  TempDir dir;
  // Kept on the heap so that reset() can release the first lock midway through the test.
  auto first = std::make_unique<platform::FolderLock>(platform::LockFolder(dir.path(), nullptr));
  ASSERT_TRUE(first->IsHeld());
  std::atomic<int> waits {0};
  std::atomic<bool> held {false};
  std::thread second([&] {
    // The callback counts each time LockFolder has to wait; exactly one wait is expected.
    platform::FolderLock lock = platform::LockFolder(dir.path(), [&] { ++waits; });
    held = lock.IsHeld();
  });
  // Polls for up to 500 × 10 ms, about 5 s, until the second thread reports that it is waiting.
  for (int i = 0; i < 500 && waits == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(waits, 1);
  // A further 100 ms shows that the second lock still has not been granted while the first is
  // held.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(held);  // still waiting
  first.reset();
  second.join();
  EXPECT_TRUE(held);
  EXPECT_EQ(waits, 1);
}

// SIGTERM while a report is being written: the temporary file goes, the earlier report stays,
// and the process ends by the signal.
TEST(ReportFolderTurnTest, AnInterruptRemovesTheUnfinishedReport) {
  TempDir dir;
  std::string path = dir / "report.csv";
  ASSERT_TRUE(WriteFileBytes(path, "earlier\r\n"));
  // Flushes stdio buffers before fork so that the child and the parent do not both write the same
  // pending output.
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::InstallInterruptCleanup();
    CsvReportFile file(path);
    file.WriteLine("unfinished");
    raise(SIGTERM);
    // Reached only if SIGTERM did not end the child; the parent would then see a normal exit and
    // fail the check.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child must have died from SIGTERM itself, so the cleanup has to pass the signal on after
  // removing the file.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(ReadFileBytes(path), "earlier\r\n");
  EXPECT_EQ(FileNamesIn(dir.path()), std::vector<std::string>{"report.csv"});
}

class ReportWriterTest : public testing::TestWithParam<NamedWriter> {};

TEST_P(ReportWriterTest, NothingToWriteGivesFalseWithoutTouchingAFileOrPrinting) {
  TempDir dir;
  std::string path = dir / "older.csv";
  ASSERT_TRUE(WriteFileBytes(path, "older report\r\n"));
  testing::internal::CaptureStderr();
  // An empty record list and an empty path each give false, with no message and no file touched.
  EXPECT_FALSE(GetParam().write(path, {}));
  EXPECT_FALSE(GetParam().write("", kOneRecord));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ReadFileBytes(path), "older report\r\n");
  // Exactly one entry means no temporary file or new report was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_P(ReportWriterTest, AFileThatCannotBeOpenedIsReportedOnStandardError) {
  TempDir dir;
  std::string path = dir / "missing folder/report.csv";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GetParam().write(path, kOneRecord));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "VtlDataQuery: cannot write report " + path + ": No such file or directory\n");
  // The writer must not create the missing folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing folder"));
}

TEST_P(ReportWriterTest, AFileThatCannotBeWrittenIsReportedOnStandardError) {
  TempDir dir;
  std::string path = dir / "full.csv";
  ASSERT_TRUE(WriteFileBytes(path, "earlier\r\n"));
  std::string err;
  {
    StderrThroughPipe capture;
    NoRoomForFiles noRoom;
    EXPECT_FALSE(GetParam().write(path, kOneRecord));
    err = capture.Take();
  }
  EXPECT_EQ(err, "VtlDataQuery: cannot write report " + path + ": File too large\n");
  EXPECT_EQ(ReadFileBytes(path), "earlier\r\n");
  EXPECT_EQ(FileNamesIn(dir.path()), std::vector<std::string>{"full.csv"});
}

TEST_P(ReportWriterTest, AnOlderReportIsReplacedWhole) {
  TempDir dir;
  std::string path = dir / "report.csv";
  std::string fresh = dir / "fresh.csv";
  // The older report is over 1000 bytes, so any leftover tail would show as 'x' after the new,
  // shorter content.
  ASSERT_TRUE(WriteFileBytes(path, std::string(1000, 'x') + "\r\n"));
  EXPECT_TRUE(GetParam().write(path, kOneRecord));
  EXPECT_TRUE(GetParam().write(fresh, kOneRecord));
  EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(fresh));
  EXPECT_EQ(ReadFileBytes(path).find('x'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(AllWriters, ReportWriterTest, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<NamedWriter>& info) {
                           std::string name = info.param.name;
                           // gtest accepts only letters, digits and underscores in parameter
                           // names, so spaces become underscores.
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
