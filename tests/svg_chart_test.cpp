// The geometry of the summary page's charts, and the drawings as an XML reader sees them.
#include "reports/svg_chart.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

#include "reports/markup_text.h"
#include "tests/support/page_checks.h"

namespace {

// LayoutHorizontalBars is checked against a default HorizontalBarFrame. The space for bars is
// whatever width remains after the name and value columns. Each bar's width is its value's share
// of the largest value, which is 100 here. So 50 gets half the bar area, 25 a quarter and 0
// nothing. Bars start at the name column's right edge and step down by rowHeight without
// overlapping.
TEST(SvgChartTest, BarsGrowWithTheirValuesFromTheNameColumn) {
  HorizontalBarFrame frame;
  double barArea = frame.width - frame.nameWidth - frame.valueWidth;
  std::vector<ChartRect> bars = LayoutHorizontalBars({100, 50, 0, 25}, 100, frame);
  ASSERT_EQ(bars.size(), 4u);
  // Expected widths for the values 100, 50, 0 and 25 against the largest value, 100.
  const double widths[] = {barArea, barArea / 2, 0, barArea / 4};
  for (std::size_t i = 0; i < bars.size(); ++i) {
    EXPECT_DOUBLE_EQ(bars[i].x, frame.nameWidth) << i;
    EXPECT_DOUBLE_EQ(bars[i].width, widths[i]) << i;
    EXPECT_DOUBLE_EQ(bars[i].height, frame.barHeight) << i;
    if (i > 0) {
      EXPECT_DOUBLE_EQ(bars[i].y - bars[i - 1].y, frame.rowHeight) << i;
      // Each bar must end at or before the next one's top, so that rowHeight leaves a gap of at
      // least zero between bars.
      EXPECT_LE(bars[i - 1].y + bars[i - 1].height, bars[i].y) << i;
    }
  }
  EXPECT_GE(bars[0].y, 0);
  // The last of four bars must lie inside the height that HorizontalChartHeight gives for four
  // rows.
  EXPECT_LE(bars[3].y + bars[3].height, HorizontalChartHeight(4, frame));
  // The value after the longest bar still fits.
  EXPECT_LE(bars[0].x + bars[0].width + frame.valueWidth, frame.width);
}

// A largest value of 0 must still give bars of width 0. Values at the top of the 64-bit range must
// keep their proportions once scaled, so half of the maximum gets half the bar.
TEST(SvgChartTest, BarsOfNothingAndOfHugeValues) {
  for (const ChartRect& bar : LayoutHorizontalBars({0, 0}, 0)) EXPECT_EQ(bar.width, 0);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::vector<ChartRect> bars = LayoutHorizontalBars({kMax, kMax / 2}, kMax);
  EXPECT_DOUBLE_EQ(bars[0].width, 2 * bars[1].width);
}

// In these cases the step is 1, 2 or 5 times a power of ten. It is the smallest such step for
// which at most five steps reach the largest value, and top is that many steps. For 1551, a step
// of 200 would need 8 steps, so 500 is taken and 4 steps give 2000. For 0 there is still one step,
// top 1.
TEST(SvgChartTest, ValueAxisStepsAreRoundAndReachTheLargestValue) {
  struct Case {
    std::uint64_t max, step, top;
  } cases[] = {{0, 1, 1},    {1, 1, 1},      {5, 1, 5},         {6, 2, 6},
               {7, 2, 8},    {11, 5, 15},    {100, 20, 100},    {101, 50, 150},
               {1551, 500, 2000}, {200000, 50000, 200000}, {200001, 50000, 250000}};
  for (const Case& c : cases) {
    ValueAxis axis = MakeValueAxis(c.max);
    EXPECT_EQ(axis.step, c.step) << c.max;
    EXPECT_EQ(axis.top, c.top) << c.max;
  }
  // Near the 64-bit maximum, the top must still be at least the largest value and within five
  // steps.
  for (std::uint64_t max : {std::uint64_t {987654321}, std::numeric_limits<std::uint64_t>::max()}) {
    ValueAxis axis = MakeValueAxis(max);
    EXPECT_GE(axis.top, max);
    EXPECT_LE(axis.top / axis.step, 5u);
  }
}

// Three columns share the plot width between frame.left and frame.right in equal slots. With 10 as
// the top given in the second argument, 10 fills plotHeight and 5 half of it.
TEST(SvgChartTest, ColumnsStandOnTheBaseLineSideBySide) {
  ColumnFrame frame;
  std::vector<ChartRect> columns = LayoutColumns({0, 5, 10}, {5, 10}, frame);
  ASSERT_EQ(columns.size(), 3u);
  // The base line is the plot's bottom, where every column must end whatever its height.
  double base = frame.top + frame.plotHeight;
  double slot = (frame.width - frame.left - frame.right) / 3;
  const double heights[] = {0, frame.plotHeight / 2, frame.plotHeight};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    EXPECT_DOUBLE_EQ(columns[i].height, heights[i]) << i;
    EXPECT_DOUBLE_EQ(columns[i].y + columns[i].height, base) << i;
    // Each column must lie within its own slot, so neighbours never overlap.
    EXPECT_GE(columns[i].x, frame.left + static_cast<double>(i) * slot) << i;
    EXPECT_LE(columns[i].x + columns[i].width, frame.left + static_cast<double>(i + 1) * slot)
        << i;
  }
  EXPECT_DOUBLE_EQ(columns[2].y, frame.top);
}

// Five bars at two a drawing give three svg drawings under one caption. Names with markup
// characters read back as plain text, and the invalid byte 0xFF reads back as the replacement
// character.
TEST(SvgChartTest, BarChartSplitsIntoDrawingsScaledAlike) {
  std::vector<ChartBar> bars = {
      {"a<b", 100}, {"c&d", 80}, {"\"e\"", 60}, {"f\xFF", 40}, {"g", 20}};
  std::string drawn = DrawHorizontalBarChart(bars, "Caption <5>", "bars", 2);
  ParsedPage page(drawn);
  ASSERT_TRUE(page.ok()) << page.error() << "\n" << drawn;
  EXPECT_EQ(page.Texts("/figure/figcaption"), std::vector<std::string> {"Caption <5>"});
  // Five bars at two a drawing give ceil(5 / 2) = 3 drawings.
  EXPECT_EQ(page.Texts("//s:svg").size(), 3u);
  EXPECT_EQ(page.Texts("//s:g[@class='bar']/s:title"),
            (std::vector<std::string> {"a<b: 100", "c&d: 80", "\"e\": 60",
                                       "f\xEF\xBF\xBD: 40", "g: 20"}));
  EXPECT_EQ(page.Texts("//s:g[@class='bar']/s:text[@class='value']"),
            (std::vector<std::string> {"100", "80", "60", "40", "20"}));
  // The third drawing's only bar has a fifth of the first bar's length.
  std::vector<std::string> widths = page.Texts("//s:g[@class='bar']/s:rect/@width");
  ASSERT_EQ(widths.size(), 5u);
  // The fifth bar (20) sits alone in the third drawing, yet it is a fifth of the first bar (100).
  // So every drawing is scaled by the largest value of all the drawings, not by its own.
  EXPECT_DOUBLE_EQ(std::stod(widths[4]) * 5, std::stod(widths[0]));
}

// Every week gets a titled column, including the empty week 53, but a week of 0 gets no rect. Year
// labels appear once per year, and the week labels follow the weeks as given.
TEST(SvgChartTest, WeekChartHasAColumnForEveryWeekAndNoneForAnEmptyWeek) {
  std::vector<WeekColumn> weeks = {{2018, 52, 3}, {2018, 53, 0}, {2019, 0, 1}, {2019, 1, 7}};
  std::string drawn = DrawWeekColumnChart(weeks, "Teachers", "teachers");
  ParsedPage page(drawn);
  ASSERT_TRUE(page.ok()) << page.error() << "\n" << drawn;
  EXPECT_EQ(page.Texts("//s:g[@class='column']/s:title"),
            (std::vector<std::string> {"Week 52, 2018, teachers: 3", "Week 53, 2018, teachers: 0",
                                       "Week 0, 2019, teachers: 1", "Week 1, 2019, teachers: 7"}));
  // Four weeks, one of them 0, leave three columns that have a rect.
  EXPECT_EQ(page.Texts("//s:g[@class='column'][s:rect]/s:title").size(), 3u);
  EXPECT_EQ(page.Texts("//s:text[@class='year']"), (std::vector<std::string> {"2018", "2019"}));
  EXPECT_EQ(page.Texts("//s:text[@class='week']"),
            (std::vector<std::string> {"52", "53", "0", "1"}));
  // Ticks up to the axis top (8 for 7, in steps of 2).
  EXPECT_EQ(page.Texts("//s:text[@class='tick']"),
            (std::vector<std::string> {"0", "2", "4", "6", "8"}));
}

// Names must start at the left of the name column and fit its width. Those too wide are cut and
// end in an ellipsis, while the title keeps the whole name and its value.
TEST(SvgChartTest, NamesStartAtTheirColumnAndAreCutAtTheirEndToFitIt) {
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += "\xE4\xB8\xAD";  // U+4E2D
  const std::vector<ChartBar> bars = {
      {"WASHINGTON MEMORIAL MIDDLE SCHOOL (WMMS)", 9},
      {wide, 8},
      {std::string(100000, 'S'), 7},
      {"ann\xE2\x80\xAE", 6},
      {"Oak", 5},
  };
  // The same five bars at three a drawing, drawn twice under different classes, give two drawings
  // per chart. Each drawing has its own clip path.
  std::string drawn = DrawHorizontalBarChart(bars, "Schools", "bars top", 3) +
                      DrawHorizontalBarChart(bars, "Schools", "bars bottom", 3);
  // The two figures are wrapped in one element so that they parse as a single document.
  ParsedPage page("<div>" + drawn + "</div>");
  ASSERT_TRUE(page.ok()) << page.error();
  // The 100000-byte name may appear whole only in its two titles, once per chart, so the output
  // stays under twice its length plus a margin.
  EXPECT_LT(drawn.size(), 2 * 100000 + 8000u);  // the long name whole in its titles only

  HorizontalBarFrame frame;
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::vector<std::string> names = page.Texts("//s:text[@class='name']");
  const std::vector<std::string> titles = page.Texts("//s:text[@class='name']/../s:title");
  const std::vector<std::string> values =
      page.Texts("//s:text[@class='name']/../s:text[@class='value']");
  // Five bars in each of two charts give ten names.
  ASSERT_EQ(names.size(), 10u);
  ASSERT_EQ(titles.size(), names.size());
  ASSERT_EQ(values.size(), names.size());
  const std::string starts[] = {"WASHINGTON MEMORIAL", "\xE4\xB8\xAD\xE4\xB8\xAD", "SSSS",
                                "ann\xEF\xBF\xBD", "Oak"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A title is "name: value", so dropping the value and ": " leaves the whole name.
    const std::string whole = titles[i].substr(0, titles[i].size() - values[i].size() - 2);
    const std::string& shown = names[i];
    EXPECT_TRUE(shown.starts_with(starts[i % 5])) << shown;
    // The estimated width at the chart's font size must fit the name column less a gap on each
    // side.
    EXPECT_LE(EstimatedWidth(shown) * kChartFontSize, frame.nameWidth - 2 * frame.nameGap)
        << shown;
    if (shown.ends_with(ellipsis)) {
      EXPECT_TRUE(whole.starts_with(shown.substr(0, shown.size() - ellipsis.size()))) << shown;
    } else {
      EXPECT_EQ(shown, whole);
    }
  }
  EXPECT_EQ(names[0], "WASHINGTON MEMORIAL MIDDLE\xE2\x80\xA6");
  EXPECT_EQ(names[4], "Oak");
  // The fourth name's trailing bytes come back as the replacement character in the title too, not
  // only in the shown name.
  EXPECT_EQ(titles[3], "ann\xEF\xBF\xBD: 6");

  // Each name starts at the left of its column, clipped at the column's right edge; each
  // drawing has its own clip path.
  EXPECT_TRUE(page.Texts("//s:text[@class='name'][@text-anchor]").empty());
  // Names have no text-anchor and all start at x = nameGap, so they align left.
  for (const std::string& x : page.Texts("//s:text[@class='name']/@x")) {
    EXPECT_DOUBLE_EQ(std::stod(x), frame.nameGap);
  }
  std::vector<std::string> ids = page.Texts("//s:clipPath/@id");
  // Clip path ids join the class, with its space as a hyphen, to the drawing's index within its
  // chart.
  EXPECT_EQ(ids, (std::vector<std::string> {"names-bars-top-0", "names-bars-top-1",
                                            "names-bars-bottom-0", "names-bars-bottom-1"}));
  EXPECT_EQ(page.Texts("(//s:svg)[1]/s:g/s:text[@class='name']/@clip-path"),
            std::vector<std::string>(3, "url(#names-bars-top-0)"));
  // Each clip rect runs from the gap to the column's right edge: nameWidth - nameGap.
  for (const std::string& width : page.Texts("//s:clipPath/s:rect/@width")) {
    EXPECT_DOUBLE_EQ(std::stod(width), frame.nameWidth - frame.nameGap);
  }
}

// Weeks of whole years from firstYear, 53 a year, each of the value given.
std::vector<WeekColumn> WeeksOfYears(int firstYear, int years, std::uint64_t value = 1) {
  std::vector<WeekColumn> weeks;
  for (int year = firstYear; year < firstYear + years; ++year) {
    // Weeks are numbered 0 to 52 within each year.
    for (int week = 0; week < 53; ++week) weeks.push_back({year, week, value});
  }
  return weeks;
}

// GroupWeeks gives a column per week up to 160 weeks. Past that it groups whole years, one or
// several to a column. For 161 weeks the columns hold 23, 53, 53 and 32 weeks. For 161 years it
// puts two years to a column (81 columns), and for 10001 years 63 years to a column (159 columns).
// Only the first year is partial, weeks 30 to 52.
TEST(SvgChartTest, ManyWeeksAreGroupedIntoYearsOrSeveralYearsAColumn) {
  struct Case {
    std::size_t weeks;  // the last weeks of the first year from week 30, then whole years
    std::size_t columns;
    std::size_t weeksInFirst;
  } cases[] = {
      {1, 1, 1},
      {160, 160, 1},
      {161, 4, 23},  // a column a year: 23 weeks, then 53 each
      {23 + 53 * 159, 160, 23},
      {23 + 53 * 160, 81, 23 + 53},          // two years a column
      {23 + 53 * 10000, 159, 23 + 53 * 62},  // 63 years a column
  };
  for (const Case& c : cases) {
    std::vector<WeekColumn> weeks;
    for (std::size_t i = 0; i < c.weeks; ++i) {
      // The first 23 records fall in 2019, weeks 30 to 52. After them every 53 records make one
      // later year.
      std::size_t after = i < 23 ? 0 : (i - 23) / 53 + 1;
      weeks.push_back({2019 + static_cast<int>(after),
                       static_cast<int>(i < 23 ? 30 + i : (i - 23) % 53), 1});
    }
    std::vector<WeekSpan> spans = GroupWeeks(weeks);
    ASSERT_EQ(spans.size(), c.columns) << c.weeks;
    EXPECT_EQ(spans[0].first, 0u) << c.weeks;
    // The first column holds weeksInFirst weeks, or every week when fewer exist.
    EXPECT_EQ(spans[0].count, std::min(c.weeksInFirst, c.weeks)) << c.weeks;
    std::size_t next = 0;
    for (const WeekSpan& span : spans) {
      EXPECT_EQ(span.first, next) << c.weeks;
      EXPECT_GT(span.count, 0u) << c.weeks;
      // A column of several weeks holds whole years of the run.
      if (spans.size() < weeks.size() && span.first > 0) {
        EXPECT_NE(weeks[span.first - 1].year, weeks[span.first].year) << c.weeks;
      }
      next += span.count;
    }
    // The spans must cover every week, in order and without gaps.
    EXPECT_EQ(next, weeks.size()) << c.weeks;
  }
}

// Years before 1000 keep their four digits, as in the file names, whether a column is a week, a
// year or several years.
TEST(SvgChartTest, YearsBeforeOneThousandKeepTheirFourDigits) {
  // The first case has one week per column and the second 4 years, one per column. The third has
  // 400 years, three per column, so each title sums 3 × 53 = 159 uses. Titles and year labels pad
  // the year to four digits in every case.
  const struct {
    std::vector<WeekColumn> weeks;
    std::vector<std::string> firstTitles;
    std::vector<std::string> years;
  } cases[] = {
      {{{1, 52, 3}, {1, 53, 0}, {2, 1, 1}},
       {"Week 52, 0001, uses: 3", "Week 53, 0001, uses: 0", "Week 1, 0002, uses: 1"},
       {"0001", "0002"}},
      {WeeksOfYears(998, 4), {"0998, uses: 53", "0999, uses: 53"}, {"0998", "0999", "1000"}},
      {WeeksOfYears(1, 400), {"0001 to 0003, uses: 159", "0004 to 0006, uses: 159"}, {"0001"}},
  };
  for (const auto& c : cases) {
    ParsedPage page(DrawWeekColumnChart(c.weeks, "Uses", "uses"));
    ASSERT_TRUE(page.ok()) << page.error();
    std::vector<std::string> titles = page.Texts("//s:g[@class='column']/s:title");
    ASSERT_GE(titles.size(), c.firstTitles.size());
    // Only the leading titles and year labels are compared.
    titles.resize(c.firstTitles.size());
    EXPECT_EQ(titles, c.firstTitles);
    std::vector<std::string> years = page.Texts("//s:text[@class='year']");
    ASSERT_GE(years.size(), c.years.size());
    years.resize(c.years.size());
    EXPECT_EQ(years, c.years);
  }
}

// There are 18000 years of weeks, 954000 in all, mostly zero. The chart must stay under 60000
// bytes with between half of kMostWeekColumns and all of them. At 113 years a column there are 160
// columns, the last holding the remaining 33 years, 19986 to 20018.
TEST(SvgChartTest, ChartOfManyWeeksIsSmallAndItsColumnsAddUpTheWeeks) {
  std::vector<WeekColumn> weeks = WeeksOfYears(2019, 18000, 0);
  // A few weeks with uses, at the start and the end of the run.
  weeks[0].value = 5;
  weeks[1].value = 7;
  weeks[53].value = 11;
  weeks.back().value = 3;
  const std::uint64_t total =
      std::accumulate(weeks.begin(), weeks.end(), std::uint64_t {0},
                      [](std::uint64_t sum, const WeekColumn& week) { return sum + week.value; });
  for (WeekCombining combining : {WeekCombining::kSum, WeekCombining::kLargest}) {
    std::string drawn = DrawWeekColumnChart(weeks, "Uses", "uses", combining);
    EXPECT_LT(drawn.size(), 60000u);
    ParsedPage page(drawn);
    ASSERT_TRUE(page.ok()) << page.error();
    std::vector<std::string> titles = page.Texts("//s:g[@class='column']/s:title");
    EXPECT_LE(titles.size(), kMostWeekColumns);
    EXPECT_GT(titles.size(), kMostWeekColumns / 2);
    ASSERT_FALSE(titles.empty());
    if (combining == WeekCombining::kSum) {
      // 113 years a column: the first holds the 5, 7 and 11.
      EXPECT_EQ(titles.front(), "2019 to 2131, uses: 23");
      EXPECT_EQ(titles.back(), "19986 to 20018, uses: 3");
      std::uint64_t sum = 0;
      for (const std::string& title : titles) {
        // A title ends with its value after the last space. Summed over all columns, the values
        // must equal the total of all the weeks.
        sum += std::stoull(title.substr(title.rfind(' ') + 1));
      }
      EXPECT_EQ(sum, total);
      EXPECT_EQ(page.Texts("/figure/figcaption"),
                std::vector<std::string> {
                    "Uses, 113 years a column (the sum of the weeks of each)"});
    } else {
      // With kLargest the first column shows its busiest week, 11, not the sum.
      EXPECT_EQ(titles.front(), "2019 to 2131, uses in the busiest week: 11");
    }
    // Only the first and last columns have nonzero values, so only they get a rect.
    EXPECT_EQ(page.Texts("//s:g[@class='column'][s:rect]").size(), 2u);
    EXPECT_EQ(page.Texts("//s:text[@class='year']").front(), "2019");
  }
  // Four years: a column a year.
  ParsedPage years(DrawWeekColumnChart(WeeksOfYears(2019, 4), "Teachers", "teachers",
                                       WeekCombining::kLargest));
  // Four years of 53 weeks exceed the per-week limit, so there is one column per year. Each
  // column's busiest week holds 1.
  ASSERT_TRUE(years.ok()) << years.error();
  EXPECT_EQ(years.Texts("//s:g[@class='column']/s:title"),
            (std::vector<std::string> {"2019, teachers in the busiest week: 1",
                                       "2020, teachers in the busiest week: 1",
                                       "2021, teachers in the busiest week: 1",
                                       "2022, teachers in the busiest week: 1"}));
  EXPECT_EQ(years.Texts("/figure/figcaption"),
            std::vector<std::string> {"Teachers, year by year (the busiest week of each year)"});
}

}  // namespace
