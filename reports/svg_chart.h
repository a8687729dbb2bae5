// Bar charts drawn as inline SVG: no script, no font or picture from elsewhere, so that a page
// shows them from a file share, an e-mail attachment or on paper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A bar or column to draw: its name (any bytes; escaped when drawn) and its value.
struct ChartBar {
  std::string name;
  std::uint64_t value = 0;
};

// A rectangle in the drawing's own units (its viewBox).
struct ChartRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The size of the charts' text, in the drawing's units; the page's style sheet gives it as
// 11px, and the drawings scale with their text.
constexpr double kChartFontSize = 11;

// Sizes of the horizontal bar chart, in the drawing's units: a name column on the left, the bars,
// and room for the value after the longest bar.
struct HorizontalBarFrame {
  double width = 720;
  double nameWidth = 250;
  double nameGap = 4;  // between the names and either side of their column
  double valueWidth = 80;
  double rowHeight = 18;
  double barHeight = 12;
  double top = 4;
};

// The bars of values in the given order, one row each: every bar starts at the name column,
// its length in proportion to its value against maxValue (which fills the bar area), a value
// of 0 (or a maxValue of 0) none.
std::vector<ChartRect> LayoutHorizontalBars(const std::vector<std::uint64_t>& values,
                                            std::uint64_t maxValue,
                                            const HorizontalBarFrame& frame = {});

// The height a horizontal bar chart of rows bars takes.
double HorizontalChartHeight(std::size_t rows, const HorizontalBarFrame& frame = {});

// How wide a name may be, in ems, to fit its column beside the bars.
double BarNameEms(const HorizontalBarFrame& frame = {});

// A horizontal bar chart of bars in their order, in drawings of at most rowsPerDrawing bars each
// so that a printed page can break between them; every drawing scales to the largest value of
// all bars. Each name starts at the left of its column and is cut at its end to fit the column
// (FitLabel), the whole name in the bar's title; a name wider than the estimate is clipped at
// the column's edge rather than drawn over its bar. cssClass goes on each drawing, and names the
// drawings' clip paths: it differs between the charts of one page. Empty for no bars.
std::string DrawHorizontalBarChart(const std::vector<ChartBar>& bars, const std::string& caption,
                                   const std::string& cssClass, std::size_t rowsPerDrawing = 40);

// The value axis of a column chart: ticks at 0, step, 2 step, ... up to top, the first multiple
// of step at or above the largest value; step is 1, 2 or 5 times a power of ten, chosen so
// that there are at most five steps.
struct ValueAxis {
  std::uint64_t step = 1;
  std::uint64_t top = 1;
};
ValueAxis MakeValueAxis(std::uint64_t maxValue);

// Sizes of the column chart, in the drawing's units.
struct ColumnFrame {
  double width = 720;
  double left = 64;    // the value axis labels
  double right = 8;
  double top = 10;
  double plotHeight = 180;
  double bottom = 36;  // week labels and years
};

// The columns of values in their order, side by side across the plot, each in proportion to
// its value against the axis top (a column of 0 none, standing at the base line).
std::vector<ChartRect> LayoutColumns(const std::vector<std::uint64_t>& values,
                                     const ValueAxis& axis, const ColumnFrame& frame = {});

// One column of a chart across the weeks.
struct WeekColumn {
  int year = 0;
  int week = 0;
  std::uint64_t value = 0;
};

// Consecutive weeks drawn as one column: weeks [first, first + count) of a chart's weeks.
struct WeekSpan {
  std::size_t first = 0;
  std::size_t count = 0;
};

// The most columns a chart across the weeks draws: about three years of weeks.
constexpr std::size_t kMostWeekColumns = 160;

// The columns of a chart across weeks given in order, years ascending: one a week while there
// are at most maxColumns weeks, else one a year, or one for every few years (as few as keep to
// maxColumns columns), so that a run of any length draws a chart of bounded size.
std::vector<WeekSpan> GroupWeeks(const std::vector<WeekColumn>& weeks,
                                 std::size_t maxColumns = kMostWeekColumns);

// What the column of several weeks shows: the sum of their values (uses), or the largest value
// of a week among them (teachers, who may count in several weeks).
enum class WeekCombining { kSum, kLargest };

// A column chart across the weeks given, in their order, columns as GroupWeeks makes them. With
// a column a week: the week numbers under the columns, the year under the first week of each
// year, and a week of 0 has no column. With a column for a year or several: the first year of
// each under it. unit names the value in each column's title: "Week 5, 2020, teachers: 12",
// "2021, teachers in the busiest week: 40", "2020 to 2029, uses: 5,000"; the caption is followed
// by what a column is: ", week by week".
std::string DrawWeekColumnChart(const std::vector<WeekColumn>& columns, const std::string& caption,
                                const std::string& unit,
                                WeekCombining combining = WeekCombining::kSum,
                                std::size_t maxColumns = kMostWeekColumns);
