// The summary pages built from records, read back with an XML parser.
#include "reports/summary_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unordered_map>

#include "common/year_week_finder.h"
#include "tests/support/page_checks.h"
#include "tests/support/temp_dir.h"

namespace {

using Texts = std::vector<std::string>;
const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

// The figures of the weeks of a list's records (views into the list, which must outlive the
// source).
WeekFiguresSource WeekFiguresOfList(const UsageRecordList& records) {
  auto byWeek = std::make_shared<std::unordered_map<std::int64_t, CountedUsageList>>();
  YearWeekFinder finder;
  for (const UsageRecord& record : records) {
    int year = 0, week = 0;
    finder.Find(record.time, year, week);
    (*byWeek)[static_cast<std::int64_t>(year) * 100 + week].push_back(CountedUsage::Of(record));
  }
  return [byWeek](int year, int week) {
    auto found = byWeek->find(static_cast<std::int64_t>(year) * 100 + week);
    return found == byWeek->end() ? WeekFigures() : FiguresOfWeek(RecordView(found->second));
  };
}

UsageRecord Use(const char* login, const char* school, const char* feature, std::uint64_t uses,
                const char* time = "2020-03-02 10:00:00") {
  UsageRecord record;
  record.teacherLoginName = login;
  record.teacherMachineName = "PC";
  record.schoolName = school;
  record.featureName = feature;
  record.time = time;
  record.uses = uses;
  return record;
}

TEST(SummaryPageTest, PeriodPageHoldsEveryFeatureAndEscapesHostileNames) {
  const UsageRecordList records = {
      Use("ann", "Oak <Hill> & Sons", "<script>alert(1)</script>", 5),
      Use("  ann \r\n", "Oak <Hill> & Sons", "Chat & \"Talk\"", 3),  // the same teacher
      Use("bob", "\xC3(bad", "F\xFE\xFF\x80'q'", 2),
      Use("<i>cy</i>", "\xC3(bad", "Chat & \"Talk\"", 1),
  };
  SummaryRun run {"2020-03-02 00:00:00", "2020-03-06 00:00:00", "Oak & <Elm>", "/nowhere"};
  std::string bytes = MakePeriodSummaryPage(run, RecordView(records));
  ParsedPage page(bytes);
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(bytes.find("<script>"), std::string::npos);
  EXPECT_EQ(bytes.find("<i>"), std::string::npos);

  EXPECT_EQ(page.Texts("/h:html/h:head/h:title"),
            Texts {"Vantrel use from 2020-03-02 to 2020-03-06, Oak & <Elm>"});
  EXPECT_EQ(page.Texts("//h:p[@id='school']"), Texts {"School: Oak & <Elm>"});
  EXPECT_EQ(page.Texts("//h:td[@id='teachers']"), Texts {"3"});
  EXPECT_EQ(page.Texts("//h:td[@id='uses']"), Texts {"11"});
  EXPECT_EQ(page.Texts("//h:td[@id='features']"), Texts {"3"});
  EXPECT_EQ(page.Texts("//h:td[@id='schools']"), Texts {"2"});
  EXPECT_EQ(page.Texts("//s:svg[contains(@class,'features')]/s:g/s:title"),
            (Texts {"<script>alert(1)</script>: 5", "Chat & \"Talk\": 4",
                    "F" + kR + kR + kR + "'q': 2"}));
  EXPECT_EQ(page.Texts("//s:svg[contains(@class,'top')]/s:g/s:title"),
            (Texts {"Oak <Hill> & Sons: 8", kR + "(bad: 3"}));
  EXPECT_EQ(page.Texts("//s:svg[contains(@class,'bottom')]/s:g/s:title"),
            (Texts {kR + "(bad: 3", "Oak <Hill> & Sons: 8"}));
  EXPECT_EQ(page.Texts("//h:table[@id='top-teachers']/h:tbody/h:tr/h:td[2]"),
            (Texts {"ann/PC", "bob/PC", "<i>cy</i>/PC"}));
  EXPECT_EQ(page.Texts("//h:table[@id='top-teachers']/h:tbody/h:tr/h:td[4]"),
            (Texts {"8", "2", "1"}));
}

TEST(SummaryPageTest, PeriodPageWithoutSchoolAndWithLongNames) {
  const std::string longName(10000, 'x');
  const UsageRecordList records = {Use("ann", longName.c_str(), longName.c_str(), 1234567)};
  SummaryRun run {"2020-03-02 00:00:00", "2020-03-06 00:00:00", "", "/nowhere"};
  ParsedPage page(MakePeriodSummaryPage(run, RecordView(records)));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page.Texts("//h:p[@id='school']"), Texts {"All schools"});
  // The whole name in the bar's title, a short label beside the bar.
  EXPECT_EQ(page.Texts("//s:svg[contains(@class,'features')]/s:g/s:title"),
            Texts {longName + ": 1,234,567"});
  EXPECT_EQ(page.Texts("//s:svg[contains(@class,'features')]/s:g/s:text[@class='name']"),
            Texts {std::string(39, 'x') + "\xE2\x80\xA6"});
}

// 2018 began on a Monday: no week 0, and 2018-12-31 alone in week 53. 2019 began on a Tuesday.
// The run begins on a Wednesday and ends on a Tuesday at noon: it cuts its first and last week.
const PeriodWeeks kWeeks("2018-12-26 00:00:00", "2019-01-15 12:00:00");

const UsageRecordList kWeekRecords = {
    Use("ann", "North", "Chat", 2, "2018-12-26 10:00:00"),   // week 52 of 2018
    Use(" ann", "North", "Quiz", 1, "2018-12-30 10:00:00"),  // the same teacher
    Use("bob", "North", "Chat", 1, "2018-12-30 23:59:59"),
    Use("bob", "North", "Chat", 4, "2019-01-01 00:00:00"),   // week 0 of 2019
    Use("cy", "South", "Chat", 1, "2019-01-15 11:00:00"),    // week 2
};

TEST(SummaryPageTest, WeeksOfTheRunInOrderWithEmptyWeeksAsZero) {
  SetTimeZone("UTC");
  std::vector<WeekSummary> weeks = SummarizeWeeks(kWeeks, WeekFiguresOfList(kWeekRecords));
  struct Expected {
    int year, week;
    const char *firstDay, *lastDay;
    std::uint64_t teachers, uses;
    bool cut;
  } expected[] = {
      {2018, 52, "2018-12-26", "2018-12-30", 2, 4, true},
      {2018, 53, "2018-12-31", "2018-12-31", 0, 0, false},
      {2019, 0, "2019-01-01", "2019-01-06", 1, 4, false},
      {2019, 1, "2019-01-07", "2019-01-13", 0, 0, false},
      {2019, 2, "2019-01-14", "2019-01-15", 1, 1, true},
  };
  ASSERT_EQ(weeks.size(), std::size(expected));
  for (std::size_t i = 0; i < weeks.size(); ++i) {
    EXPECT_EQ(weeks[i].year, expected[i].year) << i;
    EXPECT_EQ(weeks[i].week, expected[i].week) << i;
    EXPECT_EQ(weeks[i].firstDay, expected[i].firstDay) << i;
    EXPECT_EQ(weeks[i].lastDay, expected[i].lastDay) << i;
    EXPECT_EQ(weeks[i].teachers, expected[i].teachers) << i;
    EXPECT_EQ(weeks[i].uses, expected[i].uses) << i;
    EXPECT_EQ(weeks[i].cut, expected[i].cut) << i;
  }
}

TEST(SummaryPageTest, WeeklyPageHasARowAndAColumnForEveryWeek) {
  SetTimeZone("UTC");
  const std::uint64_t teachersOfRun = 3;  // ann, bob, cy
  std::vector<WeekSummary> weeks = SummarizeWeeks(kWeeks, WeekFiguresOfList(kWeekRecords));
  SummaryRun run {"2018-12-26 00:00:00", "2019-01-15 12:00:00", "", "/nowhere"};
  ParsedPage page(MakeWeeklySummaryPage(run, weeks, teachersOfRun));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page.Texts("//h:td[@id='weeks']"), Texts {"5"});
  EXPECT_EQ(page.Texts("//h:td[@id='weeks-with-records']"), Texts {"3"});
  EXPECT_EQ(page.Texts("//h:td[@id='teachers']"), Texts {"3"});
  EXPECT_EQ(page.Texts("//h:table[@id='weeks']/h:tbody/h:tr/h:td[2]"),
            (Texts {"52", "53", "0", "1", "2"}));
  EXPECT_EQ(page.Texts("//h:table[@id='weeks']/h:tbody/h:tr/h:td[3]"),
            (Texts {"2018-12-26 to 2018-12-30 *", "2018-12-31", "2019-01-01 to 2019-01-06",
                    "2019-01-07 to 2019-01-13", "2019-01-14 to 2019-01-15 *"}));
  // The mark is explained beneath the table.
  Texts note = page.Texts("//h:p[@id='cut-weeks']");
  ASSERT_EQ(note.size(), 1u);
  EXPECT_EQ(note[0].rfind("* The period begins or ends within this week", 0), 0u) << note[0];
  EXPECT_EQ(page.Texts("//h:table[@id='weeks']/h:tbody/h:tr[@class='empty']/h:td[2]"),
            (Texts {"53", "1"}));
  EXPECT_EQ(page.Texts("//s:svg/s:g[@class='column']/s:title").size(), 10u);  // two charts
}

TEST(SummaryPageTest, NothingIsWrittenForARunWithoutRecords) {
  TempDir folder;
  SummaryRun run {"2020-03-02 00:00:00", "2020-03-06 00:00:00", "", folder.path()};
  const UsageRecordList none;
  EXPECT_TRUE(WritePeriodSummary(run, RecordView(none)));
  EXPECT_TRUE(WriteWeeklySummary(
      run, SummarizeWeeks(PeriodWeeks(run.begin, run.end), WeekFiguresOfList(none)), 0));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
