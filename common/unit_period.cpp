#include "common/unit_period.h"

namespace {

struct NamedUnit {
  const char* name;
  CalendarUnit unit;
};

constexpr NamedUnit kUnits[] = {
    {"day", CalendarUnit::kDay},
    {"week", CalendarUnit::kWeek},
    {"month", CalendarUnit::kMonth},
    {"year", CalendarUnit::kYear},
};

// The first day of the unit that holds day.
CalendarDay FirstDayOfUnit(CalendarUnit unit, CalendarDay day) {
  std::int64_t year = 0;
  unsigned month = 0, dayOfMonth = 0;
  DateOfDay(day, year, month, dayOfMonth);
  switch (unit) {
    case CalendarUnit::kDay: return day;
    case CalendarUnit::kWeek: return day - WeekdayFromMonday(day);
    case CalendarUnit::kMonth: return DayOfDate(year, month, 1);
    case CalendarUnit::kYear: return DayOfDate(year, 1, 1);
  }
  return day;
}

}  // namespace

std::optional<CalendarUnit> CalendarUnitNamed(std::string_view name) {
  for (const NamedUnit& unit : kUnits) {
    if (name == unit.name) return unit.unit;
  }
  return std::nullopt;
}

const char* CalendarUnitName(CalendarUnit unit) {
  for (const NamedUnit& named : kUnits) {
    if (named.unit == unit) return named.name;
  }
  return "";
}

DayRange PreviousUnit(CalendarUnit unit, CalendarDay today) {
  // The unit before ends on the day before this one begins, and begins where its last day's
  // unit does: the lengths of months and years need no counting.
  CalendarDay last = FirstDayOfUnit(unit, today) - 1;
  return {FirstDayOfUnit(unit, last), last};
}

DayRange CurrentUnitSoFar(CalendarUnit unit, CalendarDay today) {
  return {FirstDayOfUnit(unit, today), today};
}

std::string DayRangeText(const DayRange& days) {
  if (days.first == days.last) return CalendarDayText(days.first);
  return CalendarDayText(days.first) + " to " + CalendarDayText(days.last);
}
