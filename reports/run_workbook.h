// The workbook of a run (--workbook): one .xlsx file beside the CSV reports, named as the run's
// summary page, for Excel. Names are text cells whatever they hold, counts are numbers, and each
// report's rows are its CSV file's.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "counting/usage_tallies.h"
#include "reports/summary_page.h"
#include "reports/workbook_file.h"
#include "reports/workbook_sheet.h"

// The file name of a run's workbook: its summary page's, ending in ".xlsx".
std::string WorkbookPath(const SummaryRun& run, bool weekly);

// The workbook of a period: a sheet "Summary" with the page's figures and charts of the
// features and of the top and bottom schools, then one sheet per report in the reports' order,
// each holding the report's rows line for line. Writes nothing, and returns true, for a period
// without uses; false when it could not be written (told on standard error).
bool WritePeriodWorkbook(const SummaryRun& run, const UsageTallies& tallies,
                         SheetLimits limits = {});

// The workbook of a weekly run, filled week by week: a sheet "Weeks" (unless the run spans too
// many weeks to list them) with each week's figures and a chart of them, then one sheet per
// kind of report holding the rows of every week, Year and Week in the first two columns: one
// table over all the weeks. The teacher lists leave out their empty lines and totals (the totals
// are in "Weeks"); the top teachers have a column for every feature of the run.
class WeeklyWorkbook {
 public:
  WeeklyWorkbook(const SummaryRun& run, bool listWeeks, SheetLimits limits = {});

  // The week's rows, after those of the weeks added before it.
  void AddWeek(int year, int week, const UsageTallies& tallies);

  // Writes the weeks (one a row, every week of the run) and the top teachers, then finishes the
  // workbook; false when it could not be written (told on standard error).
  bool Finish(const std::vector<WeekSummary>& weeks);

 private:
  // The top teachers of every week, kept until the run's features are all known; their texts
  // once each, as their cells hold them.
  struct TopTeacherRow {
    int year = 0;
    int week = 0;
    std::uint32_t teacher = 0;  // in texts_
    std::uint32_t school = 0;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> uses;  // feature (in features_), uses
    std::uint64_t total = 0;
  };
  std::uint32_t Keep(std::string_view text, std::deque<std::string>& kept,
                     std::unordered_map<std::string_view, std::uint32_t>& numbers);
  void WriteWeeks(const std::vector<WeekSummary>& weeks);
  void WriteTopTeachers();

  bool listWeeks_;
  WorkbookFile workbook_;
  std::unique_ptr<SheetTable> weeks_;
  std::vector<std::unique_ptr<SheetTable>> reports_;  // by report, as kReports
  std::vector<TopTeacherRow> topTeachers_;
  std::deque<std::string> texts_;
  std::unordered_map<std::string_view, std::uint32_t> textNumbers_;
  std::deque<std::string> features_;  // as the tallies hold them
  std::unordered_map<std::string_view, std::uint32_t> featureNumbers_;
};
