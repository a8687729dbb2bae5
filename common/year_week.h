// The weeks of a year as the tool numbers them, the one place of that rule: strftime's "%W".
// Weeks start on Monday; the days of January before the year's first Monday are week 0, and the
// last days of December week 52 or 53 of their own year, so that a week never spans a year end.
#pragma once

#include <cstdint>

#include "common/calendar_day.h"

// The week of a day within its year.
int WeekOfYear(CalendarDay day);

// The first and the last day of a week that the year has (week 0 only when 1 January is not a
// Monday), within the year: week 0 begins on 1 January, the last week ends on 31 December.
CalendarDay FirstDayOfWeek(std::int64_t year, int week);
CalendarDay LastDayOfWeek(std::int64_t year, int week);
