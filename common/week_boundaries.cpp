#include "common/week_boundaries.h"

#include <chrono>

#include "common/calendar_day.h"

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// The day's first moment, as the query compares times with it.
std::string TextOf(sys_days day) { return CalendarDayText(day) + " 00:00:00"; }

}  // namespace

std::vector<std::string> WeekBoundaries(const std::string& begin, const std::string& end) {
  sys_days first, last;
  if (!CalendarDayOf(begin, first) || !CalendarDayOf(end, last) || last < first) return {};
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
