#include "common/date_time_text.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <tuple>

#include "common/calendar_day.h"
#include "common/year_week.h"
#include "platform/console_output.h"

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

void PrintFormatError(const std::string& text) {
  // Up to a zero byte, as the text came from a command line.
  platform::WriteText(stdout, "error in format string " + std::string(text.c_str()) + "\n");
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

// The last year the server's timestamps reach.
constexpr int kLastStorableYear = 294276;

// Reads the decimal digits at p (none of them: false) into number, which saturates well above
// any valid field, and their count into digits.
bool ReadDigits(const char*& p, int& number, int& digits) {
  number = 0;
  digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    if (number < 100000000) number = number * 10 + (*p - '0');
  }
  return digits > 0;
}

// Reads the separator (if any), then white space and the digits of the next field.
bool ReadField(const char*& p, char separator, int& number, int& digits) {
  if (separator != '\0' && *p++ != separator) return false;
  while (IsSpace(*p)) ++p;
  return ReadDigits(p, number, digits);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The six fields of a strict period text; false when it is not wholly of that form or names
// no calendar moment the server can store.
bool ReadMoment(const std::string& text, int fields[kFullCount], bool& timeGiven) {
  const char* p = text.c_str();
  int yearDigits = 0, digits = 0;
  if (!ReadField(p, '\0', fields[0], yearDigits) || !ReadField(p, '-', fields[1], digits) ||
      !ReadField(p, '-', fields[2], digits)) {
    return false;
  }
  fields[3] = fields[4] = fields[5] = 0;
  const char* afterDate = p;
  while (IsSpace(*p)) ++p;
  timeGiven = *p != '\0';
  if (timeGiven) {
    // A time must be set off from the date by white space.
    if (p == afterDate || !ReadDigits(p, fields[3], digits) ||
        !ReadField(p, ':', fields[4], digits) || !ReadField(p, ':', fields[5], digits)) {
      return false;
    }
    while (IsSpace(*p)) ++p;
    if (*p != '\0') return false;
  }
  auto [year, month, day, hour, minute, second] =
      std::tie(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
  return yearDigits >= 4 && year >= 1 && year <= kLastStorableYear && month >= 1 &&
         month <= 12 && day >= 1 && day <= DaysInMonth(year, month) && hour <= 23 &&
         minute <= 59 && second <= 59;
}

// The last moment of a day that the server's timestamps hold: they count microseconds.
constexpr const char* kEndOfDayTime = "23:59:59.999999";

// The canonical text of a period text; a date alone names its midnight, or with
// dateMeansItsEnd the last moment of the day.
bool CanonicalText(const std::string& text, bool dateMeansItsEnd, std::string& canonical) {
  int fields[kFullCount] = {};
  bool timeGiven = false;
  if (text.find('\0') != std::string::npos || !ReadMoment(text, fields, timeGiven)) {
    PrintFormatError(text);
    return false;
  }
  // Room for six ints of any value, which the compiler cannot know were checked above.
  char buffer[72];
  if (dateMeansItsEnd && !timeGiven) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %s", fields[0], fields[1], fields[2],
                  kEndOfDayTime);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", fields[0], fields[1],
                  fields[2], fields[3], fields[4], fields[5]);
  }
  canonical = buffer;
  return true;
}

}  // namespace

bool CanonicalMomentText(const std::string& text, std::string& canonical) {
  return CanonicalText(text, false, canonical);
}

bool CanonicalEndMomentText(const std::string& text, std::string& canonical) {
  return CanonicalText(text, true, canonical);
}

std::string ReadableMoment(const std::string& canonical) {
  std::size_t space = canonical.find(' ');
  if (space == std::string::npos || canonical.compare(space + 1, std::string::npos,
                                                      kEndOfDayTime) != 0) {
    return canonical;
  }
  return "the end of " + canonical.substr(0, space);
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
