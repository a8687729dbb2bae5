/*
 * Draws the summary page's charts as inline SVG text: horizontal bar charts of ranked names, and
 * column charts of values week by week. The layout functions turn values and a frame into
 * rectangles. The Draw functions wrap those rectangles, labels and tooltips in markup, and every
 * coordinate goes through Number. A bar chart scales all its drawings to its largest bar. A column
 * chart first groups weeks into spans with GroupWeeks, combines each span's values, then scales
 * them to a rounded axis from MakeValueAxis. Both Draw functions return an empty string when they
 * are given no data.
 */
#include "reports/svg_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/calendar_day.h"
#include "reports/markup_text.h"

namespace {

// A coordinate with at most two decimals, the same in every locale.
std::string Number(double value) {
  char buffer[32];
  // Rounding first makes to_chars print exactly the two decimals kept. to_chars ignores the
  // locale, so the decimal point never turns into a comma.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::round(value * 100) / 100,
                              std::chars_format::fixed, 2);
  std::string text(buffer, result.ptr);
  // "12.50" -> "12.5", "12.00" -> "12".
  while (text.back() == '0') text.pop_back();
  // The loop above stops at the point, so whole digits survive: "100.00" gives "100." and then
  // "100", and "0.00" gives "0".
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string SvgOpen(const std::string& cssClass, double width, double height,
                    const std::string& label) {
  // viewBox and width/height hold the same numbers, so one unit of layout is one CSS pixel. The
  // label is escaped because it becomes an attribute value.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"" + cssClass + "\" viewBox=\"0 0 " +
         Number(width) + " " + Number(height) + "\" width=\"" + Number(width) + "\" height=\"" +
         Number(height) + "\" role=\"img\" aria-label=\"" + EscapedMarkup(label) + "\">\n";
}

// An id for the clip path of a drawing, from the chart's class and the drawing's number.
std::string ClipId(const std::string& cssClass, std::size_t drawing) {
  // Every character outside ASCII letters and digits becomes '-', so class "bars top" with drawing
  // 1 gives "names-bars-top-1". The drawing number keeps apart the clip paths of one chart's
  // several drawings.
  std::string id = "names-";
  for (char c : cssClass) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    id += plain ? c : '-';
  }
  return id + "-" + std::to_string(drawing);
}

std::string RectElement(const ChartRect& rect) {
  return "<rect x=\"" + Number(rect.x) + "\" y=\"" + Number(rect.y) + "\" width=\"" +
         Number(rect.width) + "\" height=\"" + Number(rect.height) + "\"/>";
}

}  // namespace

std::vector<ChartRect> LayoutHorizontalBars(const std::vector<std::uint64_t>& values,
                                            std::uint64_t maxValue,
                                            const HorizontalBarFrame& frame) {
  // The bar area is what is left after the name column on the left and the value column on the
  // right.
  double barArea = frame.width - frame.nameWidth - frame.valueWidth;
  std::vector<ChartRect> bars;
  bars.reserve(values.size());
  for (std::size_t row = 0; row < values.size(); ++row) {
    ChartRect bar;
    bar.x = frame.nameWidth;
    // Each bar is centred in its row: with top 10, rowHeight 20 and barHeight 14, row 2 starts at
    // 10 + 40 + 3 = 53.
    bar.y = frame.top + static_cast<double>(row) * frame.rowHeight +
            (frame.rowHeight - frame.barHeight) / 2;
    bar.height = frame.barHeight;
    // Values above maxValue get the full bar area. With maxValue 0 the width is not set here.
    if (maxValue > 0) {
      bar.width = barArea * (static_cast<double>(std::min(values[row], maxValue)) /
                             static_cast<double>(maxValue));
    }
    bars.push_back(bar);
  }
  return bars;
}

double HorizontalChartHeight(std::size_t rows, const HorizontalBarFrame& frame) {
  // The top margin is repeated below the last row.
  return 2 * frame.top + static_cast<double>(rows) * frame.rowHeight;
}

double BarNameEms(const HorizontalBarFrame& frame) {
  // The room for names in ems: the name column less a gap on each side, divided by the chart font
  // size.
  return (frame.nameWidth - 2 * frame.nameGap) / kChartFontSize;
}

std::string DrawHorizontalBarChart(const std::vector<ChartBar>& bars, const std::string& caption,
                                   const std::string& cssClass, std::size_t rowsPerDrawing) {
  if (bars.empty()) return {};
  // At least one row per drawing, so the loop below always advances and the clip id's division is
  // never by zero.
  rowsPerDrawing = std::max<std::size_t>(rowsPerDrawing, 1);
  std::uint64_t maxValue = 0;
  // The largest value is taken over all bars, not per drawing, so every drawing of the chart
  // shares one scale.
  for (const ChartBar& bar : bars) maxValue = std::max(maxValue, bar.value);

  HorizontalBarFrame frame;
  std::string out = "<figure class=\"chart\">\n<figcaption>" + EscapedMarkup(caption) +
                    "</figcaption>\n";
  // A long chart becomes several SVG drawings of rowsPerDrawing rows each, so that each drawing
  // can be kept whole across printed pages.
  for (std::size_t first = 0; first < bars.size(); first += rowsPerDrawing) {
    std::size_t count = std::min(rowsPerDrawing, bars.size() - first);
    std::vector<std::uint64_t> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) values.push_back(bars[first + i].value);
    std::vector<ChartRect> rects = LayoutHorizontalBars(values, maxValue, frame);

    std::string label = caption;
    // The row range, such as " (21 to 40)", is only added when the chart takes more than one
    // drawing.
    if (bars.size() > rowsPerDrawing) {
      label += " (" + std::to_string(first + 1) + " to " + std::to_string(first + count) + ")";
    }
    double height = HorizontalChartHeight(count, frame);
    std::string clipId = ClipId(cssClass, first / rowsPerDrawing);
    out += SvgOpen(cssClass, frame.width, height, label);
    // The name column: a name the estimate makes too narrow is cut at its edge, not drawn over
    // its bar.
    out += "<defs><clipPath id=\"" + clipId + "\"><rect x=\"0\" y=\"0\" width=\"" +
           Number(frame.nameWidth - frame.nameGap) + "\" height=\"" + Number(height) +
           "\"/></clipPath></defs>\n";
    for (std::size_t i = 0; i < count; ++i) {
      const ChartBar& bar = bars[first + i];
      const ChartRect& rect = rects[i];
      // The vertical middle of the bar, shared by the name text and the value text.
      std::string middle = Number(rect.y + rect.height / 2);
      std::string value = GroupedNumber(bar.value);
      // The title holds the whole name and value as a tooltip, since the name drawn may be cut by
      // FitLabel and by the clip path.
      out += "<g class=\"bar\"><title>";
      AppendEscapedMarkup(out, bar.name);
      out += ": " + value + "</title><text class=\"name\" x=\"" + Number(frame.nameGap) +
             "\" y=\"" + middle + "\" dominant-baseline=\"central\" clip-path=\"url(#" + clipId +
             ")\">" + FitLabel(bar.name, BarNameEms(frame)).markup + "</text>" +
             RectElement(rect) + "<text class=\"value\" x=\"" + Number(rect.x + rect.width + 4) +
             "\" y=\"" + middle + "\" dominant-baseline=\"central\">" + value + "</text></g>\n";
    }
    out += "</svg>\n";
  }
  out += "</figure>\n";
  return out;
}

ValueAxis MakeValueAxis(std::uint64_t maxValue) {
  // A zero maximum still gets an axis with step 1 and top 1, so tick positions and column shares
  // never divide by zero.
  if (maxValue == 0) return {1, 1};
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  constexpr std::uint64_t kSteps = 5;
  // Tries steps 1, 2, 5, 10, 20, 50 and so on, taking the first that covers maxValue in at most
  // five steps. For 37, step 10 needs ceil(37/10) = 4 steps, giving step 10 and top 40.
  for (std::uint64_t power = 1;; power *= 10) {
    for (std::uint64_t multiple : {1, 2, 5}) {
      // If a step or the top would overflow uint64, the axis falls back to a single step from 0 to
      // maxValue.
      if (power > kMax / multiple) return {maxValue, maxValue};
      std::uint64_t step = multiple * power;
      std::uint64_t steps = maxValue / step + (maxValue % step != 0 ? 1 : 0);
      if (steps <= kSteps) {
        if (steps > kMax / step) return {maxValue, maxValue};
        return {step, steps * step};
      }
    }
    if (power > kMax / 10) return {maxValue, maxValue};
  }
}

std::vector<ChartRect> LayoutColumns(const std::vector<std::uint64_t>& values,
                                     const ValueAxis& axis, const ColumnFrame& frame) {
  std::vector<ChartRect> columns;
  if (values.empty()) return columns;
  double plotWidth = frame.width - frame.left - frame.right;
  double slot = plotWidth / static_cast<double>(values.size());
  double base = frame.top + frame.plotHeight;
  columns.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    ChartRect column;
    // Each column takes the middle 80% of its slot. With a 500 wide plot and 10 values the slot is
    // 50, so column 2 starts 100 + 5 from the plot's left edge and is 40 wide.
    column.x = frame.left + static_cast<double>(i) * slot + slot * 0.1;
    column.width = slot * 0.8;
    // Values are capped at the axis top. With axis.top 0 the column is flat.
    double share = axis.top == 0 ? 0
                                 : static_cast<double>(std::min(values[i], axis.top)) /
                                       static_cast<double>(axis.top);
    column.height = frame.plotHeight * share;
    // SVG's y grows downward, so a column rises from the base line by its height.
    column.y = base - column.height;
    columns.push_back(column);
  }
  return columns;
}

std::vector<WeekSpan> GroupWeeks(const std::vector<WeekColumn>& weeks, std::size_t maxColumns) {
  maxColumns = std::max<std::size_t>(maxColumns, 1);
  std::vector<WeekSpan> spans;
  // When every week fits, each week is its own column.
  if (weeks.size() <= maxColumns) {
    spans.reserve(weeks.size());
    for (std::size_t i = 0; i < weeks.size(); ++i) spans.push_back({i, 1});
    return spans;
  }
  std::size_t years = 0;
  for (std::size_t i = 0; i < weeks.size(); ++i) {
    if (i == 0 || weeks[i].year != weeks[i - 1].year) ++years;
  }
  // Otherwise weeks are grouped by calendar year, yearsPerColumn years to a column, which keeps
  // the count at most maxColumns. For example, 7 years with maxColumns 3 give 3 years a column and
  // spans of 3, 3 and 1 years. The weeks must come in order so that a year's weeks are adjacent.
  const std::size_t yearsPerColumn = (years + maxColumns - 1) / maxColumns;
  std::size_t year = 0;  // the number of the week's year among the run's years
  for (std::size_t i = 0; i < weeks.size(); ++i) {
    if (i > 0 && weeks[i].year != weeks[i - 1].year) ++year;
    // A span starts at the first week, and at each new year whose place among the run's years is a
    // multiple of yearsPerColumn. Every other week is counted into the last span.
    if (i == 0 || (weeks[i].year != weeks[i - 1].year && year % yearsPerColumn == 0)) {
      spans.push_back({i, 0});
    }
    ++spans.back().count;
  }
  return spans;
}

std::string DrawWeekColumnChart(const std::vector<WeekColumn>& weeks, const std::string& caption,
                                const std::string& unit, WeekCombining combining,
                                std::size_t maxColumns) {
  if (weeks.empty()) return {};
  const std::vector<WeekSpan> spans = GroupWeeks(weeks, maxColumns);
  // Grouping only happens when there are more weeks than columns, and it then leaves fewer spans
  // than weeks, so equal sizes mean one column per week.
  const bool weekly = spans.size() == weeks.size();
  ColumnFrame frame;
  std::uint64_t maxValue = 0;
  std::vector<std::uint64_t> values;
  values.reserve(spans.size());
  for (const WeekSpan& span : spans) {
    std::uint64_t value = 0;
    for (std::size_t i = span.first; i < span.first + span.count; ++i) {
      // Sums saturate: no tally of a run comes near, but a column must not wrap around.
      value = combining == WeekCombining::kLargest
                  ? std::max(value, weeks[i].value)
                  : (weeks[i].value > std::numeric_limits<std::uint64_t>::max() - value
                         ? std::numeric_limits<std::uint64_t>::max()
                         : value + weeks[i].value);
    }
    values.push_back(value);
    maxValue = std::max(maxValue, value);
  }
  // The axis is rounded up from the largest combined value, so the tallest column may stop below
  // the top grid line.
  ValueAxis axis = MakeValueAxis(maxValue);
  std::vector<ChartRect> columns = LayoutColumns(values, axis, frame);
  double base = frame.top + frame.plotHeight;
  double right = frame.width - frame.right;

  // What a column is, after the caption.
  const std::size_t yearsPerColumn =
      weekly ? 0
             : static_cast<std::size_t>(weeks[spans.front().first + spans.front().count - 1].year -
                                        weeks[spans.front().first].year) + 1;
  // yearsPerColumn is read from the first span's first and last year, so a last span with fewer
  // years does not change the caption.
  std::string fullCaption = caption;
  const char* combined =
      combining == WeekCombining::kLargest ? "the busiest week" : "the sum of the weeks";
  if (weekly) {
    fullCaption += ", week by week";
  } else if (spans.size() == 1 || yearsPerColumn == 1) {
    fullCaption += std::string(", year by year (") + combined + " of each year)";
  } else {
    fullCaption += ", " + std::to_string(yearsPerColumn) + " years a column (" + combined +
                   " of each)";
  }

  std::string out = "<figure class=\"chart\">\n<figcaption>" + EscapedMarkup(fullCaption) +
                    "</figcaption>\n" +
                    SvgOpen("columns", frame.width, base + frame.bottom, fullCaption);
  // Draws grid lines and their numbers from 0 up by axis.step: an axis with step 10 and top 40
  // draws 0, 10, 20, 30 and 40.
  for (std::uint64_t tick = 0;; tick += axis.step) {
    double y = base - frame.plotHeight * (static_cast<double>(tick) / static_cast<double>(axis.top));
    out += "<line class=\"grid\" x1=\"" + Number(frame.left) + "\" x2=\"" + Number(right) +
           "\" y1=\"" + Number(y) + "\" y2=\"" + Number(y) + "\"/><text class=\"tick\" x=\"" +
           Number(frame.left - 6) + "\" y=\"" + Number(y) +
           "\" text-anchor=\"end\" dominant-baseline=\"central\">" + GroupedNumber(tick) +
           "</text>\n";
    // Stops at the top, or when another step would pass it, so tick += step never wraps around
    // near the uint64 maximum.
    if (tick >= axis.top || axis.top - tick < axis.step) break;
  }

  // Labels under the columns, thinned out so that they do not run into each other.
  double slot = (right - frame.left) / static_cast<double>(spans.size());
  // Labels need at least 22 units for a week number and 34 for a year. With a slot of 5 units,
  // every fifth column gets a week label.
  std::size_t every = static_cast<std::size_t>(std::ceil((weekly ? 22.0 : 34.0) / slot));
  every = std::max<std::size_t>(every, 1);
  // Set far to the left, so the first year label is always drawn.
  double lastYearLabel = -1e9;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const WeekColumn& week = weeks[spans[i].first];
    const WeekColumn& last = weeks[spans[i].first + spans[i].count - 1];
    const ChartRect& column = columns[i];
    std::string center = Number(column.x + column.width / 2);
    out += "<g class=\"column\"><title>";
    if (weekly) {
      out += "Week " + std::to_string(week.week) + ", " + YearText(week.year) + ", " +
             EscapedMarkup(unit);
    } else {
      out += YearText(week.year);
      if (last.year != week.year) out += " to " + YearText(last.year);
      out += ", " + EscapedMarkup(unit);
      if (combining == WeekCombining::kLargest) out += " in the busiest week";
    }
    out += ": " + GroupedNumber(values[i]) + "</title>";
    // A zero column gets no rectangle but keeps its group and tooltip.
    if (values[i] > 0) out += RectElement(column);
    out += "</g>\n";
    if (!weekly) {
      if (i % every == 0) {
        out += "<text class=\"year\" x=\"" + center + "\" y=\"" + Number(base + 12) +
               "\" text-anchor=\"middle\">" + YearText(week.year) + "</text>\n";
      }
      continue;
    }
    if (i % every == 0) {
      out += "<text class=\"week\" x=\"" + center + "\" y=\"" + Number(base + 12) +
             "\" text-anchor=\"middle\">" + std::to_string(week.week) + "</text>\n";
    }
    bool firstOfYear = i == 0 || weeks[i - 1].year != week.year;
    double x = column.x;
    // In a weekly chart a year is named under its first week, unless that is less than 40 units to
    // the right of the previous year label.
    if (firstOfYear && x - lastYearLabel >= 40) {
      out += "<text class=\"year\" x=\"" + Number(x) + "\" y=\"" + Number(base + 28) + "\">" +
             YearText(week.year) + "</text>\n";
      lastYearLabel = x;
    }
  }
  out += "<line class=\"axis\" x1=\"" + Number(frame.left) + "\" x2=\"" + Number(right) +
         "\" y1=\"" + Number(base) + "\" y2=\"" + Number(base) + "\"/>\n</svg>\n</figure>\n";
  return out;
}
