// How the server's statistics of the table decide the way a period is counted and its weeks are
// read. Every threshold of that choice is here, and the choice is pure: the connector reads the
// statistics and follows the plan.
#pragma once

#include <cstddef>

// What the planner's statistics say of public.feature_statistic, and the period's weeks; zeros
// where the server has no statistics.
struct TableStatistics {
  double rows = 0;
  // Distinct values per column (a share of the rows made a number).
  double logins = 0;
  double machines = 0;
  double schools = 0;
  double features = 0;
  double textBytes = 0;  // the four text columns' average widths added up
  double featureBytes = 0;  // the feature column's average width
  bool timeIndex = false;  // a valid index whose first column is the time
  // How closely the rows are stored in the order of their times, from 0 to 1.
  double timeCorrelation = 0;
  std::size_t weeks = 0;  // the slices of a weekly run's period; 0 for a period run
};

// How a period run counts: as the statistics suggest, or always in one way: the server ships
// every combination of teacher and feature (when the caller takes them), the server ships
// totals, the rows stream and are counted by the tool, the server ships each teacher once
// with the features of all its uses (when the caller takes combinations), or each teacher once
// with its uses of each of the period's features, when they are at most kMostCountedFeatures
// (else as kTeacherUses).
enum class PeriodCounting {
  kByStatistics,
  kCombinations,
  kTotals,
  kRows,
  kTeacherUses,
  kTeacherFeatureCounts
};

// The most features that kTeacherFeatureCounts counts in columns of their own: each costs the
// server a comparison per row.
inline constexpr std::size_t kMostCountedFeatures = 64;

// How a weekly run reads its weeks: the rows of the whole period in one statement, or slice by
// slice from one snapshot (see KeepReadingSlicesAlone), or, for few wide rows, each teacher once
// with the day and feature of each of its uses, which spares shipping a teacher's long texts
// with every row.
enum class WeekReading { kOneStatement, kSliceBySlice, kTeacherUses };

struct CountingPlan {
  PeriodCounting period = PeriodCounting::kTotals;  // never kByStatistics
  WeekReading weeks = WeekReading::kOneStatement;
};

// The plan for statistics; forced, unless kByStatistics, is the period's counting whatever the
// statistics say.
CountingPlan ChooseCountingPlan(const TableStatistics& statistics, PeriodCounting forced);

// Whether a period of this many slices may be read slice by slice at all; when not, the time
// index and order need not be read.
bool SlicesMayBeReadAlone(std::size_t slices);

// Read slice by slice, after slice (counting from 0) of slices: whether the next slice is read
// alone too, or the rest of the period in one statement. largestCombinations: the most
// combinations of teacher and feature that the caller kept for one slice so far. Reading alone
// costs the server a fifth more than one statement; it pays when all slices' counts at once
// would take much memory, as the first two slices let foresee.
bool KeepReadingSlicesAlone(std::size_t slice, std::size_t slices,
                            std::size_t largestCombinations);
