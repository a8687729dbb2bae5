#include "common/year_week.h"

#include <algorithm>

namespace {

// The Monday that begins week 1: 1 January itself when it is a Monday. Week w begins 7 (w - 1)
// days after it; week 0 holds the days before it.
CalendarDay FirstMondayOf(std::int64_t year) {
  CalendarDay january1 = DayOfDate(year, 1, 1);
  return january1 + (7 - WeekdayFromMonday(january1)) % 7;
}

}  // namespace

int WeekOfYear(CalendarDay day) {
  // The days before the first Monday are 1 to 6 days before it: week 0.
  return static_cast<int>((day - FirstMondayOf(YearOfDay(day)) + 7) / 7);
}

CalendarDay FirstDayOfWeek(std::int64_t year, int week) {
  return std::max(DayOfDate(year, 1, 1), FirstMondayOf(year) + 7 * (week - 1));
}

CalendarDay LastDayOfWeek(std::int64_t year, int week) {
  return std::min(DayOfDate(year, 12, 31), FirstMondayOf(year) + 7 * week - 1);
}
