#include "db/daily_rollup_source.h"

#include <chrono>
#include <cstdio>

#include "common/calendar_day.h"
#include "common/year_week_finder.h"

namespace {

// Beyond this many whole days (a century) the days are not looked at one by one.
constexpr long kMostDaysLookedAt = 36525;

// The date of a period text, and whether its time is midnight.
bool DateOf(std::string_view text, std::chrono::sys_days& date, bool& midnight) {
  std::string copy(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, length = 0;
  // "YYYY-MM-DD hh:mm:ss", or a date alone for its midnight.
  bool dateTime = std::sscanf(copy.c_str(), "%d-%d-%d %d:%d:%d%n", &year, &month, &day, &hour,
                              &minute, &second, &length) == 6 &&
                  static_cast<std::size_t>(length) == copy.size();
  if (!dateTime) {
    hour = minute = second = length = 0;
    if (std::sscanf(copy.c_str(), "%d-%d-%d%n", &year, &month, &day, &length) != 3 ||
        static_cast<std::size_t>(length) != copy.size()) {
      return false;
    }
  }
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return false;
  }
  if (year < 1 || !CalendarDayOf(copy, date)) return false;
  midnight = hour == 0 && minute == 0 && second == 0;
  return true;
}

constexpr const char* kRowColumnsSql =
    "SELECT teacher_machine_name COLLATE \"C\" AS teacher_machine_name, teacher_login_name "
    "COLLATE \"C\" AS teacher_login_name, school_name COLLATE \"C\" AS school_name, feature_name "
    "COLLATE \"C\" AS feature_name, time, 1::bigint AS uses FROM public.feature_statistic WHERE ";
constexpr const char* kSummaryColumnsSql =
    "SELECT teacher_machine_name, teacher_login_name, school_name, feature_name, day::timestamp "
    "AS time, uses FROM public.feature_statistic_daily WHERE ";

}  // namespace

bool WholeDaysOf(std::string_view begin, std::string_view end, bool plainOnly, WholeDays& days) {
  days = WholeDays();
  std::chrono::sys_days beginDate, endDate;
  bool beginsAtMidnight = false, endsAtMidnight = false;
  if (!DateOf(begin, beginDate, beginsAtMidnight) || !DateOf(end, endDate, endsAtMidnight)) {
    return false;
  }
  // A day is whole when its midnight is not before the beginning and the next midnight not
  // after the end: the end is included, but a time between its last whole second and the next
  // midnight is not.
  std::chrono::sys_days first = beginsAtMidnight ? beginDate : beginDate + std::chrono::days(1);
  if (first >= endDate) return false;
  if (plainOnly) {
    if ((endDate - first).count() > kMostDaysLookedAt) return false;
    for (std::chrono::sys_days day = first; day < endDate; day += std::chrono::days(1)) {
      std::chrono::year_month_day calendar(day);
      if (!IsPlainDay(static_cast<int>(calendar.year()), static_cast<int>(
                          static_cast<unsigned>(calendar.month())),
                      static_cast<int>(static_cast<unsigned>(calendar.day())))) {
        days.fromRows.push_back(CalendarDayText(day));
      }
    }
  }
  days.first = CalendarDayText(first);
  days.end = CalendarDayText(endDate);
  return true;
}

std::string DailyRollupSource(const WholeDays& days, std::string_view beginParam,
                              std::string_view endParam, std::string_view sliceFrom,
                              std::string_view sliceTo) {
  std::string period = "time >= " + std::string(beginParam) + " AND time <= " +
                       std::string(endParam);
  std::string rowSlice, daySlice;
  if (!sliceFrom.empty()) {
    rowSlice = " AND time >= " + std::string(sliceFrom);
    daySlice = " AND day >= " + std::string(sliceFrom) + "::timestamp";
  }
  if (!sliceTo.empty()) {
    rowSlice += " AND time < " + std::string(sliceTo);
    daySlice += " AND day < " + std::string(sliceTo) + "::timestamp";
  }
  std::string first = "'" + days.first + "'", end = "'" + days.end + "'";
  std::string sql = "(";
  sql += kSummaryColumnsSql;
  sql += "uses > 0 AND day >= " + first + " AND day < " + end + daySlice;
  if (!days.fromRows.empty()) {
    sql += " AND day <> ALL ('{";
    for (std::size_t i = 0; i < days.fromRows.size(); ++i) {
      sql += (i > 0 ? "," : "") + days.fromRows[i];
    }
    sql += "}'::date[])";
  }
  // The rows before and after the whole days, and on the days read from the rows, in one scan
  // (with an index on the time, one bitmap scan of the index's ranges).
  sql += " UNION ALL ";
  sql += kRowColumnsSql + period + " AND (time < " + first + " OR time >= " + end;
  for (const std::string& day : days.fromRows) {
    sql += " OR (time >= '" + day + "' AND time < ('" + day + "'::date + 1)::timestamp)";
  }
  sql += ")" + rowSlice;
  sql += ")";
  return sql;
}
