#include "common/date_time_text.h"

#include <cctype>
#include <climits>
#include <optional>
#include <string_view>

#include "common/calendar_day.h"
#include "common/moment.h"
#include "common/year_week.h"

namespace {

constexpr const char* kCompletionSuffix = " 00:00:00";

// The two accepted forms, "%d-%d-%d %d:%d:%d" and "%d-%d-%d": the separator in front of each
// number after the first ('\0' for none); a blank stands for any run of white space.
constexpr char kSeparators[6] = {'\0', '-', '-', ' ', ':', ':'};
constexpr int kFullCount = 6;
constexpr int kDateCount = 3;

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Reads one number as "%d" does: white space, an optional sign, decimal digits. False, with
// text where it was, when there is no number or it does not fit an int (where the
// formatted-input functions would give an undefined result).
bool ReadNumber(const char*& text, int& number) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  if (*p < '0' || *p > '9') return false;
  // Accumulated as a negative number, whose range holds INT_MIN too.
  int value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    int digit = *p - '0';
    if (value < (INT_MIN + digit) / 10) return false;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == INT_MIN) return false;
    value = -value;
  }
  number = value;
  text = p;
  return true;
}

// Reads up to count numbers of the accepted form from text, as sscanf with the form's pattern
// would; returns how many were read before the first mismatch.
int ScanNumbers(const std::string& text, int count, int numbers[kFullCount]) {
  const char* p = text.c_str();
  for (int i = 0; i < count; ++i) {
    if (kSeparators[i] == ' ') {
      while (IsSpace(*p)) ++p;
    } else if (kSeparators[i] != '\0' && *p++ != kSeparators[i]) {
      return i;
    }
    if (!ReadNumber(p, numbers[i])) return i;
  }
  return count;
}

// Reads the six numbers of a full date-time text into fields (not yet normalised).
bool ScanFullText(const std::string& text, std::tm& fields) {
  int numbers[kFullCount] = {};
  if (ScanNumbers(text, kFullCount, numbers) != kFullCount) return false;
  auto [year, month, day, hour, minute, second] = numbers;
  // The calendar record counts years from 1900 and months from 0; numbers at the very ends
  // of the int range cannot be shifted into it.
  if (year < INT_MIN + 1900 || month == INT_MIN) return false;
  fields = std::tm{};
  fields.tm_sec = second;
  fields.tm_min = minute;
  fields.tm_hour = hour;
  fields.tm_mday = day;
  fields.tm_mon = month - 1;
  fields.tm_year = year - 1900;
  fields.tm_isdst = -1;
  return true;
}

// Normalises fields and gives their time value; false when the local-time conversion cannot
// represent them, or the normalised year would not fit an int (its "%Y" text would wrap).
bool ConvertFields(std::tm& fields, std::time_t& value) {
  fields.tm_wday = -1;  // mktime sets it only when it succeeds; -1 is also a valid time value
  value = std::mktime(&fields);
  if (value == static_cast<std::time_t>(-1) && fields.tm_wday == -1) return false;
  return fields.tm_year <= INT_MAX - 1900;
}

// Converts text, a date-only one as its midnight; false after the format message, naming the
// text as NormalizeTimeText would have left it, when it is not a date-time that can be
// represented.
bool ConvertText(const std::string& text, std::tm& fields, std::time_t& value) {
  int numbers[kFullCount];
  if (ScanNumbers(text, kFullCount, numbers) == kFullCount) {
    if (ScanFullText(text, fields) && ConvertFields(fields, value)) return true;
    PrintFormatError(text);
    return false;
  }
  // Only a text that is not complete is copied, to be completed.
  std::string completed = text;
  if (!NormalizeTimeText(completed)) return false;
  if (!ScanFullText(completed, fields) || !ConvertFields(fields, value)) {
    PrintFormatError(completed);
    return false;
  }
  return true;
}

// The calendar day of normalised fields.
CalendarDay DayOfFields(const std::tm& fields) {
  return DayOfDate(std::int64_t {fields.tm_year} + 1900, static_cast<unsigned>(fields.tm_mon + 1),
                   static_cast<unsigned>(fields.tm_mday));
}

}  // namespace

bool CanonicalMomentText(const std::string& text, std::string& canonical) {
  Moment moment;
  if (!ReadPeriodMoment(text, MomentRole::kBegin, moment)) return false;
  canonical = MomentText(moment);
  return true;
}

bool CanonicalEndMomentText(const std::string& text, std::string& canonical) {
  Moment moment;
  if (!ReadPeriodMoment(text, MomentRole::kEnd, moment)) return false;
  canonical = MomentText(moment);
  return true;
}

std::string ReadableMoment(const std::string& canonical) {
  // Only the last moment of a day reads otherwise, and only its date part is a period text.
  std::optional<Moment> endOfDate =
      ParseMoment(std::string_view(canonical).substr(0, canonical.find(' ')), MomentRole::kEnd);
  if (!endOfDate || MomentText(*endOfDate) != canonical) return canonical;
  return ReadableMomentText(*endOfDate);
}

bool NormalizeTimeText(std::string& text) {
  int numbers[kFullCount];
  if (ScanNumbers(text, kFullCount, numbers) == kFullCount) return true;
  if (ScanNumbers(text, kDateCount, numbers) == kDateCount) {
    text += kCompletionSuffix;
    return true;
  }
  PrintFormatError(text);
  return false;
}

bool ParseTimeText(const std::string& text, std::tm& fields) {
  std::tm converted {};
  std::time_t value = 0;
  if (!ConvertText(text, converted, value)) return false;
  fields = converted;
  return true;
}

bool ParseTimeValue(const std::string& text, std::int64_t& value) {
  std::tm converted {};
  std::time_t seconds = 0;
  if (!ConvertText(text, converted, seconds)) return false;
  value = static_cast<std::int64_t>(seconds);
  return true;
}

std::string GetDateText(const std::string& text) {
  std::tm fields {};
  if (!ParseTimeText(text, fields)) return {};
  return CalendarDayText(DayOfFields(fields));
}

int GetWeekOfYear(const std::string& text) {
  int year = 0, week = 0;
  GetYearAndWeek(text, year, week);
  return week;
}

int GetYear(const std::string& text) {
  std::tm fields {};
  if (!ParseTimeText(text, fields)) return 0;
  return fields.tm_year + 1900;
}

bool GetYearAndWeek(const std::string& text, int& year, int& week) {
  std::tm fields {};
  year = week = 0;
  if (!ParseTimeText(text, fields)) return false;
  year = fields.tm_year + 1900;
  week = WeekOfYear(DayOfFields(fields));
  return true;
}

std::string GetYearText(const std::string& text) {
  std::tm fields {};
  if (!ParseTimeText(text, fields)) return {};
  return std::to_string(fields.tm_year + 1900);
}
