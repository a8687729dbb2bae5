// Reading a period's uses from the daily summary table (feature_statistic_daily) for the days
// that lie wholly inside the period, and from the rows for the rest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The whole days of a period: first up to end (excluded), as "YYYY-MM-DD", and those of them
// whose rows are read from the table all the same.
struct WholeDays {
  std::string first;
  std::string end;
  std::vector<std::string> fromRows;
};

// The whole days of the period from begin to end, both included ("YYYY-MM-DD hh:mm:ss"): the
// days whose every moment lies inside it. With plainOnly, the days with a clock change in this
// machine's time zone are read from the rows, whose times may then fall in other weeks than
// the day's midnight. False when there is no whole day, a text is not of that form, or (with
// plainOnly) the whole days are too many to look at one by one.
bool WholeDaysOf(std::string_view begin, std::string_view end, bool plainOnly, WholeDays& days);

// Whether the summary can be read: it and its four triggers are there, enabled, and readable
// for this user; and whether it is hardly smaller than the table, as the planner's statistics
// of both tell (a summary row standing for fewer than 1.5 rows on average). One row with two
// booleans.
inline constexpr const char* kDailyRollupReadySql =
    "SELECT to_regclass('public.feature_statistic_daily') IS NOT NULL AND "
    "coalesce(has_table_privilege(to_regclass('public.feature_statistic_daily'), 'SELECT'), "
    "false) AND (SELECT count(*) FROM pg_trigger WHERE tgrelid = "
    "to_regclass('public.feature_statistic') AND tgenabled <> 'D' AND tgname IN "
    "('feature_statistic_daily_insert', 'feature_statistic_daily_update', "
    "'feature_statistic_daily_delete', 'feature_statistic_daily_truncate')) = 4, "
    "coalesce((SELECT d.reltuples >= 0 AND r.reltuples >= 0 AND d.reltuples * 1.5 > r.reltuples "
    "FROM pg_class d, pg_class r WHERE d.oid = to_regclass('public.feature_statistic_daily') AND "
    "r.oid = to_regclass('public.feature_statistic')), false)";

// The uses of the period from beginParam to endParam (placeholders such as "$1") as a
// parenthesized query, to be named in a FROM clause, with the columns teacher_machine_name,
// teacher_login_name, school_name, feature_name (all of collation "C"), time and uses: a summary
// row stands for its day's uses at the day's midnight, a row of the table for one use at its
// time. With sliceFrom (and sliceTo), only the times from sliceFrom (up to sliceTo, excluded),
// which must be midnights.
std::string DailyRollupSource(const WholeDays& days, std::string_view beginParam,
                              std::string_view endParam, std::string_view sliceFrom = {},
                              std::string_view sliceTo = {});
