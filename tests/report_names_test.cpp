// The report file names, spelled out: every other test builds them from the tool's titles.
#include "reports/report_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/date_time_text.h"
#include "tests/support/report_files.h"

namespace {

TEST(ReportNamesTest, PeriodFilesNameTheDatesAndTheSchool) {
  EXPECT_EQ(PeriodReportFiles("2020-03-02 to 2020-03-06"),
            (std::vector<std::string>{
                "Bottom 50 Schools using Vantrel(from 2020-03-02 to 2020-03-06).csv",
                "Number of Teachers using Vantrel (from 2020-03-02 to 2020-03-06).csv",
                "Ranked list of all Features being used by Teachers(from 2020-03-02 to "
                "2020-03-06).csv",
                "Top 50 Schools using Vantrel(from 2020-03-02 to 2020-03-06).csv",
                "Top 50 Teachers using Vantrel(from 2020-03-02 to 2020-03-06).csv",
            }));
  EXPECT_EQ(PeriodReportFile(Report::kTeachers, "2020-03-02 to 2020-03-06", "North"),
            "Number of Teachers using Vantrel (from 2020-03-02 to 2020-03-06, North).csv");
  EXPECT_EQ(PeriodReportFile(Report::kTopSchools, "2020-03-02 to 2020-03-06", "North"),
            "Top 50 Schools using Vantrel(from 2020-03-02 to 2020-03-06, North).csv");
}

TEST(ReportNamesTest, WeeklyFilesNameTheWeekTheYearAndTheSchool) {
  EXPECT_EQ(WeeklyReportFiles("10,2020"),
            (std::vector<std::string>{
                "Bottom 50 Schools using Vantrel(Week10,2020).csv",
                "Number of Teachers using Vantrel(Week10,2020).csv",
                "Ranked list of all Features being used by Teachers(Week10,2020).csv",
                "Top 50 Schools using Vantrel(Week10,2020).csv",
                "Top 50 Teachers using Vantrel(Week10,2020).csv",
            }));
  EXPECT_EQ(WeeklyReportFile(Report::kTopTeachers, "4,2020", "North"),
            "Top 50 Teachers using Vantrel(Week4,2020, North).csv");
}

// Each report keeps its place in both title lists: the writers are chosen by that place.
TEST(ReportNamesTest, ReportsStandInTheOrderOfTheirTitles) {
  const char* const starts[] = {"Number of Teachers", "Ranked list of all Features",
                                "Top 50 Teachers", "Top 50 Schools", "Bottom 50 Schools"};
  for (Report report : kAllReports) {
    const std::string start = starts[static_cast<std::size_t>(report)];
    EXPECT_EQ(PeriodReportFile(report, "d").rfind(start, 0), 0u) << start;
    EXPECT_EQ(WeeklyReportFile(report, "w").rfind(start, 0), 0u) << start;
  }
}

TEST(ReportNamesTest, NameDigestIsFnv1aOf32Bits) {
  // The published test values of FNV-1a.
  EXPECT_EQ(NameDigest(""), "811c9dc5");
  EXPECT_EQ(NameDigest("a"), "e40c292c");
  EXPECT_EQ(NameDigest("foobar"), "bf9cf968");
}

std::string Repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The school in a file name: what Windows refuses becomes an underscore; a name too long is cut
// at a character's boundary; a name so changed ends in the digest of the whole name. The suffix
// may take 166 bytes (see EveryFileNameOfARunFitsTheSystemsLimit).
TEST(ReportNamesTest, SchoolSuffixHoldsWhatEverySystemTakesInAName) {
  const std::string euros = "x" + Repeated("\xE2\x82\xAC", 100);  // "x€€€...", 301 bytes
  const std::string faces = Repeated("\xF0\x9F\x98\x80", 80);    // U+1F600, 320 bytes
  const std::string invalid = Repeated("\xFF", 200);
  const std::string euroAtCut = std::string(154, 'a') + "\xE2\x82\xAC" + std::string(20, 'b');
  const std::string tooLong = std::string(165, 'a');
  struct Case {
    std::string school;
    std::string suffix;
  } cases[] = {
      {"", ""},
      {"North", ", North"},
      // A character no name holds becomes "_", and the name then ends in the digest of the
      // whole school, which "K-8_Middle" as given does not.
      {"K-8_Middle", ", K-8_Middle"},
      {"K-8/Middle", ", K-8_Middle~" + NameDigest("K-8/Middle")},
      {"K-8\\Middle", ", K-8_Middle~" + NameDigest("K-8\\Middle")},
      {"a:b*c?\"<>|", ", a_b_c_____~" + NameDigest("a:b*c?\"<>|")},
      {"\x1b[1mBold\a", ", _[1mBold_~" + NameDigest("\x1b[1mBold\a")},
      {"Tab\tLF\nCR\rDEL\x7F\x01\x1f",
       ", Tab_LF_CR_DEL___~" + NameDigest("Tab\tLF\nCR\rDEL\x7F\x01\x1f")},
      // Letters beyond ASCII, and bytes that are not UTF-8, stay as they are.
      {"Gr\xC3\xBC\xC3\x9F""e \xC3\x89""cole", ", Gr\xC3\xBC\xC3\x9F""e \xC3\x89""cole"},
      {"\xC3\x28\xA0 \xFF\xE2\x82", ", \xC3\x28\xA0 \xFF\xE2\x82"},
      // As long as fits: whole.
      {std::string(164, 'a'), ", " + std::string(164, 'a')},
      // Whole but for a character replaced: cut to leave room for the digest.
      {std::string(162, 'a') + ":\x1b",
       ", " + std::string(155, 'a') + "~" + NameDigest(std::string(162, 'a') + ":\x1b")},
      {std::string(146, 'a') + ":", ", " + std::string(146, 'a') + "_~" +
                                        NameDigest(std::string(146, 'a') + ":")},
      // One byte more: cut, with the digest of the whole name.
      {tooLong, ", " + std::string(155, 'a') + "~" + NameDigest(tooLong)},
      {std::string(164, 'a') + "/", ", " + std::string(155, 'a') + "~" +
                                         NameDigest(std::string(164, 'a') + "/")},
      // Cut between characters, never inside one.
      {euros, ", x" + Repeated("\xE2\x82\xAC", 51) + "~" + NameDigest(euros)},
      {faces, ", " + Repeated("\xF0\x9F\x98\x80", 38) + "~" + NameDigest(faces)},
      {euroAtCut, ", " + std::string(154, 'a') + "~" + NameDigest(euroAtCut)},
      {invalid, ", " + Repeated("\xFF", 155) + "~" + NameDigest(invalid)},
  };
  for (const Case& c : cases) {
    std::string suffix = SchoolSuffix(c.school);
    EXPECT_EQ(suffix, c.suffix) << c.school.size() << " bytes: " << c.school.substr(0, 20);
    EXPECT_LE(suffix.size(), kLongestSchoolSuffix);
  }
}

// Schools that differ only where their names are changed (a character replaced, the name cut)
// write files of their own.
TEST(ReportNamesTest, SchoolsThatDifferAnywhereGetFilesOfTheirOwn) {
  const std::string base(300, 's');
  std::vector<std::string> schools = {base, base + "t", base.substr(0, 299) + "t",
                                      "t" + base.substr(1), base + ":", base + "*",
                                      "a:b", "a_b", "a*b", "A/B", "A:B", "A\\B", "A_B"};
  std::vector<std::string> suffixes;
  for (const std::string& school : schools) suffixes.push_back(SchoolSuffix(school));
  std::sort(suffixes.begin(), suffixes.end());
  EXPECT_EQ(std::adjacent_find(suffixes.begin(), suffixes.end()), suffixes.end());
}

// The form a school takes where another's file differs from its names only in letter case: the
// digest always, where the name is whole too, within the same limit.
TEST(ReportNamesTest, TheDigestFormEndsEverySchoolInItsDigest) {
  EXPECT_EQ(SchoolSuffixWithDigest(""), "");
  EXPECT_EQ(SchoolSuffixWithDigest("PINE RIDGE"), ", PINE RIDGE~" + NameDigest("PINE RIDGE"));
  EXPECT_EQ(SchoolSuffixWithDigest("a:b"), SchoolSuffix("a:b"));
  const std::string longest(164, 'a');
  EXPECT_EQ(SchoolSuffixWithDigest(longest), ", " + std::string(155, 'a') + "~" +
                                                 NameDigest(longest));
  EXPECT_EQ(SchoolSuffixWithDigest(std::string(300, 'a')), SchoolSuffix(std::string(300, 'a')));
}

// Every file name a run writes, with the dates or the week of the last year the tool reads and
// a school that needs cutting, fits 255 bytes; the longest takes all of them.
TEST(ReportNamesTest, EveryFileNameOfARunFitsTheSystemsLimit) {
  const std::string school(10000, 'S');
  std::vector<std::string> names;
  for (Report report : kAllReports) {
    names.push_back(PeriodReportFile(report, kLongestDatesText, school));
    names.push_back(WeeklyReportFile(report, kLongestWeekText, school));
  }
  for (const char* title : {kPeriodSummaryTitle, kWeeklySummaryTitle}) {
    names.push_back(title + std::string(kLongestDatesText) + SchoolSuffix(school) +
                    kSummaryPageEnding);
  }
  names.push_back(kWeeklyTableTitle + std::string(kLongestDatesText) + SchoolSuffix(school) +
                  kReportFileEnding);
  std::size_t longest = 0;
  for (const std::string& name : names) {
    EXPECT_LE(name.size(), 255u) << name;
    longest = std::max(longest, name.size());
  }
  EXPECT_EQ(longest, 255u);
  EXPECT_EQ(kLongestSchoolSuffix, 166u);
}

// The longest dates and week are those the tool writes for the last moment it reads.
TEST(ReportNamesTest, LongestDatesAndWeekAreThoseOfTheLastYear) {
  const std::string last = "294276-12-31 23:59:59";
  EXPECT_EQ(GetDateText(last) + " to " + GetDateText(last), kLongestDatesText);
  // Week 53 is the last number a week may have.
  EXPECT_EQ("53," + GetYearText(last), kLongestWeekText);
}

}  // namespace
