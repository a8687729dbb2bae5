#include "common/week_boundaries.h"

#include <algorithm>
#include <string_view>

#include "common/year_week.h"

namespace {

// The time of day of a period text: what follows the date.
std::string_view TimeOf(const std::string& text) {
  std::string_view view(text);
  std::size_t space = view.find(' ');
  return space == std::string_view::npos ? std::string_view() : view.substr(space + 1);
}

std::string MidnightOf(CalendarDay day) { return CalendarDayText(day) + " 00:00:00"; }

}  // namespace

PeriodWeeks::PeriodWeeks(const std::string& begin, const std::string& end) {
  CalendarDay first = 0, last = 0;
  if (!CalendarDayOf(begin, first) || !CalendarDayOf(end, last) || last < first) return;
  first_ = first;
  last_ = last;
  std::string_view beginTime = TimeOf(begin), endTime = TimeOf(end);
  beginsAtMidnight_ = beginTime.empty() || beginTime == "00:00:00";
  endsAtDayEnd_ = endTime.empty() || endTime.starts_with("23:59:59");
  firstYear_ = YearOfDay(first);
  std::int64_t lastYear = YearOfDay(last);
  weeksBeforeYear_.reserve(static_cast<std::size_t>(lastYear - firstYear_) + 2);
  weeksBeforeYear_.push_back(0);
  std::size_t weeks = 0;
  for (std::int64_t year = firstYear_; year <= lastYear; ++year) {
    CalendarDay from = std::max(first, DayOfDate(year, 1, 1));
    CalendarDay to = std::min(last, DayOfDate(year, 12, 31));
    weeks += static_cast<std::size_t>(WeekOfYear(to) - WeekOfYear(from) + 1);
    weeksBeforeYear_.push_back(weeks);
  }
}

PeriodWeek PeriodWeeks::Locate(std::size_t i, CalendarDay& weekStart,
                                CalendarDay& weekEnd) const {
  // Every year of the period holds at least one of its weeks.
  auto later = std::upper_bound(weeksBeforeYear_.begin(), weeksBeforeYear_.end(), i);
  std::size_t yearIndex = static_cast<std::size_t>(later - weeksBeforeYear_.begin()) - 1;
  PeriodWeek week;
  week.year = firstYear_ + static_cast<std::int64_t>(yearIndex);
  week.week = WeekOfYear(std::max(first_, DayOfDate(week.year, 1, 1))) +
              static_cast<int>(i - weeksBeforeYear_[yearIndex]);
  weekStart = FirstDayOfWeek(week.year, week.week);
  weekEnd = LastDayOfWeek(week.year, week.week);
  return week;
}

PeriodWeek PeriodWeeks::operator[](std::size_t i) const {
  CalendarDay weekStart = 0, weekEnd = 0;
  PeriodWeek week = Locate(i, weekStart, weekEnd);
  week.firstDay = std::max(weekStart, first_);
  week.lastDay = std::min(weekEnd, last_);
  week.cut = week.firstDay != weekStart || week.lastDay != weekEnd ||
             (i == 0 && !beginsAtMidnight_) || (i + 1 == size() && !endsAtDayEnd_);
  return week;
}

std::string PeriodWeeks::Boundary(std::size_t i) const {
  if (i < size()) return MidnightOf((*this)[i].firstDay);
  CalendarDay weekStart = 0, weekEnd = 0;
  Locate(size() - 1, weekStart, weekEnd);
  return MidnightOf(weekEnd + 1);
}
