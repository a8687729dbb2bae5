#include "common/week_boundaries.h"

#include <chrono>
#include <cstdio>

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

bool DayOf(const std::string& text, sys_days& day) {
  int year = 0;
  unsigned month = 0, dayOfMonth = 0;
  if (std::sscanf(text.c_str(), "%d-%u-%u", &year, &month, &dayOfMonth) != 3) return false;
  year_month_day date {std::chrono::year(year), std::chrono::month(month),
                       std::chrono::day(dayOfMonth)};
  if (!date.ok()) return false;
  day = sys_days(date);
  return true;
}

std::string TextOf(sys_days day) {
  year_month_day date(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u 00:00:00", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

}  // namespace

std::vector<std::string> WeekBoundaries(const std::string& begin, const std::string& end) {
  sys_days first, last;
  if (!DayOf(begin, first) || !DayOf(end, last) || last < first) return {};
  std::vector<std::string> boundaries {TextOf(first)};
  for (sys_days day = first + days(1);; day += days(1)) {
    year_month_day date(day);
    bool monday = std::chrono::weekday(day) == std::chrono::Monday;
    bool newYear = date.month() == std::chrono::January && date.day() == std::chrono::day(1);
    if (!monday && !newYear) continue;
    boundaries.push_back(TextOf(day));
    if (day > last) break;
  }
  return boundaries;
}
