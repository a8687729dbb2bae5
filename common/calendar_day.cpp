#include "common/calendar_day.h"

#include <cstdio>

namespace {

// Floor division, for days and years before the epoch.
std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor) {
  return value / divisor - (value % divisor < 0 ? 1 : 0);
}

bool IsLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

unsigned DaysInMonth(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The calendar repeats every 400 years (146097 days); within such an era the years are counted
// from March, so that the leap day comes last.
CalendarDay DayOfDate(std::int64_t year, unsigned month, unsigned dayOfMonth) {
  year -= month <= 2 ? 1 : 0;
  std::int64_t era = FloorDivide(year, 400);
  std::int64_t yearOfEra = year - era * 400;
  std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + dayOfMonth - 1;
  std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void DateOfDay(CalendarDay day, std::int64_t& year, unsigned& month, unsigned& dayOfMonth) {
  day += 719468;
  std::int64_t era = FloorDivide(day, 146097);
  std::int64_t dayOfEra = day - era * 146097;
  std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  dayOfMonth = static_cast<unsigned>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  month = static_cast<unsigned>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

std::int64_t YearOfDay(CalendarDay day) {
  std::int64_t year = 0;
  unsigned month = 0, dayOfMonth = 0;
  DateOfDay(day, year, month, dayOfMonth);
  return year;
}

std::string CalendarDayText(CalendarDay day) {
  std::int64_t year = 0;
  unsigned month = 0, dayOfMonth = 0;
  DateOfDay(day, year, month, dayOfMonth);
  char text[48];
  std::snprintf(text, sizeof text, "%s-%02u-%02u", YearText(year).c_str(), month, dayOfMonth);
  return text;
}

std::string YearText(std::int64_t year) {
  std::string text = std::to_string(year);
  // Zeros after the sign, as printf pads.
  if (text.size() < 4) text.insert(year < 0 ? 1 : 0, 4 - text.size(), '0');
  return text;
}

int WeekdayFromMonday(CalendarDay day) {
  // 1970-01-01 was a Thursday.
  return static_cast<int>(((day + 3) % 7 + 7) % 7);
}

std::int64_t YearsSpanned(CalendarDay first, CalendarDay last) {
  std::int64_t firstYear = 0, endYear = 0;
  unsigned month = 0, dayOfMonth = 0, endMonth = 0, endDayOfMonth = 0;
  DateOfDay(first, firstYear, month, dayOfMonth);
  DateOfDay(last + 1, endYear, endMonth, endDayOfMonth);
  std::int64_t years = endYear - firstYear;
  // A year is whole when its anniversary of the first day comes at the latest right after the
  // last day.
  if (years > 0 && DayOfDate(firstYear + years, month, dayOfMonth) > last + 1) --years;
  return years;
}
