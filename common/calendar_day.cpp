#include "common/calendar_day.h"

#include <cstdio>

bool CalendarDayOf(const std::string& text, std::chrono::sys_days& day) {
  int year = 0;
  unsigned month = 0, dayOfMonth = 0;
  if (std::sscanf(text.c_str(), "%d-%u-%u", &year, &month, &dayOfMonth) != 3) return false;
  std::chrono::year_month_day date {std::chrono::year(year), std::chrono::month(month),
                                    std::chrono::day(dayOfMonth)};
  if (!date.ok()) return false;
  day = std::chrono::sys_days(date);
  return true;
}

std::string CalendarDayText(std::chrono::sys_days day) {
  std::chrono::year_month_day date(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}
