// The summary of a run as one self-contained page beside its CSV reports, for an administrator
// to open in any browser, show or print: the period's figures and rankings as charts, or the
// teachers and uses week by week.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/moment.h"
#include "common/week_boundaries.h"
#include "counting/usage_tallies.h"

// What names and heads the summary of a run.
struct SummaryRun {
  Moment begin;  // the period
  Moment end;
  std::string school;  // empty for all schools
  std::string outputFolder;
};

// The figures of one week of a weekly run.
struct WeekSummary {
  int year = 0;
  int week = 0;
  std::string firstDay;  // YYYY-MM-DD: the week's first and last day within the run
  std::string lastDay;
  bool cut = false;  // the run holds only part of the week
  std::uint64_t teachers = 0;
  std::uint64_t uses = 0;
};

// The page of a period: figures, features ranked, top and bottom schools, top teachers.
std::string MakePeriodSummaryPage(const SummaryRun& run, const UsageTallies& tallies);

// The page of a weekly run from its weeks, in order, and the run's distinct teachers.
std::string MakeWeeklySummaryPage(const SummaryRun& run, const std::vector<WeekSummary>& weeks,
                                  std::uint64_t teachersOfRun);

// What the summary shows of one week: its distinct teachers and its uses.
struct WeekFigures {
  std::uint64_t teachers = 0;
  std::uint64_t uses = 0;
};
WeekFigures FiguresOfWeek(const UsageTallies& tallies);
using WeekFiguresSource = std::function<WeekFigures(int year, int week)>;

// Every week of a run, in order, with the figures figuresOfWeek gives (zero for a week without
// records).
std::vector<WeekSummary> SummarizeWeeks(const PeriodWeeks& weeks,
                                        const WeekFiguresSource& figuresOfWeek);

// Writes the page of a period into the output folder, named as the period's reports are.
// Writes nothing, and returns true, for a period without uses; false when the page could
// not be written (the reason is on standard error).
bool WritePeriodSummary(const SummaryRun& run, const UsageTallies& tallies);

// Writes the page of a weekly run and its table, one row a week, as CSV into the output
// folder; teachersOfRun is the number of distinct teachers of all weeks. Writes nothing, and
// returns true, when there is none; false when a file could not be written.
bool WriteWeeklySummary(const SummaryRun& run, const std::vector<WeekSummary>& weeks,
                        std::uint64_t teachersOfRun);
