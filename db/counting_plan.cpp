#include "db/counting_plan.h"

#include <algorithm>

namespace {

// Below these the combinations of teacher and feature are shipped whole: one scan, and few
// bytes over the connection.
constexpr double kFewCombinations = 250000;
constexpr double kFewCombinationBytes = 32 << 20;
// From this share of teachers in the rows on, the rows are counted by the tool as they stream:
// the server's grouping of so many teachers costs more than shipping the rows (2.5 times as
// much for 800,000 teachers in 2.5 million rows; for 50,000, which the statistics took for
// 34,000, 1.16 times; for 25,000, taken for 20,000, 0.93 times), unless the rows are wide: the
// server reads long texts faster than it ships them.
constexpr double kManyTeachersShare = 0.01;
constexpr double kNarrowRowBytes = 256;
// A counted combination's row carries its count besides the texts.
constexpr double kCountBytes = 8;
// A feature shipped in a teacher's list of uses takes its text and about this much more; in a
// weekly run's list, its day (five digits until the year 2243) and a blank besides.
constexpr double kListedFeatureBytes = 4;
constexpr double kListedDayBytes = 6;

// A BRIN index finds one slice's rows without reading the rest only when the rows are stored
// nearly in the order of their times, so that a slice's rows stand together.
constexpr double kOrderedByTime = 0.9;
// More slices than this are read in one statement: each costs the server a start.
constexpr std::size_t kMostSlices = 1000;

// What counting all slices at once may take before they are read one by one, and about what one
// counted combination of a slice takes in the caller's counter: a 12-byte slot, packed in a
// sorted list once the rows have gone on to later slices, and its share of the table that
// counts the slice still arriving.
constexpr std::size_t kWeeksAtOnceBytes = std::size_t {64} << 20;
constexpr std::size_t kBytesPerCountedCombination = 16;

bool Known(const TableStatistics& statistics) {
  return statistics.rows > 0 && statistics.logins > 0 && statistics.machines > 0 &&
         statistics.schools > 0 && statistics.features > 0;
}

// A login mostly stays on one or two machines in one school.
double ExpectedTeachers(const TableStatistics& statistics) {
  return std::max(statistics.logins, statistics.machines);
}

double RowBytes(const TableStatistics& statistics) {
  return kCountBytes + statistics.textBytes;
}

// True when the statistics promise few combinations of teacher and feature, few bytes in all.
bool ExpectFewCombinations(const TableStatistics& statistics) {
  double combinations = ExpectedTeachers(statistics) * statistics.features;
  return Known(statistics) && combinations <= kFewCombinations &&
         combinations * RowBytes(statistics) <= kFewCombinationBytes;
}

// True when the statistics promise so many teachers in narrow rows that counting the rows in
// the tool is cheaper.
bool ExpectManyTeachers(const TableStatistics& statistics) {
  return Known(statistics) && RowBytes(statistics) <= kNarrowRowBytes &&
         ExpectedTeachers(statistics) >= kManyTeachersShare * statistics.rows;
}

// True when the rows are wide (long texts, which the server reads again for every statement)
// and few enough that all their features fit in the bytes of few combinations: one statement
// then ships each teacher once with the features of its uses, where the totals take three, and
// a weekly run gets the same with the uses' days, where streaming the rows ships the long texts
// with each of them.
bool ExpectFewWideRows(const TableStatistics& statistics, double listedBytesPerUse) {
  return Known(statistics) && RowBytes(statistics) > kNarrowRowBytes &&
         statistics.rows * (statistics.featureBytes + listedBytesPerUse) <= kFewCombinationBytes;
}

}  // namespace

CountingPlan ChooseCountingPlan(const TableStatistics& statistics, PeriodCounting forced) {
  CountingPlan plan;
  bool fewWideRows = ExpectFewWideRows(statistics, kListedFeatureBytes);
  plan.period = forced != PeriodCounting::kByStatistics ? forced
                : ExpectFewCombinations(statistics)     ? PeriodCounting::kCombinations
                : ExpectManyTeachers(statistics)        ? PeriodCounting::kRows
                : !fewWideRows                          ? PeriodCounting::kTotals
                : statistics.features <= kMostCountedFeatures
                    ? PeriodCounting::kTeacherFeatureCounts
                    : PeriodCounting::kTeacherUses;
  bool alone = SlicesMayBeReadAlone(statistics.weeks) && statistics.timeIndex &&
               statistics.timeCorrelation >= kOrderedByTime;
  plan.weeks = ExpectFewWideRows(statistics, kListedFeatureBytes + kListedDayBytes)
                   ? WeekReading::kTeacherUses
               : alone ? WeekReading::kSliceBySlice
                       : WeekReading::kOneStatement;
  return plan;
}

bool SlicesMayBeReadAlone(std::size_t slices) { return slices > 1 && slices <= kMostSlices; }

bool KeepReadingSlicesAlone(std::size_t slice, std::size_t slices,
                            std::size_t largestCombinations) {
  if (slice == 0) return true;
  // largest * slices * bytes > limit, in a form that cannot overflow.
  std::size_t mostAtOnce = kWeeksAtOnceBytes / kBytesPerCountedCombination;
  return slices > 0 && largestCombinations > mostAtOnce / slices;
}
