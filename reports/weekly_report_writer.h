// The weekly mode's reports written week by week, as the rows of each week are all in.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "counting/usage_tallies.h"
#include "counting/weekly_usage_counter.h"
#include "reports/summary_page.h"

class WeeklyWorkbook;

// Writes the five reports of each week handed over, on a helper thread while the caller goes
// on counting the next weeks; when more weeks wait than the helper keeps up with, the caller
// writes the oldest itself, so that few weeks are held at once. Keeps the figures of every
// week written for the summary.
class WeeklyReportWriter {
 public:
  // beforeFirstWeek runs once, on the caller's thread, before the first week is written (it
  // makes the folder ready); when it says false, no week is written.
  WeeklyReportWriter(std::string school, std::string outputFolder,
                     std::function<bool()> beforeFirstWeek);
  ~WeeklyReportWriter();
  WeeklyReportWriter(const WeeklyReportWriter&) = delete;
  WeeklyReportWriter& operator=(const WeeklyReportWriter&) = delete;

  // The tallies of one week of one year; a week without uses writes nothing. Their texts must
  // stay valid until Finish has returned.
  void Write(int year, int week, UsageTallies tallies);
  // The same for a week's counts, which the thread that writes the week tallies, so that the
  // caller goes on counting meanwhile.
  void Write(int year, int week, CountedWeek counts);

  // Adds every week written from now on to workbook too, in the order the weeks were handed
  // over: to be called before the first week, from beforeFirstWeek at the latest.
  void AddWeeksTo(WeeklyWorkbook* workbook) { workbook_ = workbook; }

  // Writes what still waits and ends the helper; false when a report could not be written.
  bool Finish();

  // The figures of a week written; zero for a week without records.
  WeekFigures FiguresOf(int year, int week) const;

 private:
  struct Week {
    int year = 0;
    int week = 0;
    UsageTallies tallies;
    CountedWeek counts;  // tallied when written, unless empty
    std::uint64_t turn = 0;  // its place among the weeks handed over
  };
  void Hand(Week week);
  void HelpWriting();
  // Takes the oldest week waiting and writes it with the lock released.
  void WriteOldest(std::unique_lock<std::mutex>& lock);
  void WriteWeek(Week& week);
  // Adds the week to the workbook once the weeks handed over before it are in.
  void AddToWorkbook(const Week& week);

  // Weeks waiting beside the one the helper writes.
  static constexpr std::size_t kMostWaiting = 1;

  const std::string schoolSuffix_;  // the file names' end after the year
  const std::string outputFolder_;
  std::function<bool()> beforeFirstWeek_;
  bool started_ = false;  // the caller's thread only
  bool failed_ = false;

  mutable std::mutex mutex_;
  std::condition_variable weekWaiting_;
  std::deque<Week> waiting_;
  bool finishing_ = false;
  bool allWritten_ = true;
  std::map<std::pair<int, int>, WeekFigures> figures_;
  std::uint64_t weeksHanded_ = 0;

  // Two threads write weeks at once; the workbook takes them one at a time, in order.
  WeeklyWorkbook* workbook_ = nullptr;
  std::mutex workbookMutex_;
  std::condition_variable workbookTurn_;
  std::uint64_t nextWorkbookWeek_ = 0;

  std::thread helper_;
};
