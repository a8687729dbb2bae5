/*
 * Lays the days of a period out as weeks that never cross a year end, without storing the weeks
 * themselves. The constructor keeps only a running count of weeks per year, and each week is
 * rebuilt when asked for. Locate maps a week index to its year by a binary search over those
 * counts, then to a week number. operator[] clips that week to the period and marks it cut,
 * Boundary turns weeks into midnight texts, and WeekOfDay maps a day back to its index.
 */
#include "common/week_boundaries.h"

#include <algorithm>

#include "common/year_week.h"

namespace {

std::string MidnightOf(CalendarDay day) { return MomentText(Moment {day, 0}); }

}  // namespace

PeriodWeeks::PeriodWeeks(const Moment& begin, const Moment& end) {
  // A reversed period leaves weeksBeforeYear_ empty, so size() is 0.
  if (end.day < begin.day) return;
  first_ = begin.day;
  last_ = end.day;
  beginsAtMidnight_ = IsMidnight(begin);
  endsAtDayEnd_ = IsInLastSecondOfDay(end);
  firstYear_ = YearOfDay(first_);
  std::int64_t lastYear = YearOfDay(last_);
  weeksBeforeYear_.reserve(static_cast<std::size_t>(lastYear - firstYear_) + 2);
  weeksBeforeYear_.push_back(0);
  std::size_t weeks = 0;
  for (std::int64_t year = firstYear_; year <= lastYear; ++year) {
    CalendarDay from = std::max(first_, DayOfDate(year, 1, 1));
    CalendarDay to = std::min(last_, DayOfDate(year, 12, 31));
    // For example, 2019-12-30 to 2020-01-05 gives week 52 of 2019 (30 and 31 December) and week 0
    // of 2020 (1 to 5 January), so weeksBeforeYear_ becomes {0, 1, 2}.
    weeks += static_cast<std::size_t>(WeekOfYear(to) - WeekOfYear(from) + 1);
    weeksBeforeYear_.push_back(weeks);
  }
}

PeriodWeek PeriodWeeks::Locate(std::size_t i, CalendarDay& weekStart,
                                CalendarDay& weekEnd) const {
  // Every year of the period holds at least one of its weeks.
  auto later = std::upper_bound(weeksBeforeYear_.begin(), weeksBeforeYear_.end(), i);
  // upper_bound finds the first count greater than i, and the year before it holds week i. With
  // {0, 1, 2}, i = 1 lands on index 2, so yearIndex is 1 and the year is 2020.
  std::size_t yearIndex = static_cast<std::size_t>(later - weeksBeforeYear_.begin()) - 1;
  PeriodWeek week;
  week.year = firstYear_ + static_cast<std::int64_t>(yearIndex);
  // Within a year, the period's weeks run on consecutively from the first week the period touches.
  week.week = WeekOfYear(std::max(first_, DayOfDate(week.year, 1, 1))) +
              static_cast<int>(i - weeksBeforeYear_[yearIndex]);
  weekStart = FirstDayOfWeek(week.year, week.week);
  weekEnd = LastDayOfWeek(week.year, week.week);
  return week;
}

std::size_t PeriodWeeks::WeekOfDay(CalendarDay day) const {
  // Any day outside the period gives size(), the past-the-end index.
  if (empty() || day < first_ || day > last_) return size();
  std::int64_t year = YearOfDay(day);
  auto yearIndex = static_cast<std::size_t>(year - firstYear_);
  int firstWeek = WeekOfYear(std::max(first_, DayOfDate(year, 1, 1)));
  return weeksBeforeYear_[yearIndex] + static_cast<std::size_t>(WeekOfYear(day) - firstWeek);
}

PeriodWeek PeriodWeeks::operator[](std::size_t i) const {
  CalendarDay weekStart = 0, weekEnd = 0;
  PeriodWeek week = Locate(i, weekStart, weekEnd);
  week.firstDay = std::max(weekStart, first_);
  week.lastDay = std::min(weekEnd, last_);
  // The first and last weeks also count as cut when the period starts after midnight or ends
  // before the last second of its day.
  week.cut = week.firstDay != weekStart || week.lastDay != weekEnd ||
             (i == 0 && !beginsAtMidnight_) || (i + 1 == size() && !endsAtDayEnd_);
  return week;
}

std::string PeriodWeeks::Boundary(std::size_t i) const {
  if (i < size()) return MidnightOf((*this)[i].firstDay);
  CalendarDay weekStart = 0, weekEnd = 0;
  Locate(size() - 1, weekStart, weekEnd);
  // The end of the whole last week plus one day, not last_ plus one, so the final boundary is the
  // next Monday or 1 January even when the period stops mid-week.
  return MidnightOf(weekEnd + 1);
}
