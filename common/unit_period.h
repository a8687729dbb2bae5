// The periods that a scheduled run names by a calendar unit instead of by dates: the whole unit
// before the one that holds today, or today's unit so far. Calendar arithmetic only: the caller
// reads "today" from the clock once and hands it in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/calendar_day.h"

enum class CalendarUnit { kDay, kWeek, kMonth, kYear };

// The units as a command line names them, for messages: "day, week, month or year".
inline constexpr const char* kCalendarUnitNames = "day, week, month or year";

// The unit that name names ("day", "week", "month" or "year", as written); nothing otherwise.
std::optional<CalendarUnit> CalendarUnitNamed(std::string_view name);

// The name of a unit, as CalendarUnitNamed reads it.
const char* CalendarUnitName(CalendarUnit unit);

// The days of a period, both included.
struct DayRange {
  CalendarDay first = 0;
  CalendarDay last = 0;

  friend bool operator==(const DayRange&, const DayRange&) = default;
};

// The whole unit before the one that holds today: yesterday; the Monday to Sunday before this
// week's Monday (one week of the weekly mode, or the two that a year end cuts it into); the
// previous calendar month; the previous calendar year.
DayRange PreviousUnit(CalendarUnit unit, CalendarDay today);

// The unit that holds today, from its first day (today; this week's Monday; the 1st of this
// month; 1 January) to today.
DayRange CurrentUnitSoFar(CalendarUnit unit, CalendarDay today);

// "2019-12-30 to 2020-01-05", or the one date of a period of one day.
std::string DayRangeText(const DayRange& days);
