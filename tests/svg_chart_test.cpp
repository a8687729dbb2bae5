// The geometry of the summary page's charts, and the drawings as an XML reader sees them.
#include "reports/svg_chart.h"

#include <gtest/gtest.h>

#include <limits>

#include "reports/markup_text.h"
#include "tests/support/page_checks.h"

namespace {

TEST(SvgChartTest, BarsGrowWithTheirValuesFromTheNameColumn) {
  HorizontalBarFrame frame;
  double barArea = frame.width - frame.nameWidth - frame.valueWidth;
  std::vector<ChartRect> bars = LayoutHorizontalBars({100, 50, 0, 25}, 100, frame);
  ASSERT_EQ(bars.size(), 4u);
  const double widths[] = {barArea, barArea / 2, 0, barArea / 4};
  for (std::size_t i = 0; i < bars.size(); ++i) {
    EXPECT_DOUBLE_EQ(bars[i].x, frame.nameWidth) << i;
    EXPECT_DOUBLE_EQ(bars[i].width, widths[i]) << i;
    EXPECT_DOUBLE_EQ(bars[i].height, frame.barHeight) << i;
    if (i > 0) {
      EXPECT_DOUBLE_EQ(bars[i].y - bars[i - 1].y, frame.rowHeight) << i;
      EXPECT_LE(bars[i - 1].y + bars[i - 1].height, bars[i].y) << i;
    }
  }
  EXPECT_GE(bars[0].y, 0);
  EXPECT_LE(bars[3].y + bars[3].height, HorizontalChartHeight(4, frame));
  // The value after the longest bar still fits.
  EXPECT_LE(bars[0].x + bars[0].width + frame.valueWidth, frame.width);
}

TEST(SvgChartTest, BarsOfNothingAndOfHugeValues) {
  for (const ChartRect& bar : LayoutHorizontalBars({0, 0}, 0)) EXPECT_EQ(bar.width, 0);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::vector<ChartRect> bars = LayoutHorizontalBars({kMax, kMax / 2}, kMax);
  EXPECT_DOUBLE_EQ(bars[0].width, 2 * bars[1].width);
}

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
  for (std::uint64_t max : {std::uint64_t {987654321}, std::numeric_limits<std::uint64_t>::max()}) {
    ValueAxis axis = MakeValueAxis(max);
    EXPECT_GE(axis.top, max);
    EXPECT_LE(axis.top / axis.step, 5u);
  }
}

TEST(SvgChartTest, ColumnsStandOnTheBaseLineSideBySide) {
  ColumnFrame frame;
  std::vector<ChartRect> columns = LayoutColumns({0, 5, 10}, {5, 10}, frame);
  ASSERT_EQ(columns.size(), 3u);
  double base = frame.top + frame.plotHeight;
  double slot = (frame.width - frame.left - frame.right) / 3;
  const double heights[] = {0, frame.plotHeight / 2, frame.plotHeight};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    EXPECT_DOUBLE_EQ(columns[i].height, heights[i]) << i;
    EXPECT_DOUBLE_EQ(columns[i].y + columns[i].height, base) << i;
    EXPECT_GE(columns[i].x, frame.left + static_cast<double>(i) * slot) << i;
    EXPECT_LE(columns[i].x + columns[i].width, frame.left + static_cast<double>(i + 1) * slot)
        << i;
  }
  EXPECT_DOUBLE_EQ(columns[2].y, frame.top);
}

TEST(SvgChartTest, BarChartSplitsIntoDrawingsScaledAlike) {
  std::vector<ChartBar> bars = {
      {"a<b", 100}, {"c&d", 80}, {"\"e\"", 60}, {"f\xFF", 40}, {"g", 20}};
  std::string drawn = DrawHorizontalBarChart(bars, "Caption <5>", "bars", 2);
  ParsedPage page(drawn);
  ASSERT_TRUE(page.ok()) << page.error() << "\n" << drawn;
  EXPECT_EQ(page.Texts("/figure/figcaption"), std::vector<std::string> {"Caption <5>"});
  EXPECT_EQ(page.Texts("//s:svg").size(), 3u);
  EXPECT_EQ(page.Texts("//s:g[@class='bar']/s:title"),
            (std::vector<std::string> {"a<b: 100", "c&d: 80", "\"e\": 60",
                                       "f\xEF\xBF\xBD: 40", "g: 20"}));
  EXPECT_EQ(page.Texts("//s:g[@class='bar']/s:text[@class='value']"),
            (std::vector<std::string> {"100", "80", "60", "40", "20"}));
  // The third drawing's only bar has a fifth of the first bar's length.
  std::vector<std::string> widths = page.Texts("//s:g[@class='bar']/s:rect/@width");
  ASSERT_EQ(widths.size(), 5u);
  EXPECT_DOUBLE_EQ(std::stod(widths[4]) * 5, std::stod(widths[0]));
}

TEST(SvgChartTest, WeekChartHasAColumnForEveryWeekAndNoneForAnEmptyWeek) {
  std::vector<WeekColumn> weeks = {{2018, 52, 3}, {2018, 53, 0}, {2019, 0, 1}, {2019, 1, 7}};
  std::string drawn = DrawWeekColumnChart(weeks, "Teachers", "teachers");
  ParsedPage page(drawn);
  ASSERT_TRUE(page.ok()) << page.error() << "\n" << drawn;
  EXPECT_EQ(page.Texts("//s:g[@class='column']/s:title"),
            (std::vector<std::string> {"Week 52, 2018, teachers: 3", "Week 53, 2018, teachers: 0",
                                       "Week 0, 2019, teachers: 1", "Week 1, 2019, teachers: 7"}));
  EXPECT_EQ(page.Texts("//s:g[@class='column'][s:rect]/s:title").size(), 3u);
  EXPECT_EQ(page.Texts("//s:text[@class='year']"), (std::vector<std::string> {"2018", "2019"}));
  EXPECT_EQ(page.Texts("//s:text[@class='week']"),
            (std::vector<std::string> {"52", "53", "0", "1"}));
  // Ticks up to the axis top (8 for 7, in steps of 2).
  EXPECT_EQ(page.Texts("//s:text[@class='tick']"),
            (std::vector<std::string> {"0", "2", "4", "6", "8"}));
}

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
  std::string drawn = DrawHorizontalBarChart(bars, "Schools", "bars top", 3) +
                      DrawHorizontalBarChart(bars, "Schools", "bars bottom", 3);
  ParsedPage page("<div>" + drawn + "</div>");
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_LT(drawn.size(), 2 * 100000 + 8000u);  // the long name whole in its titles only

  HorizontalBarFrame frame;
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::vector<std::string> names = page.Texts("//s:text[@class='name']");
  const std::vector<std::string> titles = page.Texts("//s:text[@class='name']/../s:title");
  const std::vector<std::string> values =
      page.Texts("//s:text[@class='name']/../s:text[@class='value']");
  ASSERT_EQ(names.size(), 10u);
  ASSERT_EQ(titles.size(), names.size());
  ASSERT_EQ(values.size(), names.size());
  const std::string starts[] = {"WASHINGTON MEMORIAL", "\xE4\xB8\xAD\xE4\xB8\xAD", "SSSS",
                                "ann\xEF\xBF\xBD", "Oak"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string whole = titles[i].substr(0, titles[i].size() - values[i].size() - 2);
    const std::string& shown = names[i];
    EXPECT_TRUE(shown.starts_with(starts[i % 5])) << shown;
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
  EXPECT_EQ(titles[3], "ann\xEF\xBF\xBD: 6");

  // Each name starts at the left of its column, clipped at the column's right edge; each
  // drawing has its own clip path.
  EXPECT_TRUE(page.Texts("//s:text[@class='name'][@text-anchor]").empty());
  for (const std::string& x : page.Texts("//s:text[@class='name']/@x")) {
    EXPECT_DOUBLE_EQ(std::stod(x), frame.nameGap);
  }
  std::vector<std::string> ids = page.Texts("//s:clipPath/@id");
  EXPECT_EQ(ids, (std::vector<std::string> {"names-bars-top-0", "names-bars-top-1",
                                            "names-bars-bottom-0", "names-bars-bottom-1"}));
  EXPECT_EQ(page.Texts("(//s:svg)[1]/s:g/s:text[@class='name']/@clip-path"),
            std::vector<std::string>(3, "url(#names-bars-top-0)"));
  for (const std::string& width : page.Texts("//s:clipPath/s:rect/@width")) {
    EXPECT_DOUBLE_EQ(std::stod(width), frame.nameWidth - frame.nameGap);
  }
}

}  // namespace
