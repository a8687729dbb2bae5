// School names that a file system or a terminal would take badly: longer than a file name may
// be, holding characters that Windows refuses in a file name, holding control characters. The
// reports hold every name as stored; the file names and the messages show it so that it fits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/report_files.h"
#include "tests/support/tool_with_database.h"

namespace {

// True when text is wholly valid UTF-8 (the names cut by the tool are cut between characters).
bool IsUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                                     : lead >= 0xE0 && lead <= 0xEF   ? 3
                                     : lead >= 0xF0 && lead <= 0xF4   ? 4
                                                                      : 0;
    if (length == 0 || at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return true;
}

// A school of 300 bytes, letters of two bytes among those of one, that ends in last.
std::string LongSchool(const std::string& last) {
  std::string school;
  while (school.size() < 296) school += "St\xC3\xA4" "dtische Gesamtschule ";
  school.resize(296);
  while (!IsUtf8(school)) school.pop_back();
  while (school.size() < 300 - last.size()) school += '-';
  return school + last;
}

// The runs' files: the period's five reports and its page, and in weekly mode the five
// reports of each of two weeks, the page and the table. A title, the dates or week, and the
// school part as the file names show it.
std::vector<std::string> FilesOfPeriod(const std::string& schoolPart) {
  std::vector<std::string> names;
  const std::string end = " to 2020-03-13, " + schoolPart + ")";
  for (const ReportKind& report : kReports) {
    names.push_back(std::string(report.periodTitle) + "2020-03-02" + end + ".csv");
  }
  names.push_back(std::string(kPeriodSummaryTitle) + "2020-03-02" + end + ".html");
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> FilesOfWeeks(const std::string& schoolPart) {
  std::vector<std::string> names;
  for (const char* week : {"9", "10"}) {
    for (const ReportKind& report : kReports) {
      names.push_back(std::string(report.weeklyTitle) + week + ",2020, " + schoolPart + ").csv");
    }
  }
  const std::string end = "2020-03-02 to 2020-03-15, " + schoolPart + ")";
  names.push_back(std::string(kWeeklySummaryTitle) + end + ".html");
  names.push_back(std::string(kWeeklyTableTitle) + end + ".csv");
  std::sort(names.begin(), names.end());
  return names;
}

class SchoolNamesTest : public ToolWithDatabase {
 protected:
  // Two uses of school, a week apart, and one at another school.
  void InsertUsesAt(const std::string& school) {
    Insert({{"ann", "PC1", school.c_str(), "Chat", "2020-03-02 09:00:00"},
            {"bob", "PC2", school.c_str(), "Quiz", "2020-03-10 09:00:00"},
            {"cy", "PC3", "South", "Chat", "2020-03-03 09:00:00"}});
  }
};

// Each run writes all of its files, exit 0; the names hold nothing that Windows refuses, fit
// 255 bytes, are cut between characters, and the reports hold the school's name whole.
TEST_F(SchoolNamesTest, EveryFileIsWrittenWhateverTheSchoolIsNamed) {
  struct Case {
    std::string school;
    std::string schoolPart;  // as the file names show it; empty: cut, with a digest
  } cases[] = {
      // A name changed so ends in the digest of the whole name.
      {"a:b*c?\"<>|", "a_b_c_____~" + NameDigest("a:b*c?\"<>|")},
      {"K-8/Mid\\dle", "K-8_Mid_dle~" + NameDigest("K-8/Mid\\dle")},
      {"\x1b[1mBold\x07 Tab\t", "_[1mBold_ Tab_~" + NameDigest("\x1b[1mBold\x07 Tab\t")},
      {LongSchool("1"), ""},
  };
  for (const Case& c : cases) InsertUsesAt(c.school);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.school.substr(0, 30));
    const std::string periodFolder = folder / "period", weeksFolder = folder / "weeks";
    std::filesystem::remove_all(periodFolder);
    std::filesystem::remove_all(weeksFolder);

    ToolRun period = Run({"-b", "2020-03-02", "-e", "2020-03-13", "-s", c.school, "-d",
                          periodFolder});
    EXPECT_EQ(period.exitStatus, 0) << period.err;
    EXPECT_EQ(period.err, "");
    // Whole weeks, Monday to Sunday, so that no week is cut.
    ToolRun weeks = Run({"-b", "2020-03-02", "-e", "2020-03-15", "-s", c.school, "-w", "-d",
                         weeksFolder});
    EXPECT_EQ(weeks.exitStatus, 0) << weeks.err;
    EXPECT_EQ(weeks.err, "");

    std::vector<std::string> periodFiles = FileNamesIn(periodFolder);
    std::vector<std::string> weekFiles = FileNamesIn(weeksFolder);
    std::string schoolPart = c.schoolPart;
    if (schoolPart.empty()) {
      // The part of the first file's name between ", " and ")": a beginning of the school and
      // "~" with eight hexadecimal digits.
      ASSERT_FALSE(periodFiles.empty());
      const std::string& first = periodFiles.front();
      std::size_t start = first.find(", ") + 2, end = first.rfind(')');
      schoolPart = first.substr(start, end - start);
      ASSERT_GT(schoolPart.size(), 9u);
      std::string kept = schoolPart.substr(0, schoolPart.size() - 9);
      EXPECT_EQ(c.school.rfind(kept, 0), 0u) << schoolPart;
      EXPECT_EQ(schoolPart[kept.size()], '~') << schoolPart;
      EXPECT_EQ(schoolPart.find_first_not_of("0123456789abcdef", kept.size() + 1),
                std::string::npos)
          << schoolPart;
    }
    EXPECT_EQ(periodFiles, FilesOfPeriod(schoolPart));
    EXPECT_EQ(weekFiles, FilesOfWeeks(schoolPart));
    for (const auto& names : {periodFiles, weekFiles}) {
      for (const std::string& name : names) {
        EXPECT_LE(name.size(), 255u) << name;
        EXPECT_TRUE(IsUtf8(name)) << name;
        for (char byte : name) {
          EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 &&
                      std::string("\"*/:<>?\\|\x7F").find(byte) == std::string::npos)
              << name;
        }
      }
    }
    const std::string topSchools =
        kReports[static_cast<std::size_t>(Report::kTopSchools)].periodTitle;
    for (const std::string& name : periodFiles) {
      if (name.rfind(topSchools, 0) != 0) continue;
      EXPECT_EQ(ReadFileBytes(periodFolder + "/" + name),
                "school,features used\r\n" + c.school + ",2\r\n");
    }
  }
}

// Two long names that differ only in their last byte write files of their own.
TEST_F(SchoolNamesTest, LongNamesThatDifferOnlyAtTheirEndKeepTheirOwnFiles) {
  const std::string first = LongSchool("1"), second = LongSchool("2");
  InsertUsesAt(first);
  InsertUsesAt(second);
  for (const std::string& school : {first, second}) {
    ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-13", "-s", school});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
  }
  std::vector<std::string> files = ReportFiles();
  ASSERT_EQ(files.size(), 12u);
  for (const std::string& school : {first, second}) {
    std::size_t holding = 0;
    for (const std::string& name : files) {
      if (name.rfind("Top 50 Schools", 0) == 0 &&
          ReadReport(name) == "school,features used\r\n" + school + ",2\r\n") {
        ++holding;
      }
    }
    EXPECT_EQ(holding, 1u) << school.back();
  }
}

// An exFAT file system in an image file, on a loop device, mounted through FUSE (exfat-fuse),
// which needs no kernel module: it holds names as given but takes two that differ only in
// letter case for one, as Windows, FAT sticks and most network shares do. Root only.
class CaseBlindFileSystem {
 public:
  CaseBlindFileSystem(const std::string& image, const std::string& folder) : folder_(folder) {
    std::filesystem::create_directories(folder);
    const std::string device = image + ".device";
    if (std::system(("truncate -s 64M '" + image + "' && mkfs.exfat '" + image +
                     "' >/dev/null 2>&1 && losetup -f --show '" + image + "' >'" + device + "'")
                        .c_str()) != 0) {
      return;
    }
    device_ = ReadFileBytes(device);
    while (!device_.empty() && device_.back() == '\n') device_.pop_back();
    mounted_ = !device_.empty() &&
               std::system(("mount.exfat-fuse '" + device_ + "' '" + folder + "' >/dev/null 2>&1")
                               .c_str()) == 0;
  }
  ~CaseBlindFileSystem() {
    if (mounted_) std::system(("fusermount -u '" + folder_ + "'").c_str());
    if (!device_.empty()) std::system(("losetup -d '" + device_ + "'").c_str());
  }
  CaseBlindFileSystem(const CaseBlindFileSystem&) = delete;
  CaseBlindFileSystem& operator=(const CaseBlindFileSystem&) = delete;

  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  std::string device_;
  bool mounted_ = false;
};

// Schools whose file names would coincide, because a character is replaced ("a:b", "a_b") or
// because a file system ignores letter case ("Pine Ridge", "PINE RIDGE"), each keep their own
// reports: on a file system that keeps case apart and on one that does not, in both modes, and
// when each runs again, its own files are replaced and none is added.
TEST_F(SchoolNamesTest, SchoolsWhoseFileNamesWouldCoincideKeepTheirOwnFiles) {
  const std::vector<std::vector<std::string>> groups = {
      {"a:b", "a_b"},
      {"A/B", "A:B", "A_B"},
      {"Pine Ridge", "PINE RIDGE", "pine ridge"},
      {"\xC3\x89""cole Nord", "\xC3\xA9""COLE NORD"}};  // École Nord, éCOLE NORD
  for (const auto& group : groups) {
    for (const std::string& school : group) InsertUsesAt(school);
  }
  TempDir imageFolder;
  std::optional<CaseBlindFileSystem> caseBlind;
  if (geteuid() == 0) {
    caseBlind.emplace(imageFolder / "exfat.img", folder / "exfat");
    EXPECT_TRUE(caseBlind->mounted())
        << "cannot mount an exFAT image on a loop device with exfat-fuse (install exfat-fuse and "
           "exfatprogs; it needs /dev/fuse and a loop device)";
  }
  struct Place {
    const char* what;
    std::string folder;
  } places[] = {{"a folder that keeps case apart", folder / "plain"},
                {"exFAT, which ignores case", folder / "exfat"}};
  for (const Place& place : places) {
    if (place.folder == folder / "exfat" && !(caseBlind && caseBlind->mounted())) continue;
    for (std::size_t at = 0; at < groups.size(); ++at) {
      const std::vector<std::string>& group = groups[at];
      SCOPED_TRACE(std::string(place.what) + ", " + group.front());
      const std::string periodFolder = place.folder + "/period " + std::to_string(at);
      const std::string weeksFolder = place.folder + "/weeks " + std::to_string(at);
      for (int round = 0; round < 2; ++round) {
        for (const std::string& school : group) {
          ToolRun period = Run({"-b", "2020-03-02", "-e", "2020-03-13", "-s", school, "-d",
                                periodFolder});
          EXPECT_EQ(period.exitStatus, 0) << period.err;
          ToolRun weeks = Run({"-b", "2020-03-02", "-e", "2020-03-15", "-s", school, "-w",
                               "-d", weeksFolder});
          EXPECT_EQ(weeks.exitStatus, 0) << weeks.err;
        }
      }
      // Six files of each school's period and twelve of its weeks; each of the two schools
      // reports holds the school it was written for.
      std::vector<std::string> periodFiles = FileNamesIn(periodFolder);
      std::vector<std::string> weekFiles = FileNamesIn(weeksFolder);
      EXPECT_EQ(periodFiles.size(), 6 * group.size());
      EXPECT_EQ(weekFiles.size(), 12 * group.size());
      for (const std::string& school : group) {
        std::size_t holding = 0;
        for (const std::string& name : periodFiles) {
          if (name.rfind("Top 50 Schools", 0) == 0 &&
              ReadFileBytes(periodFolder + "/" + name) ==
                  "school,features used\r\n" + school + ",2\r\n") {
            ++holding;
          }
        }
        for (const std::string& name : weekFiles) {
          if (name.rfind("Top 50 Schools using Vantrel(Week10", 0) == 0 &&
              ReadFileBytes(weeksFolder + "/" + name) ==
                  "school,features used\r\n" + school + ",1\r\n") {
            ++holding;
          }
        }
        EXPECT_EQ(holding, 2u) << school;
      }
    }
  }
  // The first school of letter case to write into a folder keeps its plain name; a later one
  // ends in its digest.
  const std::string plain = folder / "plain/period 2";
  EXPECT_TRUE(std::filesystem::exists(plain + "/Top 50 Schools using Vantrel(from 2020-03-02 "
                                              "to 2020-03-13, Pine Ridge).csv"));
  EXPECT_TRUE(std::filesystem::exists(plain + "/Top 50 Schools using Vantrel(from 2020-03-02 "
                                              "to 2020-03-13, PINE RIDGE~" +
                                      NameDigest("PINE RIDGE") + ").csv"));
}

// The longest names a run can write: the dates of the last year the server stores, a school
// of 300 bytes; every file is written and every name keeps within 255 bytes. (The names of the
// weekly mode are shorter: "Week53,294276" against "294276-12-20 to 294276-12-31".)
TEST_F(SchoolNamesTest, TheLongestNamesOfTheLastYearFit) {
  const std::string school = LongSchool("z");
  Insert({{"ann", "PC1", school.c_str(), "Chat", "294276-12-26 09:00:00"},
          {"bob", "PC2", school.c_str(), "Quiz", "294276-12-30 09:00:00"}});
  ToolRun run = Run({"-b", "294276-12-20", "-e", "294276-12-31 23:59:59", "-s", school});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> files = ReportFiles();
  EXPECT_EQ(files.size(), 6u);
  std::size_t longest = 0;
  for (const std::string& name : files) {
    EXPECT_LE(name.size(), 255u) << name;
    longest = std::max(longest, name.size());
  }
  // The ranked features, whose title is the longest, take all but the part of a character.
  EXPECT_GE(longest, 254u);
}

// The line of a school without uses shows control characters in the names it prints as \xHH,
// so that an escape sequence or a bell in a stored name cannot act on the terminal.
TEST_F(SchoolNamesTest, ControlCharactersInTheNamesOfASchoolWithoutUsesAreShownEscaped) {
  Insert({{"ann", "PC1", "\x1b[2J\x1b]0;North\x07", "Chat", "2020-03-02 09:00:00"},
          {"bob", "PC2", "\t\x1b[2J\x1b]0;NORTH\x07", "Chat", "2020-03-03 09:00:00"}});
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06", "-s", "\x1b[2J\x1b]0;north\x07"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::string said =
      " at the school \"\\x1b[2J\\x1b]0;north\\x07\"; no report was written (schools of a name "
      "that differs only in case or blanks at either end: \"\\x09\\x1b[2J\\x1b]0;NORTH\\x07\", "
      "\"\\x1b[2J\\x1b]0;North\\x07\")\n";
  EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
  // Nothing below a blank but the line end.
  for (std::size_t at = 0; at + 1 < run.err.size(); ++at) {
    EXPECT_GE(static_cast<unsigned char>(run.err[at]), 0x20) << at << ": " << run.err;
  }
  EXPECT_EQ(run.err.back(), '\n');
}

}  // namespace
