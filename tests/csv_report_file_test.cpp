// The file handling every report writer shares: line ends, failures and the guards.
#include "reports/csv_report_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "reports/report_writers.h"
#include "tests/support/temp_dir.h"

namespace {

using Writer = bool (*)(std::string, const UsageRecordList&);
struct NamedWriter {
  const char* name;
  Writer write;
};
const NamedWriter kWriters[] = {
    {"teacher count", WriteTeacherCountReport},
    {"feature ranking", WriteFeatureRankingReport},
    {"top teachers", WriteTopTeachersReport},
    {"top schools", WriteTopSchoolsReport},
    {"bottom schools", WriteBottomSchoolsReport},
};

const UsageRecordList kOneRecord = {{"jdoe", "PC7", "Oak Hill", "Chat", "2020-03-02 10:00:00"}};

TEST(CsvReportFileTest, EveryLineEndsInCrLfAndLineFeedsInsideAreStoredAsCrLf) {
  TempDir dir;
  std::string path = dir / "report.csv";
  {
    CsvReportFile file(path);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.WriteLine("Feature,Total"));
    EXPECT_TRUE(file.WriteLine("two\nlines,1"));
    EXPECT_TRUE(file.WriteLine(""));
    EXPECT_TRUE(file.WriteLine("cr\r\nlf\n"));  // a CR before the LF stays, as in a text file
    // Each line reaches the file at once, before the file is closed.
    EXPECT_EQ(ReadFileBytes(path), "Feature,Total\r\ntwo\r\nlines,1\r\n\r\ncr\r\r\nlf\r\n\r\n");
    EXPECT_TRUE(file.Close());
  }
  EXPECT_EQ(ReadFileBytes(path), "Feature,Total\r\ntwo\r\nlines,1\r\n\r\ncr\r\r\nlf\r\n\r\n");
}

TEST(CsvReportFileTest, AnExistingFileIsTruncated) {
  TempDir dir;
  std::string path = dir / "report.csv";
  ASSERT_TRUE(WriteFileBytes(path, "an older and much longer report\r\n"));
  {
    CsvReportFile file(path);
    file.WriteLine("new");
  }  // closed by the destructor
  EXPECT_EQ(ReadFileBytes(path), "new\r\n");
}

TEST(CsvReportFileTest, NothingIsWrittenAfterTheFirstFailure) {
  TempDir dir;
  std::string path = dir / "full.csv";
  ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
  testing::internal::CaptureStderr();
  CsvReportFile file(path);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_FALSE(file.WriteLine("first"));
  EXPECT_FALSE(file.WriteLine("second"));
  EXPECT_FALSE(file.Close());
  // One message for the file, not one per line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "VtlDataQuery: cannot write report " + path + ": No space left on device\n");
}

class ReportWriterTest : public testing::TestWithParam<NamedWriter> {};

TEST_P(ReportWriterTest, NothingToWriteGivesFalseWithoutTouchingAFileOrPrinting) {
  TempDir dir;
  std::string path = dir / "older.csv";
  ASSERT_TRUE(WriteFileBytes(path, "older report\r\n"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GetParam().write(path, {}));
  EXPECT_FALSE(GetParam().write("", kOneRecord));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ReadFileBytes(path), "older report\r\n");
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
  EXPECT_FALSE(std::filesystem::exists(dir / "missing folder"));
}

TEST_P(ReportWriterTest, AFileThatCannotBeWrittenIsReportedOnStandardError) {
  TempDir dir;
  std::string path = dir / "full.csv";
  ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GetParam().write(path, kOneRecord));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "VtlDataQuery: cannot write report " + path + ": No space left on device\n");
}

TEST_P(ReportWriterTest, AnOlderReportIsReplacedWhole) {
  TempDir dir;
  std::string path = dir / "report.csv";
  std::string fresh = dir / "fresh.csv";
  ASSERT_TRUE(WriteFileBytes(path, std::string(1000, 'x') + "\r\n"));
  EXPECT_TRUE(GetParam().write(path, kOneRecord));
  EXPECT_TRUE(GetParam().write(fresh, kOneRecord));
  EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(fresh));
  EXPECT_EQ(ReadFileBytes(path).find('x'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(AllWriters, ReportWriterTest, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<NamedWriter>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
