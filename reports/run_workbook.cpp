#include "reports/run_workbook.h"

#include <algorithm>
#include <numeric>

#include "common/moment.h"
#include "platform/platform.h"
#include "reports/report_names.h"
#include "reports/report_text.h"
#include "reports/workbook_text.h"

namespace {

constexpr const char* kSummarySheet = "Summary";
constexpr const char* kWeeksSheet = "Weeks";
// The bars of the charts: the features most used (all of them on the page, which has room for
// more), and the schools at each end as on the page.
constexpr std::uint32_t kFeatureBars = 100;
constexpr std::uint32_t kSchoolBars = 20;
// The size of a chart, in pixels: a bar chart grows with its bars.
constexpr double kChartWidth = 720;
constexpr double kBarHeight = 18;
constexpr double kChartFrame = 90;
constexpr double kRowHeight = 20;  // a row of a sheet
// The library's charts are 480 by 288 pixels unless scaled.
constexpr double kDefaultChartWidth = 480;
constexpr double kDefaultChartHeight = 288;

std::string DatesOf(const SummaryRun& run) {
  return MomentDateText(run.begin) + " to " + MomentDateText(run.end);
}

// A text cell of the summary, within a cell's limits.
void WriteSummaryText(WorkbookFile& workbook, lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column,
                      std::string_view text, lxw_format* format = nullptr) {
  if (sheet == nullptr) return;
  workbook.Check(worksheet_write_string(sheet, row, column, CellText(text).c_str(), format));
}

void WriteSummaryNumber(WorkbookFile& workbook, lxw_worksheet* sheet, lxw_row_t row,
                        lxw_col_t column, std::uint64_t number) {
  if (sheet == nullptr) return;
  workbook.Check(
      worksheet_write_number(sheet, row, column, static_cast<double>(number), nullptr));
}

// The heading of a run's first sheet: what it shows, and for which school.
void WriteHeading(WorkbookFile& workbook, lxw_worksheet* sheet, const SummaryRun& run,
                  const std::string& heading) {
  WriteSummaryText(workbook, sheet, 0, 0, heading + " " + DatesOf(run), workbook.titleFormat());
  WriteSummaryText(workbook, sheet, 1, 0, "School");
  WriteSummaryText(workbook, sheet, 1, 1, run.school.empty() ? "All schools" : run.school);
}

// A bar chart of the first bars rows of a report's table (names in its first column, counts in
// its second), most at the top; placed at row of sheet, it returns the row below it.
lxw_row_t InsertBarChart(WorkbookFile& workbook, lxw_worksheet* sheet, lxw_row_t row,
                         lxw_col_t column, const SheetTable& table, std::uint32_t bars,
                         const std::string& title) {
  bars = std::min(bars, table.firstSheetBodyRows());
  double height = kChartFrame + kBarHeight * bars;
  if (sheet == nullptr || bars == 0 || !workbook.ok()) return row;
  lxw_chart* chart = workbook_add_chart(workbook.workbook(), LXW_CHART_BAR);
  if (chart == nullptr) {
    workbook.Check(LXW_ERROR_MEMORY_MALLOC_FAILED);
    return row;
  }
  lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
  const char* data = table.firstSheetName().c_str();
  chart_series_set_categories(series, data, 1, 0, bars, 0);
  chart_series_set_values(series, data, 1, 1, bars, 1);
  chart_title_set_name(chart, CellText(title).c_str());
  chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
  // A bar chart draws its first category at the bottom: the largest goes on top, the axis of
  // the counts stays below.
  chart_axis_set_reverse(chart->y_axis);
  chart_axis_set_crossing_max(chart->y_axis);
  lxw_chart_options options {};
  options.x_scale = kChartWidth / kDefaultChartWidth;
  options.y_scale = height / kDefaultChartHeight;
  workbook.Check(worksheet_insert_chart_opt(sheet, row, column, chart, &options));
  return row + static_cast<lxw_row_t>(height / kRowHeight) + 2;
}

enum ReportPlace : std::size_t { kTeachers, kFeatures, kTopTeachers, kTopSchools, kBottomSchools };

}  // namespace

std::string WorkbookPath(const SummaryRun& run, bool weekly) {
  return run.outputFolder + platform::kPathSeparator +
         (weekly ? kWeeklySummaryTitle : kPeriodSummaryTitle) + DatesOf(run) +
         SchoolSuffix(run.school) + kWorkbookEnding;
}

bool WritePeriodWorkbook(const SummaryRun& run, const UsageTallies& tallies,
                         SheetLimits limits) {
  if (tallies.empty()) return true;
  WorkbookFile workbook(WorkbookPath(run, false), limits);
  lxw_worksheet* summary = workbook.AddSheet(kSummarySheet);
  // One report after the other, so that the sheets a long report goes on to follow its first.
  std::vector<std::unique_ptr<SheetTable>> reports;
  for (const ReportKind& report : kReports) {
    reports.push_back(std::make_unique<SheetTable>(workbook, report.sheetName));
    report.rows(tallies, *reports.back());
    reports.back()->Finish();
  }

  WriteHeading(workbook, summary, run, "Vantrel use from");
  const std::pair<const char*, std::uint64_t> figures[] = {
      {"Teachers", tallies.teachers().size()},
      {"Uses of features", tallies.uses()},
      {"Features used", tallies.features().size()},
      {"Schools", tallies.schools().size()},
  };
  lxw_row_t row = 3;
  for (const auto& [label, value] : figures) {
    WriteSummaryText(workbook, summary, row, 0, label);
    WriteSummaryNumber(workbook, summary, row, 1, value);
    ++row;
  }
  WriteSummaryText(workbook, summary, row + 1, 0,
                   "Each report is on a sheet of its own, as in its CSV file.");
  if (summary != nullptr) {
    workbook.Check(worksheet_set_column(summary, 0, 0, 24, nullptr));
    workbook.Check(worksheet_set_column(summary, 1, 1, 14, nullptr));
  }

  const std::size_t features = tallies.features().size();
  std::string featureTitle =
      features <= kFeatureBars
          ? "All " + std::to_string(features) + " features used, most used first"
          : "The " + std::to_string(kFeatureBars) + " most used of " + std::to_string(features) +
                " features";
  const std::size_t schools = tallies.schools().size();
  auto schoolTitle = [&](const char* which) {
    return "The " + std::to_string(std::min<std::size_t>(kSchoolBars, schools)) +
           " schools with the " + which + " uses, of " + std::to_string(schools);
  };
  lxw_row_t chartRow = 1;
  const lxw_col_t chartColumn = 3;
  chartRow = InsertBarChart(workbook, summary, chartRow, chartColumn, *reports[kFeatures],
                            kFeatureBars, featureTitle);
  chartRow = InsertBarChart(workbook, summary, chartRow, chartColumn, *reports[kTopSchools],
                            kSchoolBars, schoolTitle("most"));
  InsertBarChart(workbook, summary, chartRow, chartColumn, *reports[kBottomSchools], kSchoolBars,
                 schoolTitle("fewest"));
  workbook.SheetWritten(summary);
  return workbook.Close();
}

WeeklyWorkbook::WeeklyWorkbook(const SummaryRun& run, bool listWeeks, SheetLimits limits)
    : listWeeks_(listWeeks), workbook_(WorkbookPath(run, true), limits) {
  if (listWeeks_) weeks_ = std::make_unique<SheetTable>(workbook_, kWeeksSheet);
  // Every kind of report grows week by week: a sheet a long one goes on to follows them all.
  for (const ReportKind& report : kReports) {
    reports_.push_back(std::make_unique<SheetTable>(workbook_, report.sheetName));
  }
}

namespace {

// The rows of one week's report on the sheet of its kind: Year and Week before each row, the
// header once for all the weeks, no lines after the rows.
class WeekRows : public ReportRows {
 public:
  WeekRows(SheetTable& table, int year, int week) : table_(table), year_(year), week_(week) {}

  void StartRow(Part part) override {
    skipping_ = part == Part::kTail || (part == Part::kHeader && table_.HasHeader());
    if (skipping_) return;
    table_.StartRow(part);
    if (part == Part::kHeader) {
      table_.Text("Year");
      table_.Text("Week");
    } else {
      table_.Count(static_cast<std::uint64_t>(year_));
      table_.Count(static_cast<std::uint64_t>(week_));
    }
  }
  void Text(std::span<const std::string_view> pieces) override {
    if (!skipping_) table_.Text(pieces);
  }
  using ReportRows::Text;
  void Count(std::uint64_t count) override {
    if (!skipping_) table_.Count(count);
  }
  void LabelledCount(std::string_view label, std::uint64_t count) override {
    if (!skipping_) table_.LabelledCount(label, count);
  }
  void EndRow() override {
    if (!skipping_) table_.EndRow();
  }

 private:
  SheetTable& table_;
  int year_;
  int week_;
  bool skipping_ = false;
};

}  // namespace

void WeeklyWorkbook::AddWeek(int year, int week, const UsageTallies& tallies) {
  if (tallies.empty()) return;
  for (std::size_t i = 0; i < kReports.size(); ++i) {
    if (i == kTopTeachers) continue;  // written once the run's features are known
    WeekRows rows(*reports_[i], year, week);
    kReports[i].rows(tallies, rows);
  }
  // The top teachers' sheet has a column for every feature of the run, as each week's file has
  // one for every feature of the week.
  for (const UsageTallies::NameUses& feature : tallies.features()) {
    Keep(feature.name, features_, featureNumbers_);
  }
  std::string name;
  for (const UsageTallies::TopTeacher& top : tallies.topTeachers()) {
    const UsageTallies::Teacher& teacher = tallies.teachers()[top.teacher];
    const TeacherTexts texts = tallies.TextsOf(teacher);
    TopTeacherRow row;
    row.year = year;
    row.week = week;
    name.clear();
    AppendTeacherName(texts, name);
    row.teacher = Keep(CellText(name), texts_, textNumbers_);
    row.school = Keep(CellText(texts[kSchoolText]), texts_, textNumbers_);
    for (const UsageTallies::FeatureUses& uses : top.features) {
      row.uses.emplace_back(Keep(tallies.features()[uses.feature].name, features_, featureNumbers_),
                            uses.uses);
    }
    row.total = teacher.uses;
    topTeachers_.push_back(std::move(row));
  }
}

std::uint32_t WeeklyWorkbook::Keep(std::string_view text, std::deque<std::string>& kept,
                                   std::unordered_map<std::string_view, std::uint32_t>& numbers) {
  auto found = numbers.find(text);
  if (found != numbers.end()) return found->second;
  auto number = static_cast<std::uint32_t>(kept.size());
  kept.emplace_back(text);
  numbers.emplace(kept.back(), number);
  return number;
}

void WeeklyWorkbook::WriteWeeks(const std::vector<WeekSummary>& weeks) {
  SheetTable& table = *weeks_;
  table.StartRow(ReportRows::Part::kHeader);
  for (std::string_view header : {"Year", "Week", "Teachers", "Uses", "First Day", "Last Day"}) {
    table.Text(header);
  }
  table.EndRow();
  for (const WeekSummary& week : weeks) {
    table.StartRow(ReportRows::Part::kBody);
    table.Count(static_cast<std::uint64_t>(week.year));
    table.Count(static_cast<std::uint64_t>(week.week));
    table.Count(week.teachers);
    table.Count(week.uses);
    table.Day(week.firstDay);
    table.Day(week.lastDay);
    table.EndRow();
  }
  table.Finish();

  // Teachers and uses of each week as columns, the weeks along the axis by year and week.
  const std::uint32_t rows = table.firstSheetBodyRows();
  if (rows == 0 || table.firstSheet() == nullptr || !workbook_.ok()) return;
  lxw_chart* chart = workbook_add_chart(workbook_.workbook(), LXW_CHART_COLUMN);
  if (chart == nullptr) {
    workbook_.Check(LXW_ERROR_MEMORY_MALLOC_FAILED);
    return;
  }
  const char* sheet = table.firstSheetName().c_str();
  for (lxw_col_t column : {lxw_col_t {2}, lxw_col_t {3}}) {
    lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
    chart_series_set_categories(series, sheet, 1, 0, rows, 1);
    chart_series_set_values(series, sheet, 1, column, rows, column);
    chart_series_set_name_range(series, sheet, 0, column);
  }
  chart_title_set_name(chart, "Teachers and uses per week");
  chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
  lxw_chart_options options {};
  options.x_scale = std::clamp(120.0 + 14.0 * rows, kChartWidth, 3000.0) / kDefaultChartWidth;
  options.y_scale = 1.4;
  workbook_.Check(worksheet_insert_chart_opt(table.firstSheet(), 1, 7, chart, &options));
}

void WeeklyWorkbook::WriteTopTeachers() {
  SheetTable& table = *reports_[kTopTeachers];
  // The columns: every feature of the run's top teachers, in byte order as each week's file has
  // its own.
  std::vector<std::uint32_t> columns(features_.size());
  std::iota(columns.begin(), columns.end(), 0u);
  std::sort(columns.begin(), columns.end(),
            [&](std::uint32_t a, std::uint32_t b) { return features_[a] < features_[b]; });
  std::vector<std::uint32_t> placeOf(features_.size());
  for (std::uint32_t place = 0; place < columns.size(); ++place) placeOf[columns[place]] = place;

  table.StartRow(ReportRows::Part::kHeader);
  for (std::string_view header : {"Year", "Week"}) table.Text(header);
  for (std::string_view header : kTopTeachersLeadingHeaders) table.Text(header);
  for (std::uint32_t feature : columns) table.Text(features_[feature]);
  table.Text(kTopTeachersTotalHeader);
  table.EndRow();
  std::vector<std::uint64_t> counts(features_.size());  // one row's, by column
  for (const TopTeacherRow& row : topTeachers_) {
    for (const auto& [feature, uses] : row.uses) counts[placeOf[feature]] = uses;
    table.StartRow(ReportRows::Part::kBody);
    table.Count(static_cast<std::uint64_t>(row.year));
    table.Count(static_cast<std::uint64_t>(row.week));
    // Kept as their cells hold them: written as they are.
    table.MadeCell(texts_[row.teacher]);
    table.MadeCell(texts_[row.school]);
    for (std::uint64_t count : counts) table.Count(count);
    table.Count(row.total);
    table.EndRow();
    for (const auto& [feature, uses] : row.uses) counts[placeOf[feature]] = 0;
  }
  table.Finish();
}

bool WeeklyWorkbook::Finish(const std::vector<WeekSummary>& weeks) {
  if (weeks_) WriteWeeks(weeks);
  WriteTopTeachers();
  for (std::size_t i = 0; i < reports_.size(); ++i) {
    if (i != kTopTeachers) reports_[i]->Finish();
  }
  return workbook_.Close();
}
