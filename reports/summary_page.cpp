#include "reports/summary_page.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <span>
#include <string_view>
#include <unordered_map>

#include "common/calendar_day.h"
#include "platform/platform.h"
#include "reports/csv_report_file.h"
#include "reports/markup_text.h"
#include "reports/page_file.h"
#include "reports/report_names.h"
#include "reports/report_text.h"
#include "reports/svg_chart.h"

namespace {

constexpr std::size_t kSchoolBars = 20;
// The widths, in ems, that a name takes at most on the page: a school in a table cell or under
// the heading wraps to a few lines, a login and a machine take half of that each.
constexpr double kNameEms = 40;
constexpr double kTeacherPartEms = kNameEms / 2;
// The weeks the weekly page lists; the CSV table beside it holds every week.
constexpr std::size_t kMostTableWeeks = 160;

// Kept short and free of '<' and '&', so that the page is XML as well as HTML.
constexpr const char* kStyle = R"(
body{font-family:sans-serif;color:#222;margin:24px auto;max-width:760px;padding:0 12px;line-height:1.35}
h1{font-size:1.45em;margin:0 0 .2em}
h2{font-size:1.15em;margin:1.4em 0 .5em;padding-bottom:2px;border-bottom:1px solid #bbb}
p{margin:.3em 0}
.note{color:#555;font-size:.9em}
table{border-collapse:collapse;font-size:.9em}
th,td{border-bottom:1px solid #ddd;padding:2px 8px;text-align:left;vertical-align:top}
td{overflow-wrap:anywhere}
.n{text-align:right;white-space:nowrap}
table.figures th{font-weight:normal;color:#555}
table.figures td{font-weight:bold}
table.list{width:100%}
#top-teachers{table-layout:fixed}
#top-teachers th:nth-child(1){width:2.5em}
#top-teachers th:nth-child(2){width:28%}
#top-teachers th:nth-child(4){width:6.5em}
tr.empty td{color:#999}
figure{margin:0 0 14px}
figcaption{font-size:.9em;color:#555;margin-bottom:4px}
svg{display:block;max-width:100%;height:auto;font-family:sans-serif;font-size:11px}
svg text{fill:#222}
.bar rect{fill:#3b6ea5}
svg.bottom .bar rect{fill:#c8703a}
.column rect{fill:#3b6ea5}
.grid{stroke:#e2e2e2}
.axis{stroke:#777}
svg .tick,svg .week,svg .year{fill:#555;font-size:10px}
svg .year{font-weight:bold}
*{-webkit-print-color-adjust:exact;print-color-adjust:exact}
@page{size:A4;margin:14mm}
@media print{
body{margin:0;max-width:none;padding:0;font-size:10pt}
h2{break-after:avoid}
svg,tr,figcaption{break-inside:avoid}
figcaption{break-after:avoid}
thead{display:table-header-group}
}
)";

std::string DatesOf(const SummaryRun& run) {
  return MomentDateText(run.begin) + " to " + MomentDateText(run.end);
}

std::string FileName(const SummaryRun& run, const char* title, const char* ending) {
  return run.outputFolder + platform::kPathSeparator + title + DatesOf(run) +
         SchoolSuffix(run.school) + ending;
}

// A name as the page shows it: isolated, so that neither its letters nor its direction act on
// the text around it, and cut to maxEms with the whole name in its tooltip.
void AppendName(std::string& out, std::string_view name, double maxEms) {
  FittedLabel label = FitLabel(name, maxEms);
  out += "<bdi";
  if (label.shortened) {
    out += " title=\"";
    AppendEscapedMarkup(out, name);
    out += '"';
  }
  out += '>' + label.markup + "</bdi>";
}

// The top of a page up to its first heading, and what says which run it shows.
std::string PageStart(const SummaryRun& run, const std::string& heading) {
  std::string title = heading + " " + DatesOf(run) + (run.school.empty() ? "" : ", " + run.school);
  std::string page =
      "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
      "<meta charset=\"utf-8\"/>\n<meta name=\"viewport\" content=\"width=device-width\"/>\n"
      "<title>" + EscapedMarkup(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n"
      "<body>\n<h1>" + EscapedMarkup(heading + " " + DatesOf(run)) + "</h1>\n<p id=\"school\">";
  if (run.school.empty()) {
    page += "All schools";
  } else {
    page += "School: ";
    AppendName(page, run.school, kNameEms);
  }
  page += "</p>\n";
  return page;
}

std::string PageEnd() {
  return "<p class=\"note\">Written by VtlDataQuery. The CSV reports beside this page hold "
         "every row.</p>\n</body>\n</html>";
}

// A row of the table of figures, with the id a reader (or a test) finds it by.
std::string FigureRow(const char* id, const char* label, std::uint64_t value) {
  return std::string("<tr><th>") + label + "</th><td class=\"n\" id=\"" + id + "\">" +
         GroupedNumber(value) + "</td></tr>\n";
}

// Bars of a tally, more uses first or fewer first, equal uses in byte order of their names;
// at most maxBars.
std::vector<ChartBar> RankedBars(const std::vector<UsageTallies::NameUses>& uses, bool largerFirst,
                                 std::size_t maxBars) {
  std::vector<ChartBar> bars;
  bars.reserve(uses.size());
  for (const auto& [name, count] : uses) bars.push_back({std::string(name), count});
  std::size_t shown = std::min(maxBars, bars.size());
  auto middle = bars.begin() + static_cast<std::ptrdiff_t>(shown);
  std::partial_sort(bars.begin(), middle, bars.end(), [&](const ChartBar& a, const ChartBar& b) {
    if (a.value != b.value) return largerFirst ? a.value > b.value : a.value < b.value;
    return a.name < b.name;
  });
  bars.erase(middle, bars.end());
  return bars;
}

// The table of the teachers with the most uses, equal uses in byte order of their keys.
std::string TopTeachersTable(const UsageTallies& tallies) {
  const std::size_t shown = tallies.topTeachers().size();
  std::string out = "<h2>Top " + std::to_string(shown) + " teachers of " +
                    GroupedNumber(tallies.teachers().size()) +
                    "</h2>\n<table class=\"list\" id=\"top-teachers\">\n<thead><tr><th "
                    "class=\"n\">#</th><th>Teacher</th><th>School</th><th class=\"n\">Uses</th>"
                    "</tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < shown; ++i) {
    // The name and the school as the top teachers report has them.
    const UsageTallies::Teacher& teacher = tallies.teachers()[tallies.topTeachers()[i].teacher];
    const TeacherTexts texts = tallies.TextsOf(teacher);
    out += "<tr><td class=\"n\">" + std::to_string(i + 1) + "</td><td>";
    // The login and the machine each isolated: a login's direction must not turn its machine.
    AppendName(out, TrimView(texts[kLoginText]), kTeacherPartEms);
    out += '/';
    AppendName(out, TrimView(texts[kMachineText]), kTeacherPartEms);
    out += "</td><td>";
    AppendName(out, tallies.SchoolOf(tallies.topTeachers()[i]), kNameEms);
    out += "</td><td class=\"n\">" + GroupedNumber(teacher.uses) + "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
  return out;
}

std::string SchoolCaption(const char* which, std::size_t shown, std::size_t schools) {
  return std::string("The ") + std::to_string(shown) + " schools with the " + which +
         " uses, of " + GroupedNumber(schools);
}

// The weeks [first, last) the weekly page lists: all of a run of few weeks, else as many as the
// page lists from the first week with records (the weeks of a run that was meant to be shorter).
std::pair<std::size_t, std::size_t> TableWeeks(const std::vector<WeekSummary>& weeks) {
  if (weeks.size() <= kMostTableWeeks) return {0, weeks.size()};
  std::size_t first = 0;
  while (first < weeks.size() && weeks[first].uses == 0) ++first;
  first = std::min(first, weeks.size() - kMostTableWeeks);
  return {first, first + kMostTableWeeks};
}

// What says that the table of weeks is not whole, and where the whole one is.
std::string TableWeeksNote(const SummaryRun& run, const std::vector<WeekSummary>& weeks,
                           std::size_t first, std::size_t last) {
  auto weekText = [&](const WeekSummary& week) {
    return "week " + std::to_string(week.week) + " of " + YearText(week.year);
  };
  std::string note = "<p class=\"note\" id=\"weeks-shown\">The table lists " +
                     GroupedNumber(last - first) + " of the run's " + GroupedNumber(weeks.size()) +
                     " weeks: " + weekText(weeks[first]);
  // The table starts at the first week with records, unless that is among the last weeks.
  if (first > 0 && weeks[first].uses > 0) note += " (the first week with records)";
  note += " to " + weekText(weeks[last - 1]) +
          ". Every week is in the CSV table beside this page, ";
  std::string table = std::string(kWeeklyTableTitle) + DatesOf(run) + SchoolSuffix(run.school) +
                      kReportFileEnding;
  AppendName(note, table, kNameEms);
  return note + ".</p>\n";
}

bool WritePage(const std::string& path, const std::string& page) {
  PageFile file(path);
  if (!file.IsOpen()) return false;
  file.WritePage(page);
  return file.Close();
}

}  // namespace

std::string MakePeriodSummaryPage(const SummaryRun& run, const UsageTallies& tallies) {
  const auto& featureUses = tallies.features();
  const auto& schoolUses = tallies.schools();

  std::string page = PageStart(run, "Vantrel use from");
  page += "<table class=\"figures\">\n";
  page += FigureRow("teachers", "Teachers", tallies.teachers().size());
  page += FigureRow("uses", "Uses of features", tallies.uses());
  page += FigureRow("features", "Features used", featureUses.size());
  page += FigureRow("schools", "Schools", schoolUses.size());
  page += "</table>\n";

  std::vector<ChartBar> features = RankedBars(featureUses, true, featureUses.size());
  page += "<h2>Features by uses</h2>\n";
  page += DrawHorizontalBarChart(
      features, "All " + GroupedNumber(features.size()) + " features used, most used first",
      "bars features");

  std::vector<ChartBar> top = RankedBars(schoolUses, true, kSchoolBars);
  std::vector<ChartBar> bottom = RankedBars(schoolUses, false, kSchoolBars);
  page += "<h2>Schools by uses</h2>\n";
  page += DrawHorizontalBarChart(top, SchoolCaption("most", top.size(), schoolUses.size()),
                                 "bars top");
  page += DrawHorizontalBarChart(bottom, SchoolCaption("fewest", bottom.size(), schoolUses.size()),
                                 "bars bottom");

  page += TopTeachersTable(tallies);
  page += PageEnd();
  return page;
}

std::string MakeWeeklySummaryPage(const SummaryRun& run, const std::vector<WeekSummary>& weeks,
                                  std::uint64_t teachersOfRun) {
  std::uint64_t uses = 0;
  std::size_t weeksWithRecords = 0;
  std::vector<WeekColumn> teacherColumns, useColumns;
  for (const WeekSummary& week : weeks) {
    uses += week.uses;
    if (week.uses > 0) ++weeksWithRecords;
    teacherColumns.push_back({week.year, week.week, week.teachers});
    useColumns.push_back({week.year, week.week, week.uses});
  }

  std::string page = PageStart(run, "Vantrel use week by week from");
  page += "<table class=\"figures\">\n";
  page += FigureRow("weeks", "Weeks", weeks.size());
  page += FigureRow("weeks-with-records", "Weeks with records", weeksWithRecords);
  page += FigureRow("teachers", "Teachers", teachersOfRun);
  page += FigureRow("uses", "Uses of features", uses);
  page += "</table>\n<p class=\"note\">A teacher who used Vantrel in several weeks counts once "
          "in each of them. Weeks start on Monday; the days of January before the first Monday "
          "are week 0, and the last days of December week 52 or 53. Weeks without records are "
          "drawn as zero: no column in the charts, 0 in the table.</p>\n";
  page += "<h2>Teachers per week</h2>\n";
  page += DrawWeekColumnChart(teacherColumns, "Teachers who used Vantrel", "teachers",
                              WeekCombining::kLargest);
  page += "<h2>Uses per week</h2>\n";
  page += DrawWeekColumnChart(useColumns, "Uses of features", "uses", WeekCombining::kSum);

  page += "<h2>The weeks</h2>\n<table class=\"list\" id=\"weeks\">\n<thead><tr><th>Year</th>"
          "<th class=\"n\">Week</th><th>Days</th><th class=\"n\">Teachers</th>"
          "<th class=\"n\">Uses</th></tr></thead>\n<tbody>\n";
  bool anyCut = false;
  const auto [firstShown, lastShown] = TableWeeks(weeks);
  for (const WeekSummary& week : std::span(weeks).subspan(firstShown, lastShown - firstShown)) {
    anyCut = anyCut || week.cut;
    page += week.uses == 0 ? "<tr class=\"empty\">" : "<tr>";
    page += "<td>" + YearText(week.year) + "</td><td class=\"n\">" +
            std::to_string(week.week) + "</td><td>" + week.firstDay +
            (week.lastDay == week.firstDay ? "" : " to " + week.lastDay) +
            (week.cut ? " *" : "") + "</td><td class=\"n\">" + GroupedNumber(week.teachers) +
            "</td><td class=\"n\">" + GroupedNumber(week.uses) + "</td></tr>\n";
  }
  page += "</tbody>\n</table>\n";
  if (anyCut) {
    page += "<p class=\"note\" id=\"cut-weeks\">* The period begins or ends within this week: "
            "its figures count only the part of the week within the period, not the whole week "
            "that its reports are named after.</p>\n";
  }
  if (lastShown - firstShown < weeks.size()) {
    page += TableWeeksNote(run, weeks, firstShown, lastShown);
  }
  page += PageEnd();
  return page;
}

WeekFigures FiguresOfWeek(const UsageTallies& tallies) {
  return {tallies.teachers().size(), tallies.uses()};
}

std::vector<WeekSummary> SummarizeWeeks(const PeriodWeeks& weeks,
                                        const WeekFiguresSource& figuresOfWeek) {
  std::vector<WeekSummary> summaries;
  summaries.reserve(weeks.size());
  for (std::size_t i = 0; i < weeks.size(); ++i) {
    const PeriodWeek week = weeks[i];
    WeekSummary summary;
    summary.year = static_cast<int>(week.year);
    summary.week = week.week;
    summary.firstDay = CalendarDayText(week.firstDay);
    summary.lastDay = CalendarDayText(week.lastDay);
    summary.cut = week.cut;
    WeekFigures figures = figuresOfWeek(summary.year, summary.week);
    summary.teachers = figures.teachers;
    summary.uses = figures.uses;
    summaries.push_back(std::move(summary));
  }
  return summaries;
}

bool WritePeriodSummary(const SummaryRun& run, const UsageTallies& tallies) {
  if (tallies.empty()) return true;
  return WritePage(FileName(run, kPeriodSummaryTitle, kSummaryPageEnding),
                   MakePeriodSummaryPage(run, tallies));
}

bool WriteWeeklySummary(const SummaryRun& run, const std::vector<WeekSummary>& weeks,
                        std::uint64_t teachersOfRun) {
  if (teachersOfRun == 0) return true;

  bool written = WritePage(FileName(run, kWeeklySummaryTitle, kSummaryPageEnding),
                           MakeWeeklySummaryPage(run, weeks, teachersOfRun));
  CsvReportFile table(FileName(run, kWeeklyTableTitle, kReportFileEnding));
  if (!table.IsOpen()) return false;
  table.WriteLine("Year,Week,Teachers,Uses,First Day,Last Day");
  for (const WeekSummary& week : weeks) {
    table.WriteLine(YearText(week.year) + ',' + std::to_string(week.week) + ',' +
                    std::to_string(week.teachers) + ',' + std::to_string(week.uses) + ',' +
                    week.firstDay + ',' + week.lastDay);
  }
  return table.Close() && written;
}
