/*
 * Turns "Y-M-D h:m:s" texts, or a date alone, into a calendar record, a seconds count, or
 * strftime-formatted pieces. A date alone is first completed to midnight in the caller's string
 * itself. The six numbers are then scanned, year and month are shifted to the record's bases, and
 * mktime normalises the record in local time. Text matching neither pattern prints a message on
 * standard output and yields false, empty text or 0.
 */
#include "app/date_time_text.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kFullPattern = "%d-%d-%d %d:%d:%d";
constexpr const char* kDatePattern = "%d-%d-%d";
constexpr const char* kCompletionSuffix = " 00:00:00";

void PrintFormatError(const std::string& text) {
  std::fputs("error in format string ", stdout);
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
}

// Reads the six numbers of a full date-time text into fields (not yet normalised).
bool ScanFullText(const std::string& text, std::tm& fields) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(text.c_str(), kFullPattern, &year, &month, &day, &hour, &minute, &second) != 6) {
    return false;
  }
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
  // -1 lets mktime work out whether daylight saving applies.
  fields.tm_isdst = -1;
  return true;
}

// Normalises text and converts it; false after the format message when it is not a date-time.
bool ConvertText(std::string& text, std::tm& fields, std::time_t& value) {
  if (!NormalizeTimeText(text)) return false;
  if (!ScanFullText(text, fields)) {
    PrintFormatError(text);
    return false;
  }
  value = std::mktime(&fields);
  return true;
}

std::string FormatText(std::string& text, const char* format) {
  std::tm fields {};
  if (!ParseTimeText(text, fields)) return {};
  char buffer[64] = {};
  // strftime returns 0 when its output does not fit in the buffer, or is empty; either way the
  // result is "".
  if (std::strftime(buffer, sizeof buffer, format, &fields) == 0) return {};
  return buffer;
}

}  // namespace

bool NormalizeTimeText(std::string& text) {
  int numbers[6];
  if (std::sscanf(text.c_str(), kFullPattern, &numbers[0], &numbers[1], &numbers[2], &numbers[3],
                  &numbers[4], &numbers[5]) == 6) {
    return true;
  }
  if (std::sscanf(text.c_str(), kDatePattern, &numbers[0], &numbers[1], &numbers[2]) == 3) {
    // "2019-12-20" becomes "2019-12-20 00:00:00", which the full pattern then matches.
    text += kCompletionSuffix;
    return true;
  }
  PrintFormatError(text);
  return false;
}

bool ParseTimeText(std::string& text, std::tm& fields) {
  std::tm converted {};
  std::time_t value = 0;
  if (!ConvertText(text, converted, value)) return false;
  fields = converted;
  return true;
}

bool ParseTimeValue(std::string& text, std::int64_t& value) {
  std::tm converted {};
  std::time_t seconds = 0;
  if (!ConvertText(text, converted, seconds)) return false;
  value = static_cast<std::int64_t>(seconds);
  return true;
}

std::string GetDateText(std::string& text) { return FormatText(text, "%F"); }

int GetWeekOfYear(std::string& text) {
  std::string week = FormatText(text, "%W");
  // Days before the year's first Monday give "00", so they read as 0, just as a failure does.
  return week.empty() ? 0 : std::atoi(week.c_str());
}

int GetYear(std::string& text) {
  std::string year = FormatText(text, "%Y");
  return year.empty() ? 0 : std::atoi(year.c_str());
}

std::string GetYearText(std::string& text) { return FormatText(text, "%Y"); }
