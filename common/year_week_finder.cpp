#include "common/year_week_finder.h"

#include <ctime>

#include "common/calendar_day.h"
#include "common/date_time_text.h"
#include "common/year_week.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number of the digits text[at] .. text[at + count - 1]; -1 when one is not a digit.
int DigitsAt(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!IsDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Converts the local time as the date-time operations do; true when no field was changed.
bool ConvertsUnchanged(int year, int month, int day, int hour, int minute, int second,
                       std::time_t& value) {
  std::tm fields {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  value = std::mktime(&fields);
  return fields.tm_year == year - 1900 && fields.tm_mon == month - 1 && fields.tm_mday == day &&
         fields.tm_hour == hour && fields.tm_min == minute && fields.tm_sec == second;
}


constexpr std::size_t kPlainTextLength = 19;  // YYYY-MM-DD hh:mm:ss
constexpr std::size_t kDateLength = 10;

// True when time starts with "YYYY-MM-DD hh:mm:ss", every field in range and no further digit
// after the seconds, so that the date-time operations read exactly these six numbers.
bool IsPlainTimeText(std::string_view time, int& year, int& month, int& day) {
  if (time.size() < kPlainTextLength) return false;
  if (time.size() > kPlainTextLength && IsDigit(time[kPlainTextLength])) return false;
  if (time[4] != '-' || time[7] != '-' || time[10] != ' ' || time[13] != ':' ||
      time[16] != ':') {
    return false;
  }
  year = DigitsAt(time, 0, 4);
  month = DigitsAt(time, 5, 2);
  day = DigitsAt(time, 8, 2);
  int hour = DigitsAt(time, 11, 2), minute = DigitsAt(time, 14, 2), second = DigitsAt(time, 17, 2);
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 &&
         hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

}  // namespace

bool IsPlainDay(int year, int month, int day) {
  std::time_t first = 0, last = 0;
  return ConvertsUnchanged(year, month, day, 0, 0, 0, first) &&
         ConvertsUnchanged(year, month, day, 23, 59, 59, last) && last - first == 86399;
}

void YearWeekFinder::Convert(std::string_view time, int& year, int& week) {
  GetYearAndWeek(std::string(time), year, week);
}

void YearWeekFinder::Find(std::string_view time, int& year, int& week) {
  int y = 0, m = 0, d = 0;
  if (!IsPlainTimeText(time, y, m, d)) {
    Convert(time, year, week);
    return;
  }
  std::string_view date = time.substr(0, kDateLength);
  if (date == lastDate_) {
    year = lastYear_;
    week = lastWeek_;
    return;
  }
  auto found = byDate_.find(std::string(date));
  if (found == byDate_.end()) {
    DateResult result;
    result.plainDay = IsPlainDay(y, m, d);
    if (result.plainDay) {
      // Every time of a plain day has the day's date as written.
      result.year = y;
      result.week = WeekOfYear(DayOfDate(y, static_cast<unsigned>(m), static_cast<unsigned>(d)));
    }
    found = byDate_.emplace(std::string(date), result).first;
  }
  if (!found->second.plainDay) {
    Convert(time, year, week);
    return;
  }
  year = lastYear_ = found->second.year;
  week = lastWeek_ = found->second.week;
  lastDate_ = date;
}
