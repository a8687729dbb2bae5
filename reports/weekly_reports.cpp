// The weekly mode: the records of one calendar-year segment, grouped by week, each week with
// records written as five reports with the week and the year in their names.
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/date_time_text.h"
#include "platform/platform.h"
#include "reports/record_view.h"
#include "reports/report_names.h"
#include "reports/report_writers.h"

namespace {

using WeekWriter = bool (*)(const std::string&, const RecordView&);
constexpr std::array<WeekWriter, kWeeklyReportTitles.size()> kWeekWriters = {
    WriteTeacherCountReport, WriteFeatureRankingReport, WriteTopTeachersReport,
    WriteTopSchoolsReport, WriteBottomSchoolsReport,
};

// Year and week of record times. Converting a time text costs a local-time conversion, and a
// run may hold millions of records on a few hundred days, so the result is kept per calendar
// date, for the days on which the time of day cannot move the date: days whose midnight and
// last second exist and lie 86399 seconds apart have no clock change, so every time of day on
// them stays on them. Times on days with a clock change (some of which move a time into the day
// before or after), time texts with fields out of range, date-only texts and broken texts are
// converted one by one, as the date-time operations convert them, messages included.
class WeekFinder {
 public:
  explicit WeekFinder(int segmentYear) : segmentYear_(segmentYear) {}

  // True when time lies in the segment's year; its week is then in week.
  bool Find(const std::string& time, int& week) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(time.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute,
                    &second) != 6 ||
        year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
      return Convert(time, week);
    }
    int date = (year * 100 + month) * 100 + day;
    auto found = byDate_.find(date);
    if (found == byDate_.end()) {
      DateResult result;
      result.plainDay = IsPlainDay(year, month, day);
      if (result.plainDay) result.inYear = Convert(time, result.week);
      found = byDate_.emplace(date, result).first;
    }
    if (!found->second.plainDay) return Convert(time, week);
    week = found->second.week;
    return found->second.inYear;
  }

 private:
  struct DateResult {
    bool plainDay = false;
    bool inYear = false;
    int week = 0;
  };

  // True when the day exists as given and has no clock change.
  static bool IsPlainDay(int year, int month, int day) {
    std::time_t first = 0, last = 0;
    return ConvertsUnchanged(year, month, day, 0, 0, 0, first) &&
           ConvertsUnchanged(year, month, day, 23, 59, 59, last) && last - first == 86399;
  }

  // Converts the local time as the date-time operations do; true when no field was changed.
  static bool ConvertsUnchanged(int year, int month, int day, int hour, int minute, int second,
                                std::time_t& value) {
    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    value = std::mktime(&fields);
    return fields.tm_year == year - 1900 && fields.tm_mon == month - 1 && fields.tm_mday == day &&
           fields.tm_hour == hour && fields.tm_min == minute && fields.tm_sec == second;
  }

  bool Convert(const std::string& time, int& week) {
    std::string text = time;  // the operations may complete the text in place
    if (GetYear(text) != segmentYear_) return false;
    week = GetWeekOfYear(text);
    return true;
  }

  int segmentYear_;
  std::unordered_map<int, DateResult> byDate_;
};

}  // namespace

namespace {

// Writes the five reports of one week; false when one of them could not be written.
bool WriteReportsOfWeek(int week, const std::string& nameEnd, const RecordView& weekRecords,
                        const std::string& outputFolder) {
  bool allWritten = true;
  for (std::size_t i = 0; i < kWeekWriters.size(); ++i) {
    std::string path = outputFolder + platform::kPathSeparator + kWeeklyReportTitles[i] +
                       std::to_string(week) + nameEnd;
    if (!kWeekWriters[i](path, weekRecords)) allWritten = false;
  }
  return allWritten;
}

}  // namespace

bool WriteWeeklyReports(std::string segmentBegin, std::string segmentEnd, std::string school,
                        const UsageRecordList& records, std::string outputFolder) {
  int firstWeek = GetWeekOfYear(segmentBegin);
  int lastWeek = GetWeekOfYear(segmentEnd);

  // Each week holds pointers into records, in their order: no record is copied.
  WeekFinder finder(GetYear(segmentBegin));
  std::unordered_map<int, std::vector<const UsageRecord*>> weeks;
  for (const UsageRecord& record : records) {
    int week = 0;
    if (finder.Find(record.time, week)) weeks[week].push_back(&record);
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

bool WriteWeeklyReportsOfCounts(std::string segmentBegin, std::string segmentEnd,
                                std::string school, const WeekRecordsSource& recordsOfWeek,
                                std::string outputFolder) {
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
      UsageRecordList weekRecords = recordsOfWeek(year, week);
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
