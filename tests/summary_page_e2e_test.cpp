// The summary page and the table of weeks beside the reports, from the command line to the
// files, read with an XML parser and rendered by headless Chromium.
#include <algorithm>
#include <filesystem>

#include "reports/report_names.h"
#include "tests/support/page_checks.h"
#include "tests/support/tool_with_database.h"

namespace {

using Texts = std::vector<std::string>;

const std::string kPeriodPage = "Summary of Vantrel use(from 2020-03-02 to 2020-03-06).html";

class SummaryPageTest : public ToolWithDatabase {
 protected:
  ParsedPage ReadPage(const std::string& name) const { return ParsedPage(ReadReport(name)); }

  // Renders a page of the Report folder and checks that the picture shows text and bars.
  void ExpectRendered(const std::string& name, std::size_t barPixels = 2000) {
    std::string png = folder / "page.png";
    std::string messages;
    ASSERT_TRUE(RenderPage(reportFolder() + "/" + name, png, messages)) << messages;
    PixelCounts pixels = CountPixels(png);
    ASSERT_EQ(pixels.all, 1000u * 1600u) << "not a picture of the window: " << png;
    EXPECT_GT(pixels.notWhite, pixels.all / 100) << name;
    EXPECT_GT(pixels.barColoured, barPixels) << name;
  }
};

TEST_F(SummaryPageTest, PeriodPageHoldsEveryFeatureWithItsUsesAndRenders) {
  Insert({
      {"ann", "PC1", "North & <South>", "<script>alert(1)</script>", "2020-03-02 09:00:00"},
      {"ann", "PC1", "North & <South>", "<script>alert(1)</script>", "2020-03-02 10:00:00"},
      {" ann ", "PC1", "North & <South>", "Chat \"quoted\"", "2020-03-03 10:00:00"},
      {"bob", "PC2", "North & <South>", "Chat \"quoted\"", "2020-03-03 11:00:00"},
      {"bob", "PC2", "Caf\xC3\xA9's", "Quiz", "2020-03-04 11:00:00"},
      {"bob", "PC2", "Caf\xC3\xA9's", "Quiz", "2020-03-05 11:00:00"},
      {"bob", "PC2", "Caf\xC3\xA9's", "Quiz", "2020-03-06 00:00:00"},
      {"cy", "PC3", "Caf\xC3\xA9's", "Late", "2020-03-07 00:00:00"},  // after the end's day
  });
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> files = ReportFiles();
  ASSERT_EQ(files.size(), 6u);
  EXPECT_EQ(files[3], kPeriodPage);

  std::string bytes = ReadReport(kPeriodPage);
  EXPECT_EQ(bytes.find("<script>"), std::string::npos);
  EXPECT_EQ(bytes.substr(0, 17), "<!DOCTYPE html>\r\n");
  ParsedPage page(bytes);
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page.Texts("//h:td[@id='teachers']"), Texts {"3"});  // ann at two schools, bob
  EXPECT_EQ(page.Texts("//h:td[@id='uses']"), Texts {"7"});
  EXPECT_EQ(page.Texts("//s:svg[contains(@class,'features')]/s:g/s:title"),
            (Texts {"Quiz: 3", "<script>alert(1)</script>: 2", "Chat \"quoted\": 2"}));
  EXPECT_EQ(page.Texts("//s:svg[contains(@class,'top')]/s:g/s:title"),
            (Texts {"North & <South>: 4", "Caf\xC3\xA9's: 3"}));
  EXPECT_EQ(page.Texts("//h:table[@id='top-teachers']/h:tbody/h:tr/h:td[2]"),
            (Texts {"ann/PC1", "bob/PC2", "bob/PC2"}));
  EXPECT_EQ(page.Texts("//h:table[@id='top-teachers']/h:tbody/h:tr/h:td[3]"),
            (Texts {"North & <South>", "Caf\xC3\xA9's", "North & <South>"}));
  // The reports beside it are as they always were.
  EXPECT_EQ(ReadReport("Ranked list of all Features being used by Teachers(from 2020-03-02 to "
                       "2020-03-06).csv"),
            "Feature,Total\r\nQuiz,3\r\n<script>alert(1)</script>,2\r\nChat \"quoted\",2\r\n");
  ExpectRendered(kPeriodPage);
}

TEST_F(SummaryPageTest, WeeklyPageAndTableHoldEveryWeekOfTheRunAndRender) {
  Insert({
      {"ann", "PC1", "North", "Chat", "2018-12-24 09:00:00"},  // week 52 of 2018
      {"ann", "PC1", "North", "Quiz", "2018-12-28 09:00:00"},
      {"bob", "PC2", "North", "Chat", "2018-12-30 23:59:59"},
      {"ann", "PC1", "North", "Chat", "2018-12-31 09:00:00"},  // Monday, alone in week 53
      // week 0 of 2019 (Tuesday the 1st to Sunday the 6th) without a record
      {"cy", "PC3", "South", "Chat", "2019-01-07 00:00:00"},   // week 1
      {"dan", "PC4", "South", "Chat", "2019-01-14 10:00:00"},  // week 2
      {"dan", "PC4", "South", "Chat", "2019-01-15 10:00:00"},
  });
  ToolRun run = Run({"-b", "2018-12-24", "-e", "2019-01-15 23:59:59", "-w"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // The run ends on a Tuesday.
  EXPECT_EQ(run.err,
            "VtlDataQuery: week 2 of 2019 is cut by the period: only 2019-01-14 to 2019-01-15 "
            "counted\n");
  const std::string page = "Summary of Vantrel use by Week(from 2018-12-24 to 2019-01-15).html";
  const std::string table = "Teachers and Uses by Week(from 2018-12-24 to 2019-01-15).csv";
  std::vector<std::string> files = ReportFiles();
  EXPECT_EQ(files.size(), 4 * 5 + 2u);
  EXPECT_EQ(std::count(files.begin(), files.end(), page), 1);

  EXPECT_EQ(ReadReport(table),
            "Year,Week,Teachers,Uses,First Day,Last Day\r\n"
            "2018,52,2,3,2018-12-24,2018-12-30\r\n2018,53,1,1,2018-12-31,2018-12-31\r\n"
            "2019,0,0,0,2019-01-01,2019-01-06\r\n2019,1,1,1,2019-01-07,2019-01-13\r\n"
            "2019,2,1,2,2019-01-14,2019-01-15\r\n");
  ParsedPage parsed = ReadPage(page);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.Texts("//h:td[@id='teachers']"), Texts {"4"});
  EXPECT_EQ(parsed.Texts("//h:td[@id='uses']"), Texts {"7"});
  EXPECT_EQ(parsed.Texts("//h:table[@id='weeks']/h:tbody/h:tr/h:td[2]"),
            (Texts {"52", "53", "0", "1", "2"}));
  EXPECT_EQ(parsed.Texts("//h:table[@id='weeks']/h:tbody/h:tr/h:td[4]"),
            (Texts {"2", "1", "0", "1", "1"}));
  EXPECT_EQ(parsed.Texts("//h:table[@id='weeks']/h:tbody/h:tr/h:td[5]"),
            (Texts {"3", "1", "0", "1", "2"}));
  EXPECT_EQ(parsed.Texts("//s:svg/s:g[@class='column']/s:title"),
            (Texts {"Week 52, 2018, teachers: 2", "Week 53, 2018, teachers: 1",
                    "Week 0, 2019, teachers: 0", "Week 1, 2019, teachers: 1",
                    "Week 2, 2019, teachers: 1", "Week 52, 2018, uses: 3",
                    "Week 53, 2018, uses: 1", "Week 0, 2019, uses: 0", "Week 1, 2019, uses: 1",
                    "Week 2, 2019, uses: 2"}));
  // No link, script or picture that would reach outside the page.
  EXPECT_TRUE(parsed.Texts("//@href | //@src | //h:script | //h:link | //h:img").empty());
  ExpectRendered(page);
}

TEST_F(SummaryPageTest, WeeklyPageOfARunOfACenturyIsSmallAndRenders) {
  Insert({
      {"ann", "PC1", "North", "Chat", "2019-09-02 09:00:00"},  // week 35 of 2019
      {"bob", "PC2", "North", "Chat", "2019-09-10 09:00:00"},  // week 36
      {"bob", "PC2", "North", "Quiz", "2019-09-11 09:00:00"},
  });
  // A year typed with a digit wrong: a century of weeks. (Beyond a century the run writes no
  // page and says so.)
  ToolRun run = Run({"-w", "-b", "2019-09-01", "-e", "2119-08-31"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::string name = "Summary of Vantrel use by Week(from 2019-09-01 to 2119-08-31).html";
  std::string bytes = ReadReport(name);
  EXPECT_LT(bytes.size(), 120000u);
  ParsedPage page(bytes);
  ASSERT_TRUE(page.ok()) << page.error();
  Texts weekCount = page.Texts("//h:td[@id='weeks']");
  ASSERT_EQ(weekCount.size(), 1u);
  EXPECT_EQ(weekCount[0].size(), 5u) << weekCount[0];  // "5,2xx": some 52 weeks a year
  EXPECT_EQ(weekCount[0].substr(0, 2), "5,");
  EXPECT_EQ(page.Texts("//h:td[@id='uses']"), Texts {"3"});
  EXPECT_LE(page.Texts("//s:g[@class='column']").size(), 2 * 160u);
  Texts weeks = page.Texts("//h:table[@id='weeks']/h:tbody/h:tr/h:td[2]");
  ASSERT_EQ(weeks.size(), 160u);
  EXPECT_EQ(weeks[0], "35");
  EXPECT_EQ(page.Texts("//h:p[@id='weeks-shown']").size(), 1u);
  // The first year's column in each chart holds all uses.
  Texts drawn = page.Texts("//s:g[@class='column'][s:rect]/s:title");
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].substr(0, 4), "2019") << drawn[0];
  EXPECT_NE(drawn[1].find("uses: 3"), std::string::npos) << drawn[1];
  ExpectRendered(name, 300);
}

std::string Repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST_F(SummaryPageTest, NamesKeepTheirStartOnTheRenderedPageWhateverTheirLengthAndLetters) {
  const std::string capitals = "WASHINGTON MEMORIAL MIDDLE SCHOOL (WMMS)";
  const std::string wide = Repeated("\xE4\xB8\xAD", 40);  // 40 times U+4E2D
  const std::string hugeSchool = "Oak Hill " + Repeated("Academy ", 12500);  // 100 kB
  const std::string overriding = "ann\xE2\x80\xAE";  // ends in a right-to-left override
  Insert({
      {overriding.c_str(), "PC1", capitals.c_str(), "Quiz\x7F\xC2\x85", "2020-03-02 09:00:00"},
      {overriding.c_str(), "PC1", capitals.c_str(), "Quiz\x7F\xC2\x85", "2020-03-02 10:00:00"},
      {"bob", "PC2", wide.c_str(), wide.c_str(), "2020-03-03 09:00:00"},
      {"cy", "PC3", hugeSchool.c_str(), capitals.c_str(), "2020-03-04 09:00:00"},
  });
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  std::string bytes = ReadReport(kPeriodPage);
  ParsedPage page(bytes);
  ASSERT_TRUE(page.ok()) << page.error();
  ExpectNamesFitAndKeepTheirStart(page);
  for (const char* control : {"\x7F", "\xC2\x85", "\xE2\x80\xAE"}) {
    EXPECT_EQ(bytes.find(control), std::string::npos) << control;
  }
  // Every name that is shown starts as the name does.
  std::vector<ShownName> names = ShownNames(page);
  EXPECT_EQ(names.size(), 3 + 3 * 2 + 3 * 3u);  // features, schools twice, teachers
  const std::string r = "\xEF\xBF\xBD";
  for (const ShownName& name : names) {
    bool known = false;
    for (const std::string& start :
         {std::string("WASHINGTON MEMORIAL"), std::string("\xE4\xB8\xAD\xE4\xB8\xAD"),
          std::string("Oak Hill Academy"), "Quiz" + r + r, "ann" + r, std::string("bob"),
          std::string("cy"), std::string("PC")}) {
      known = known || name.shown.starts_with(start);
    }
    EXPECT_TRUE(known) << name.shown;
  }

  // As Chromium draws it: each chart name within its column, its first character drawn.
  std::string messages;
  PageLayout layout;
  ASSERT_TRUE(LayOutPage(reportFolder() + "/" + kPeriodPage, layout, messages)) << messages;
  ASSERT_EQ(layout.chartNames.size(), 3 + 3 * 2u);
  std::string png = folder / "names.png";
  ASSERT_TRUE(RenderPage(reportFolder() + "/" + kPeriodPage, png, messages)) << messages;
  for (std::size_t i = 0; i < layout.chartNames.size(); ++i) {
    const LaidOutName& name = layout.chartNames[i];
    EXPECT_GE(name.text.left, name.columnLeft - 0.5) << i;
    EXPECT_LE(name.text.right, name.columnRight + 0.5) << i;
    EXPECT_GE(name.firstCharacter.left, name.columnLeft - 0.5) << i;
    if (name.firstCharacter.bottom < 1600) {
      EXPECT_GT(CountDarkPixels(png, name.firstCharacter), 0u) << i;
    }
  }
  // The machine after the override reads left to right, after the slash, on one line:
  // "ann?/PC1".
  ASSERT_FALSE(layout.teacherCells.empty());
  const std::vector<ScreenPoint>& cell = layout.teacherCells[0];
  ASSERT_EQ(cell.size(), 8u);
  for (std::size_t i = 1; i < cell.size(); ++i) {
    EXPECT_DOUBLE_EQ(cell[i].top, cell[0].top) << i;
    if (i >= 4) {
      EXPECT_GT(cell[i].left, cell[i - 1].left) << i;
    }
  }
  // The 100 kB school takes a line or two of the table, not pages.
  EXPECT_LT(layout.height, 3000) << "the page is " << layout.height << " pixels high";
}

// The page goes in with the reports or not at all: the reports wait for it.
TEST_F(SummaryPageTest, PageThatCannotBeWrittenIsReportedAndNoReportIsWritten) {
  Insert({{"ann", "PC1", "North", "Chat", "2020-03-02 09:00:00"}});
  std::filesystem::create_directories(reportFolder() + "/" + kPeriodPage);
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06"});
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.err, "VtlDataQuery: cannot write report " + reportFolder() + "/" + kPeriodPage +
                         ": Is a directory\nVtlDataQuery: no report in " + reportFolder() +
                         " was replaced or added\n");
  EXPECT_EQ(ReportFiles(), std::vector<std::string>{kPeriodPage});
}

// Names that are not UTF-8 live in a SQL_ASCII database, which keeps their bytes.
class SummaryPageOfBytesTest : public SummaryPageTest {
 protected:
  void SetUp() override {
    SummaryPageTest::SetUp();
    UseBytesDatabase();
  }
};

TEST_F(SummaryPageOfBytesTest, InvalidUtf8AndControlBytesAreShownAsReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  const std::string school = "\xC3\x28 Sch\xF0\x28\x8C\xBC\xFF\xFE\x80ool<&>";
  const std::string feature = "F\xFE\xFF\x80\"q\"\x01\x1B[31m";
  const std::string login = "l\xED\xA0\x80gin\tx";
  InsertBytes({
      {login.c_str(), "PC\xC0\xAF", school.c_str(), feature.c_str(), "2020-03-02 09:00:00"},
      {login.c_str(), "PC\xC0\xAF", school.c_str(), feature.c_str(), "2020-03-03 09:00:00"},
  });
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06", "-s", school});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // In the file name, and only there, "<" and ">" become "_", and the name ends in the digest.
  const std::string name = "Summary of Vantrel use(from 2020-03-02 to 2020-03-06, " +
                           school.substr(0, school.size() - 3) + "_&_~" + NameDigest(school) +
                           ").html";
  ParsedPage page = ReadPage(name);
  ASSERT_TRUE(page.ok()) << page.error();
  const std::string shownSchool = r + "( Sch" + r + "(" + r + r + r + r + r + "ool<&>";
  EXPECT_EQ(page.Texts("//h:p[@id='school']"), Texts {"School: " + shownSchool});
  EXPECT_EQ(page.Texts("//s:svg[contains(@class,'features')]/s:g/s:title"),
            Texts {"F" + r + r + r + "\"q\"" + r + r + "[31m: 2"});
  EXPECT_EQ(page.Texts("//h:table[@id='top-teachers']/h:tbody/h:tr/h:td[2]"),
            Texts {"l" + r + r + r + "gin\tx/PC" + r + r});
  EXPECT_EQ(page.Texts("//s:svg[contains(@class,'top')]/s:g/s:title"),
            Texts {shownSchool + ": 2"});
}

}  // namespace
