// The weeks of a weekly run: where they begin and end, as days and as moments a query can
// compare times with, and which of them the period cuts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/calendar_day.h"
#include "common/moment.h"

// One week of one year as a weekly run counts it (a week never spans a year end), as far as
// the period holds it.
struct PeriodWeek {
  std::int64_t year = 0;
  int week = 0;  // as common/year_week.h numbers it
  CalendarDay firstDay = 0;  // the first and the last day of the week that the period holds
  CalendarDay lastDay = 0;
  // The period begins after the week's first moment, or ends before its last second, so that
  // its reports hold only part of the week.
  bool cut = false;
};

// The weeks of the days of a period, worked out when asked for: memory stays small for any
// period the tool accepts (a few bytes a year), however many weeks it holds.
class PeriodWeeks {
 public:
  PeriodWeeks() = default;  // no weeks

  // The weeks of the days from begin's to end's. An end at 23:59:59 (or later in that second)
  // counts as the end of its day: the week is not cut for a fraction of its last second. No
  // weeks when the end's day comes before the begin's.
  PeriodWeeks(const Moment& begin, const Moment& end);

  std::size_t size() const { return weeksBeforeYear_.empty() ? 0 : weeksBeforeYear_.back(); }
  bool empty() const { return size() == 0; }

  // Week i, 0 <= i < size(), in the order of time.
  PeriodWeek operator[](std::size_t i) const;

  // The week of a day of the period, first_ <= day <= last_; size() for any other day.
  std::size_t WeekOfDay(CalendarDay day) const;

  // The moments that cut the period into its weeks, "YYYY-MM-DD 00:00:00": for i < size() the
  // midnight of week i's first day, for i == size() the start of the week after the last (the
  // next Monday or 1 January). The times t with Boundary(i) <= t < Boundary(i + 1) are the
  // times of week i. Boundary(size()) may be past what the server stores (294277-01-01).
  std::string Boundary(std::size_t i) const;

 private:
  // Week i with its year and number, and the first and last day of the whole week.
  PeriodWeek Locate(std::size_t i, CalendarDay& weekStart, CalendarDay& weekEnd) const;

  CalendarDay first_ = 0;
  CalendarDay last_ = 0;
  bool beginsAtMidnight_ = true;
  bool endsAtDayEnd_ = true;
  std::int64_t firstYear_ = 0;
  // For each year of the period from the first, the number of weeks of the years before it;
  // last, the number of all weeks.
  std::vector<std::size_t> weeksBeforeYear_;
};
