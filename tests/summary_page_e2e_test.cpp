// The summary page and the table of weeks beside the reports, from the command line to the
// files, read with an XML parser and rendered by headless Chromium.
#include <algorithm>
#include <filesystem>

#include "tests/support/page_checks.h"
#include "tests/support/tool_with_database.h"

namespace {

using Texts = std::vector<std::string>;

const std::string kPeriodPage = "Summary of Vantrel use(from 2020-03-02 to 2020-03-06).html";

class SummaryPageTest : public ToolWithDatabase {
 protected:
  ParsedPage ReadPage(const std::string& name) const { return ParsedPage(ReadReport(name)); }

  // Renders a page of the Report folder and checks that the picture shows text and bars.
  void ExpectRendered(const std::string& name) {
    std::string png = folder / "page.png";
    std::string messages;
    ASSERT_TRUE(RenderPage(reportFolder() + "/" + name, png, messages)) << messages;
    PixelCounts pixels = CountPixels(png);
    ASSERT_EQ(pixels.all, 1000u * 1600u) << "not a picture of the window: " << png;
    EXPECT_GT(pixels.notWhite, pixels.all / 100) << name;
    EXPECT_GT(pixels.barColoured, 2000u) << name;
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

TEST_F(SummaryPageTest, PageThatCannotBeWrittenIsReportedAndTheReportsAreWritten) {
  Insert({{"ann", "PC1", "North", "Chat", "2020-03-02 09:00:00"}});
  std::filesystem::create_directories(reportFolder() + "/" + kPeriodPage);
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06"});
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.err, "VtlDataQuery: cannot write report " + reportFolder() + "/" + kPeriodPage +
                         ": Is a directory\n");
  EXPECT_EQ(ReportFiles().size(), 6u);
  EXPECT_EQ(ReadReport("Top 50 Schools using Vantrel(from 2020-03-02 to 2020-03-06).csv"),
            "school,features used\r\nNorth,1\r\n");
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
  const std::string name = "Summary of Vantrel use(from 2020-03-02 to 2020-03-06, " + school +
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
