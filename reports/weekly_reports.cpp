// The weekly mode: the records of one calendar-year segment, grouped by week, each week with
// records written as five reports with the week and the year in their names.
#include <atomic>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/date_time_text.h"
#include "common/year_week_finder.h"
#include "platform/platform.h"
#include "reports/record_view.h"
#include "reports/report_names.h"
#include "reports/report_writers.h"

namespace {

// Writes the five reports of one week; false when one of them could not be written.
bool WriteReportsOfWeek(int week, const std::string& nameEnd, const RecordView& weekRecords,
                        const std::string& outputFolder) {
  bool allWritten = true;
  for (const ReportKind& report : kReports) {
    std::string path = outputFolder + platform::kPathSeparator + report.weeklyTitle +
                       std::to_string(week) + nameEnd;
    if (!report.write(path, weekRecords)) allWritten = false;
  }
  return allWritten;
}

}  // namespace

bool WriteWeeklyReports(const std::string& segmentBegin, const std::string& segmentEnd,
                        const std::string& school, const UsageRecordList& records,
                        const std::string& outputFolder) {
  int firstWeek = GetWeekOfYear(segmentBegin);
  int lastWeek = GetWeekOfYear(segmentEnd);

  // Each week holds pointers into records, in their order: no record is copied.
  int segmentYear = GetYear(segmentBegin);
  YearWeekFinder finder;
  std::unordered_map<int, std::vector<const UsageRecord*>> weeks;
  for (const UsageRecord& record : records) {
    int year = 0, week = 0;
    finder.Find(record.time, year, week);
    if (year == segmentYear) weeks[week].push_back(&record);
  }

  std::string nameEnd = ',' + GetYearText(segmentBegin) + SchoolSuffix(school) + kReportFileEnding;
  bool allWritten = true;
  for (int week = firstWeek; week <= lastWeek; ++week) {
    auto found = weeks.find(week);
    if (found == weeks.end()) continue;
    if (!WriteReportsOfWeek(week, nameEnd, RecordView(found->second), outputFolder)) {
      allWritten = false;
    }
  }
  return allWritten;
}

bool WriteWeeklyReportsOfCounts(const std::string& segmentBegin, const std::string& segmentEnd,
                                const std::string& school, const WeekRecordsSource& recordsOfWeek,
                                const std::string& outputFolder) {
  int year = GetYear(segmentBegin);
  int firstWeek = GetWeekOfYear(segmentBegin);
  int lastWeek = GetWeekOfYear(segmentEnd);
  std::string nameEnd = ',' + GetYearText(segmentBegin) + SchoolSuffix(school) + kReportFileEnding;

  // The weeks are independent, so two threads write them, each taking the next week not yet
  // taken: the counting of the rows is done, and the server no longer needs the second core.
  std::atomic<int> nextWeek {firstWeek};
  std::atomic<bool> allWritten {true};
  auto writeWeeks = [&] {
    for (int week = nextWeek++; week <= lastWeek; week = nextWeek++) {
      CountedUsageList weekRecords = recordsOfWeek(year, week);
      if (weekRecords.empty()) continue;
      if (!WriteReportsOfWeek(week, nameEnd, RecordView(weekRecords), outputFolder)) {
        allWritten = false;
      }
    }
  };
  std::thread helper;
  try {
    helper = std::thread(writeWeeks);
  } catch (const std::system_error&) {
    // Without a second thread this one writes every week.
  }
  writeWeeks();
  if (helper.joinable()) helper.join();
  return allWritten;
}
