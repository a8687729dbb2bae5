// The summary pages built from records, read back with an XML parser.
#include "reports/summary_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unordered_map>

#include "common/year_week_finder.h"
#include "reports/markup_text.h"
#include "tests/support/page_checks.h"
#include "tests/support/period_moments.h"
#include "tests/support/temp_dir.h"

namespace {

using Texts = std::vector<std::string>;
const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

// The figures of the weeks of a list's records.
WeekFiguresSource WeekFiguresOfList(const UsageRecordList& records) {
  std::unordered_map<std::int64_t, std::vector<const UsageRecord*>> byWeek;
  YearWeekFinder finder;
  for (const UsageRecord& record : records) {
    int year = 0, week = 0;
    finder.Find(record.time, year, week);
    byWeek[static_cast<std::int64_t>(year) * 100 + week].push_back(&record);
  }
  auto figures = std::make_shared<std::unordered_map<std::int64_t, WeekFigures>>();
  for (const auto& [yearWeek, weekRecords] : byWeek) {
    (*figures)[yearWeek] = FiguresOfWeek(TallyRecords(weekRecords));
  }
  return [figures](int year, int week) {
    auto found = figures->find(static_cast<std::int64_t>(year) * 100 + week);
    return found == figures->end() ? WeekFigures() : found->second;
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
  SummaryRun run {BeginOf("2020-03-02 00:00:00"), EndOf("2020-03-06 00:00:00"), "Oak & <Elm>",
                  "/nowhere"};
  std::string bytes = MakePeriodSummaryPage(run, TallyRecords(records));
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

// The school of a top teacher is the spelling most of its uses have, as in the report: 4 uses
// at "Oak Hill" under two spellings of the login, 3 at "Oak Hill " under a third.
TEST(SummaryPageTest, TopTeachersAreShownAtTheSchoolMostOfTheirUsesSpell) {
  const UsageRecordList records = {Use("jdoe", "Oak Hill ", "Chat", 3),
                                   Use(" jdoe", "Oak Hill", "Chat", 2),
                                   Use("jdoe ", "Oak Hill", "Chat", 2)};
  SummaryRun run {BeginOf("2020-03-02 00:00:00"), EndOf("2020-03-06 00:00:00"), "", "/nowhere"};
  ParsedPage page(MakePeriodSummaryPage(run, TallyRecords(records)));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page.Texts("//h:table[@id='top-teachers']/h:tbody/h:tr/h:td[3]"),
            Texts {"Oak Hill"});
  EXPECT_EQ(page.Texts("//h:table[@id='top-teachers']/h:tbody/h:tr/h:td[4]"), Texts {"7"});
}

TEST(SummaryPageTest, PeriodPageWithoutSchoolAndWithLongNames) {
  const std::string longName(10000, 'x');
  const UsageRecordList records = {Use("ann", longName.c_str(), longName.c_str(), 1234567)};
  SummaryRun run {BeginOf("2020-03-02 00:00:00"), EndOf("2020-03-06 00:00:00"), "", "/nowhere"};
  ParsedPage page(MakePeriodSummaryPage(run, TallyRecords(records)));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page.Texts("//h:p[@id='school']"), Texts {"All schools"});
  // The whole name in the bar's title, a short label beside the bar.
  EXPECT_EQ(page.Texts("//s:svg[contains(@class,'features')]/s:g/s:title"),
            Texts {longName + ": 1,234,567"});
  // 32 lower-case letters and the ellipsis fill the chart's name column, 22 ems.
  EXPECT_EQ(page.Texts("//s:svg[contains(@class,'features')]/s:g/s:text[@class='name']"),
            Texts {std::string(32, 'x') + "\xE2\x80\xA6"});
  // The school in the table of teachers: 40 ems, the whole name in its tooltip.
  EXPECT_EQ(page.Texts("//h:table[@id='top-teachers']/h:tbody/h:tr/h:td[3]"),
            Texts {std::string(60, 'x') + "\xE2\x80\xA6"});
  EXPECT_EQ(page.Texts("//h:table[@id='top-teachers']/h:tbody/h:tr/h:td[3]/h:bdi/@title"),
            Texts {longName});
  EXPECT_TRUE(
      page.Texts("//h:table[@id='top-teachers']/h:tbody/h:tr/h:td[2]/h:bdi/@title").empty());
}

std::string Repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST(SummaryPageTest, EveryNameOnThePageKeepsItsStartAndFitsWithTheWholeNameInItsTooltip) {
  const std::string capitals = "WASHINGTON MEMORIAL MIDDLE SCHOOL (WMMS)";
  const std::string wide = Repeated("\xE4\xB8\xAD", 40);  // 40 times U+4E2D
  const std::string hugeSchool = "Oak Hill " + Repeated("Academy ", 12500);  // 100 kB
  const std::string hugeLogin = Repeated("L", 100000);
  const std::string overriding = "ann\xE2\x80\xAE";  // ends in a right-to-left override
  const std::string controls = "Quiz\x7F\xC2\x85\xC2\x9F";
  const UsageRecordList records = {
      Use("ann", capitals.c_str(), wide.c_str(), 9),
      Use(overriding.c_str(), hugeSchool.c_str(), capitals.c_str(), 8),
      Use(hugeLogin.c_str(), wide.c_str(), controls.c_str(), 7),
      Use("bob", hugeSchool.c_str(), hugeSchool.c_str(), 6),
  };
  SummaryRun run {BeginOf("2020-03-02 00:00:00"), EndOf("2020-03-06 00:00:00"), capitals,
                  "/nowhere"};
  std::string bytes = MakePeriodSummaryPage(run, TallyRecords(records));
  ParsedPage page(bytes);
  ASSERT_TRUE(page.ok()) << page.error();
  ExpectNamesFitAndKeepTheirStart(page);

  // Every place a name stands: 4 features, 3 schools twice, the school under the heading, and
  // each teacher's login, machine and school.
  std::vector<ShownName> names = ShownNames(page);
  EXPECT_EQ(names.size(), 4 + 3 * 2 + 1 + 4 * 3u);
  auto shownOf = [&](const std::string& whole) {
    Texts shown;
    for (const ShownName& name : names) {
      if (name.whole == whole) shown.push_back(name.shown);
    }
    return shown;
  };
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::string r = "\xEF\xBF\xBD";
  // The chart's column takes 22 ems, 21 wide characters and the ellipsis; the page's room
  // of 40 ems the whole name.
  EXPECT_EQ(shownOf(wide), (Texts {Repeated("\xE4\xB8\xAD", 21) + ellipsis,
                                   Repeated("\xE4\xB8\xAD", 21) + ellipsis,
                                   Repeated("\xE4\xB8\xAD", 21) + ellipsis, wide}));
  EXPECT_EQ(shownOf(capitals), (Texts {"WASHINGTON MEMORIAL MIDDLE" + ellipsis,
                                       "WASHINGTON MEMORIAL MIDDLE" + ellipsis,
                                       "WASHINGTON MEMORIAL MIDDLE" + ellipsis, capitals,
                                       capitals}));
  for (const std::string& shown : shownOf(hugeSchool)) {
    EXPECT_TRUE(shown.starts_with("Oak Hill Academy")) << shown;
  }
  EXPECT_EQ(shownOf("Quiz" + r + r + r), Texts {"Quiz" + r + r + r});
  EXPECT_EQ(shownOf(Repeated("L", 100000)), Texts {Repeated("L", 22) + ellipsis});
  EXPECT_EQ(page.Texts("//h:p[@id='school']/h:bdi"), Texts {capitals});

  // The login with the override isolated from its machine, the override shown as U+FFFD.
  EXPECT_EQ(page.Texts("//h:table[@id='top-teachers']/h:tbody/h:tr[h:td[4]='8']/h:td[2]/h:bdi"),
            (Texts {"ann" + r, "PC"}));
  EXPECT_EQ(page.Texts("//h:table[@id='top-teachers']/h:tbody/h:tr/h:td[2]"),
            (Texts {"ann/PC", "ann" + r + "/PC", Repeated("L", 22) + ellipsis + "/PC", "bob/PC"}));
  for (const char* control : {"\x7F", "\xC2\x85", "\xC2\x9F", "\xE2\x80\xAE"}) {
    EXPECT_EQ(bytes.find(control), std::string::npos) << control;
  }
  // The whole long names stand in their tooltips only: the school's in the two school charts
  // and two rows of the table, the feature's in its chart, the login's in its row.
  std::size_t withoutTooltips = bytes.size() - 5 * hugeSchool.size() - hugeLogin.size();
  EXPECT_LT(withoutTooltips, 30000u);
}

// 2018 began on a Monday: no week 0, and 2018-12-31 alone in week 53. 2019 began on a Tuesday.
// The run begins on a Wednesday and ends on a Tuesday at noon: it cuts its first and last week.
const PeriodWeeks kWeeks(BeginOf("2018-12-26 00:00:00"), EndOf("2019-01-15 12:00:00"));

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
  SummaryRun run {BeginOf("2018-12-26 00:00:00"), EndOf("2019-01-15 12:00:00"), "", "/nowhere"};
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

// The weeks of a run from 2019-09-01 to the 31st of August of lastYear.
PeriodWeeks WeeksUntil(int lastYear) {
  return PeriodWeeks(BeginOf("2019-09-01 00:00:00"),
                     EndOf(std::to_string(lastYear) + "-08-31 23:59:59"));
}

TEST(SummaryPageTest, WeeklyPageStaysSmallForAnyNumberOfWeeks) {
  SetTimeZone("UTC");
  // Uses in week 36 of 2019 and in week 20 of the run's last year only; the longest run is one
  // whose end has a year typed with a zero too many (2019-09-01 to 20200-08-31).
  struct Case {
    int lastYear;
    std::size_t weeks;
    const char* listed;  // the weeks the table lists, when it cannot list all
  } cases[] = {
      {2020, 55, ""},
      {2021, 108, ""},
      {2022, 161, "week 35 of 2019 to week 35 of 2022"},
      {2119, 5306, "week 36 of 2019 (the first week with records) to week 36 of 2022"},
      {20200, 964276, "week 36 of 2019 (the first week with records) to week 36 of 2022"},
  };
  for (const Case& c : cases) {
    const int lastYear = c.lastYear;
    std::vector<WeekSummary> weeks =
        SummarizeWeeks(WeeksUntil(lastYear), [&](int year, int week) {
          if (year == 2019 && week == 36) return WeekFigures {5, 10};
          if (year == lastYear && week == 20) return WeekFigures {1, 3};
          return WeekFigures {};
        });
    ASSERT_EQ(weeks.size(), c.weeks) << lastYear;
    SummaryRun run {BeginOf("2019-09-01 00:00:00"),
                    EndOf(std::to_string(lastYear) + "-08-31 23:59:59"), "", "/nowhere"};
    std::string bytes = MakeWeeklySummaryPage(run, weeks, 6);
    EXPECT_LT(bytes.size(), 120000u) << lastYear;
    ParsedPage page(bytes);
    ASSERT_TRUE(page.ok()) << page.error();
    // The figures count every week.
    EXPECT_EQ(page.Texts("//h:td[@id='weeks']"), Texts {GroupedNumber(weeks.size())}) << lastYear;
    EXPECT_EQ(page.Texts("//h:td[@id='weeks-with-records']"), Texts {"2"}) << lastYear;
    EXPECT_EQ(page.Texts("//h:td[@id='uses']"), Texts {"13"}) << lastYear;
    std::size_t columns = page.Texts("//s:svg/s:g[@class='column']/s:title").size();
    Texts rows = page.Texts("//h:table[@id='weeks']/h:tbody/h:tr/h:td[2]");
    Texts note = page.Texts("//h:p[@id='weeks-shown']");
    if (weeks.size() <= 160) {
      EXPECT_EQ(columns, 2 * weeks.size()) << lastYear;
      EXPECT_EQ(rows.size(), weeks.size()) << lastYear;
      EXPECT_TRUE(note.empty()) << lastYear;
      continue;
    }
    EXPECT_LE(columns, 2 * 160u) << lastYear;
    // The table lists 160 weeks, from the first with records where it can, and says where
    // every week is.
    ASSERT_EQ(rows.size(), 160u) << lastYear;
    ASSERT_EQ(note.size(), 1u) << lastYear;
    EXPECT_EQ(note[0], "The table lists 160 of the run's " + GroupedNumber(weeks.size()) +
                           " weeks: " + c.listed +
                           ". Every week is in the CSV table beside this page, Teachers and "
                           "Uses by Week(from 2019-09-01 to " +
                           std::to_string(lastYear) + "-08-31).csv.")
        << lastYear;
    // Every use is in the uses chart, a column a year or for several years.
    std::uint64_t uses = 0;
    for (const std::string& title :
         page.Texts("(//s:svg)[2]/s:g[@class='column']/s:title")) {
      uses += std::stoull(title.substr(title.rfind(' ') + 1));
    }
    EXPECT_EQ(uses, 13u) << lastYear;
  }
}

// The year 1 is "0001" in the table of weeks and in the note on the weeks it lists, as in the
// file names (they read "1").
TEST(SummaryPageTest, YearsBeforeOneThousandKeepTheirFourDigits) {
  SetTimeZone("UTC");
  const PeriodWeeks period(BeginOf("0001-01-01 00:00:00"), EndOf("0004-12-31 23:59:59"));
  std::vector<WeekSummary> weeks = SummarizeWeeks(period, [](int year, int week) {
    return year == 1 && week == 9 ? WeekFigures {1, 1} : WeekFigures {};
  });
  ASSERT_GT(weeks.size(), 160u);
  SummaryRun run {BeginOf("0001-01-01 00:00:00"), EndOf("0004-12-31 23:59:59"), "", "/nowhere"};
  ParsedPage page(MakeWeeklySummaryPage(run, weeks, 1));
  ASSERT_TRUE(page.ok()) << page.error();
  Texts years = page.Texts("//h:table[@id='weeks']/h:tbody/h:tr/h:td[1]");
  ASSERT_EQ(years.size(), 160u);
  EXPECT_EQ(years.front(), "0001");
  EXPECT_EQ(years.back(), "0004");
  for (const std::string& year : years) EXPECT_EQ(year.size(), 4u) << year;
  Texts note = page.Texts("//h:p[@id='weeks-shown']");
  ASSERT_EQ(note.size(), 1u);
  EXPECT_NE(note[0].find(": week 9 of 0001 (the first week with records) to week "),
            std::string::npos)
      << note[0];
  EXPECT_NE(note[0].find(" of 0004. "), std::string::npos) << note[0];
}

TEST(SummaryPageTest, NothingIsWrittenForARunWithoutRecords) {
  TempDir folder;
  SummaryRun run {BeginOf("2020-03-02 00:00:00"), EndOf("2020-03-06 00:00:00"), "",
                  folder.path()};
  const UsageRecordList none;
  EXPECT_TRUE(WritePeriodSummary(run, TallyRecords(none)));
  EXPECT_TRUE(WriteWeeklySummary(
      run, SummarizeWeeks(PeriodWeeks(run.begin, run.end), WeekFiguresOfList(none)), 0));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
