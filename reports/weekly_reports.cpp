// The weekly mode: the records of one calendar-year segment, grouped by week, each week with
// records written as five reports with the week and the year in their names.
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/calendar_day.h"
#include "common/date_time_text.h"
#include "common/year_week_finder.h"
#include "platform/platform.h"
#include "reports/report_names.h"
#include "reports/report_writers.h"
#include "reports/run_workbook.h"
#include "reports/summary_page.h"
#include "reports/weekly_report_writer.h"

namespace {

// Writes the five reports of one week; false when one of them could not be written.
bool WriteReportsOfWeek(int week, const std::string& nameEnd, const UsageTallies& tallies,
                        const std::string& outputFolder) {
  bool allWritten = true;
  for (const ReportKind& report : kReports) {
    std::string path = outputFolder + platform::kPathSeparator + report.weeklyTitle +
                       std::to_string(week) + nameEnd;
    if (!report.write(path, tallies)) allWritten = false;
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

  std::string nameEnd = ',' + YearText(segmentYear) + SchoolSuffix(school) + kReportFileEnding;
  bool allWritten = true;
  for (int week = firstWeek; week <= lastWeek; ++week) {
    auto found = weeks.find(week);
    if (found == weeks.end()) continue;
    if (!WriteReportsOfWeek(week, nameEnd, TallyRecords(found->second), outputFolder)) {
      allWritten = false;
    }
  }
  return allWritten;
}

WeeklyReportWriter::WeeklyReportWriter(std::string school, std::string outputFolder,
                                       std::function<bool()> beforeFirstWeek)
    : schoolSuffix_(SchoolSuffix(school) + kReportFileEnding),
      outputFolder_(std::move(outputFolder)),
      beforeFirstWeek_(std::move(beforeFirstWeek)) {}

WeeklyReportWriter::~WeeklyReportWriter() { Finish(); }

void WeeklyReportWriter::Write(int year, int week, UsageTallies tallies) {
  if (tallies.empty()) return;
  Hand({year, week, std::move(tallies), CountedWeek()});
}

void WeeklyReportWriter::Write(int year, int week, CountedWeek counts) {
  if (counts.empty()) return;
  Hand({year, week, UsageTallies(), std::move(counts)});
}

void WeeklyReportWriter::Hand(Week week) {
  if (!started_) {
    started_ = true;
    if (beforeFirstWeek_ && !beforeFirstWeek_()) failed_ = true;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (failed_) {
    allWritten_ = false;
    return;
  }
  if (!helper_.joinable()) {
    try {
      helper_ = std::thread([this] { HelpWriting(); });
    } catch (const std::system_error&) {
      // Without a second thread this one writes every week.
    }
  }
  week.turn = weeksHanded_++;
  waiting_.push_back(std::move(week));
  weekWaiting_.notify_one();
  // More weeks waiting than the helper keeps up with: this thread writes the oldest itself, so
  // that the weeks held in memory stay few.
  while (waiting_.size() > (helper_.joinable() ? kMostWaiting : 0)) WriteOldest(lock);
}

bool WeeklyReportWriter::Finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    finishing_ = true;
    weekWaiting_.notify_all();
    while (!waiting_.empty()) WriteOldest(lock);
  }
  if (helper_.joinable()) helper_.join();
  return allWritten_;
}

WeekFigures WeeklyReportWriter::FiguresOf(int year, int week) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = figures_.find({year, week});
  return found == figures_.end() ? WeekFigures() : found->second;
}

void WeeklyReportWriter::HelpWriting() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    weekWaiting_.wait(lock, [this] { return finishing_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    WriteOldest(lock);
  }
}

void WeeklyReportWriter::WriteOldest(std::unique_lock<std::mutex>& lock) {
  Week oldest = std::move(waiting_.front());
  waiting_.pop_front();
  lock.unlock();
  WriteWeek(oldest);
  lock.lock();
}

void WeeklyReportWriter::WriteWeek(Week& week) {
  // The files of a week end with its year, written as the command line takes it, and the school.
  const std::string nameEnd = ',' + YearText(week.year) + schoolSuffix_;
  if (!week.counts.empty()) {
    week.tallies = week.counts.Tally();
    week.counts = CountedWeek();
  }
  WeekFigures figures = FiguresOfWeek(week.tallies);
  bool written = WriteReportsOfWeek(week.week, nameEnd, week.tallies, outputFolder_);
  if (workbook_ != nullptr) AddToWorkbook(week);
  std::lock_guard<std::mutex> lock(mutex_);
  figures_[{week.year, week.week}] = figures;
  if (!written) allWritten_ = false;
}

// Weeks are handed over in order and taken from the front of the queue, so that a week waits
// here only for weeks that are being written: none of them waits for a later one.
void WeeklyReportWriter::AddToWorkbook(const Week& week) {
  std::unique_lock<std::mutex> lock(workbookMutex_);
  workbookTurn_.wait(lock, [&] { return nextWorkbookWeek_ == week.turn; });
  workbook_->AddWeek(week.year, week.week, week.tallies);
  ++nextWorkbookWeek_;
  workbookTurn_.notify_all();
}
