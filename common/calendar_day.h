// Calendar days, as the proleptic Gregorian calendar counts them, with no time zone involved.
// Days are numbered from 1970-01-01 (day 0) in 64 bits, so that every year a period can name
// (1 to 294276, and the day after) has its days; <chrono>'s calendar ends with the year 32767.
#pragma once

#include <cstdint>
#include <string>

using CalendarDay = std::int64_t;

// 28 to 31; month 1 to 12.
unsigned DaysInMonth(std::int64_t year, unsigned month);

// The number of a date; a day past the end of its month counts on into the next.
CalendarDay DayOfDate(std::int64_t year, unsigned month, unsigned dayOfMonth);

// The date of a day.
void DateOfDay(CalendarDay day, std::int64_t& year, unsigned& month, unsigned& dayOfMonth);

// The year of a day.
std::int64_t YearOfDay(CalendarDay day);

// The day as "YYYY-MM-DD", the year with at least four digits as the command line takes it.
std::string CalendarDayText(CalendarDay day);

// A year with at least four digits as printf's "%04" writes it: "0001", "2020", "294276"
// ("-001" before the year 1).
std::string YearText(std::int64_t year);

// 0 for a Monday to 6 for a Sunday.
int WeekdayFromMonday(CalendarDay day);

// The whole years from the start of the day first to the end of the day last: 1 for
// 2019-09-01 to 2020-08-31, 0 for 2019-09-01 to 2020-08-30.
std::int64_t YearsSpanned(CalendarDay first, CalendarDay last);
