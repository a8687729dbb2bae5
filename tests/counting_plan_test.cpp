// The choice of how to count and how to read the weeks, at and around each of its thresholds.
#include "db/counting_plan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

namespace {

// A table of a million rows whose statistics are all known; the cases change what they test.
TableStatistics Known(double logins, double machines, double features, double textBytes) {
  TableStatistics statistics;
  statistics.rows = 1e6;
  statistics.logins = logins;
  statistics.machines = machines;
  statistics.schools = 100;
  statistics.features = features;
  statistics.textBytes = textBytes;
  statistics.featureBytes = 30;  // too many features to list per teacher
  return statistics;
}

TableStatistics WithFeatures(TableStatistics statistics, double featureBytes) {
  statistics.featureBytes = featureBytes;
  return statistics;
}

TEST(CountingPlanTest, APeriodIsCountedAsTheStatisticsSuggest) {
  struct Case {
    const char* what;
    TableStatistics statistics;
    PeriodCounting expected;
  };
  TableStatistics noRows = Known(100, 100, 10, 40);
  noRows.rows = 0;
  TableStatistics noSchools = Known(100, 100, 10, 40);
  noSchools.schools = 0;
  // A row of 8 bytes of count and 248 of texts: 256 bytes.
  const Case cases[] = {
      {"no statistics", TableStatistics {}, PeriodCounting::kTotals},
      {"no rows in the statistics", noRows, PeriodCounting::kTotals},
      {"a column without statistics", noSchools, PeriodCounting::kTotals},
      {"250,000 combinations", Known(2500, 2000, 100, 40), PeriodCounting::kCombinations},
      {"250,100 combinations", Known(2501, 2000, 100, 40), PeriodCounting::kTotals},
      {"machines outnumbering logins count as teachers", Known(100, 2501, 100, 40),
       PeriodCounting::kTotals},
      {"combinations of exactly 32 MiB", Known(1024, 1024, 128, 248),
       PeriodCounting::kCombinations},
      {"combinations of just over 32 MiB", Known(1024, 1024, 128, 248.5),
       PeriodCounting::kTotals},
      {"one teacher in 100 rows of 256 bytes", Known(10000, 8000, 40, 248), PeriodCounting::kRows},
      {"one teacher in 100 rows, counted by machines", Known(400, 10000, 40, 248),
       PeriodCounting::kRows},
      {"just under one teacher in 100 rows", Known(9999, 8000, 40, 248),
       PeriodCounting::kTotals},
      {"one teacher in 100 rows just over 256 bytes", Known(10000, 8000, 40, 248.5),
       PeriodCounting::kTotals},
      // Listed features take 4 bytes beside their texts: 32 MiB is a million of 29.554432.
      {"rows over 256 bytes whose features take just under 32 MiB",
       WithFeatures(Known(5000, 5000, 100, 248.5), 29.55), PeriodCounting::kTeacherUses},
      {"rows over 256 bytes whose features take just over 32 MiB",
       WithFeatures(Known(5000, 5000, 100, 248.5), 29.56), PeriodCounting::kTotals},
      {"rows of 256 bytes with few features", WithFeatures(Known(5000, 5000, 100, 248), 10),
       PeriodCounting::kTotals},
      {"few rows over 256 bytes with 64 features", WithFeatures(Known(5000, 5000, 64, 248.5), 10),
       PeriodCounting::kTeacherFeatureCounts},
      {"few rows over 256 bytes with 65 features", WithFeatures(Known(5000, 5000, 65, 248.5), 10),
       PeriodCounting::kTeacherUses},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseCountingPlan(c.statistics, PeriodCounting::kByStatistics).period, c.expected)
        << c.what;
  }
}

TEST(CountingPlanTest, AForcedCountingStandsWhateverTheStatisticsSay) {
  const TableStatistics few = Known(10, 10, 10, 40), many = Known(90000, 90000, 40, 40),
                        none;
  for (PeriodCounting forced :
       {PeriodCounting::kCombinations, PeriodCounting::kTotals, PeriodCounting::kRows,
        PeriodCounting::kTeacherUses, PeriodCounting::kTeacherFeatureCounts}) {
    for (const TableStatistics& statistics : {few, many, none}) {
      EXPECT_EQ(ChooseCountingPlan(statistics, forced).period, forced);
    }
  }
  // The statistics themselves choose each of the three, so that forcing can differ from them.
  EXPECT_EQ(ChooseCountingPlan(few, PeriodCounting::kByStatistics).period,
            PeriodCounting::kCombinations);
  EXPECT_EQ(ChooseCountingPlan(many, PeriodCounting::kByStatistics).period,
            PeriodCounting::kRows);
  EXPECT_EQ(ChooseCountingPlan(none, PeriodCounting::kByStatistics).period,
            PeriodCounting::kTotals);
}

TEST(CountingPlanTest, WeeksAreReadOneByOneOnlyWithAnIndexOnRowsInTheOrderOfTheirTimes) {
  struct Case {
    const char* what;
    bool timeIndex;
    double correlation;
    std::size_t weeks;
    WeekReading expected;
  };
  const Case cases[] = {
      {"index, correlation 0.9, two weeks", true, 0.9, 2, WeekReading::kSliceBySlice},
      {"index, correlation 1, two weeks", true, 1.0, 2, WeekReading::kSliceBySlice},
      {"index, correlation 0.89", true, 0.89, 2, WeekReading::kOneStatement},
      {"no index", false, 1.0, 2, WeekReading::kOneStatement},
      {"one week", true, 1.0, 1, WeekReading::kOneStatement},
      {"a period run", true, 1.0, 0, WeekReading::kOneStatement},
      {"1000 weeks", true, 1.0, 1000, WeekReading::kSliceBySlice},
      {"1001 weeks", true, 1.0, 1001, WeekReading::kOneStatement},
  };
  for (const Case& c : cases) {
    TableStatistics statistics;
    statistics.timeIndex = c.timeIndex;
    statistics.timeCorrelation = c.correlation;
    statistics.weeks = c.weeks;
    EXPECT_EQ(ChooseCountingPlan(statistics, PeriodCounting::kByStatistics).weeks, c.expected)
        << c.what;
    // The connector reads the index and the order only where they can matter.
    EXPECT_EQ(SlicesMayBeReadAlone(c.weeks), c.weeks > 1 && c.weeks <= 1000) << c.what;
  }
}

TEST(CountingPlanTest, FewWideRowsAreReadAsEachTeachersUsesWhateverTheIndex) {
  // Rows over 256 bytes whose listed uses take just under 32 MiB, and just over: 33.554432
  // bytes for each of a million, 10 of them the day, a blank and the list's own.
  TableStatistics few = WithFeatures(Known(5000, 5000, 100, 248.5), 23.55);
  TableStatistics tooMany = WithFeatures(Known(5000, 5000, 100, 248.5), 23.56);
  TableStatistics narrow = WithFeatures(Known(5000, 5000, 100, 248), 10);
  for (TableStatistics* statistics : {&few, &tooMany, &narrow}) {
    statistics->weeks = 10;
    statistics->timeIndex = true;
    statistics->timeCorrelation = 1;
  }
  EXPECT_EQ(ChooseCountingPlan(few, PeriodCounting::kByStatistics).weeks,
            WeekReading::kTeacherUses);
  EXPECT_EQ(ChooseCountingPlan(tooMany, PeriodCounting::kByStatistics).weeks,
            WeekReading::kSliceBySlice);
  EXPECT_EQ(ChooseCountingPlan(narrow, PeriodCounting::kByStatistics).weeks,
            WeekReading::kSliceBySlice);
  few.timeIndex = false;
  EXPECT_EQ(ChooseCountingPlan(few, PeriodCounting::kByStatistics).weeks,
            WeekReading::kTeacherUses);
  // The period's list, without the days, still fits.
  EXPECT_EQ(ChooseCountingPlan(tooMany, PeriodCounting::kByStatistics).period,
            PeriodCounting::kTeacherUses);
}

TEST(CountingPlanTest, WeeksStayAloneWhileTheirCountsForeseeMoreThan64MiBForAllAtOnce) {
  struct Case {
    const char* what;
    std::size_t slice;
    std::size_t slices;
    std::size_t largest;
    bool alone;
  };
  // 16 bytes a combination: 16 slices of 262,144 combinations take exactly 64 MiB.
  const Case cases[] = {
      {"after the first week, whatever it counted", 0, 16, 0, true},
      {"nothing counted in two weeks", 1, 16, 0, false},
      {"exactly 64 MiB foreseen", 1, 16, 262144, false},
      {"just over 64 MiB foreseen", 1, 16, 262145, true},
      {"later weeks, just over", 9, 16, 262145, true},
      {"1000 weeks, just under", 1, 1000, 4194, false},
      {"1000 weeks, just over", 1, 1000, 4195, true},
      {"more than any memory holds", 1, 16, std::numeric_limits<std::size_t>::max(), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeepReadingSlicesAlone(c.slice, c.slices, c.largest), c.alone) << c.what;
  }
}

}  // namespace
