// Fuzzes the date-time text operations and checks every answer against a reading of the text
// of our own: a text is a date-time exactly when its numbers read as the two patterns read
// them, each number within the range of an int, and whatever is accepted comes back as a
// normalised calendar date that the time value agrees with.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "common/date_time_text.h"

namespace {

struct Reading {
  int count = 0;               // numbers read before the first mismatch
  long long numbers[6] = {};
};

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One signed decimal number as "%d" reads it (white space skipped first); false when there is
// none or it does not fit an int.
bool ReadNumber(const char*& p, long long& number) {
  while (IsSpace(*p)) ++p;
  const char* q = p;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (*q < '0' || *q > '9') return false;
  long long value = 0;
  bool tooLarge = false;
  for (; *q >= '0' && *q <= '9'; ++q) {
    if (!tooLarge) value = value * 10 + (*q - '0');
    if (value > 2147483648LL) tooLarge = true;
  }
  if (negative) value = -value;
  if (tooLarge || value > 2147483647LL || value < -2147483648LL) return false;
  number = value;
  p = q;
  return true;
}

// Reads text with "%d-%d-%d %d:%d:%d" (full) or "%d-%d-%d".
Reading Scan(const std::string& text, bool full) {
  static const char kSeparators[] = {'-', '-', ' ', ':', ':'};
  Reading reading;
  const char* p = text.c_str();
  int wanted = full ? 6 : 3;
  for (int i = 0; i < wanted; ++i) {
    if (i > 0) {
      char separator = kSeparators[i - 1];
      if (separator == ' ') {
        while (IsSpace(*p)) ++p;
      } else if (*p++ != separator) {
        break;
      }
    }
    if (!ReadNumber(p, reading.numbers[i])) break;
    reading.count = i + 1;
  }
  return reading;
}

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "date-time text check failed: %s for \"%s\"\n", what, text.c_str());
  std::abort();
}

bool SameFields(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A zone with daylight saving, and the format messages out of the way.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  // NormalizeTimeText: accepted exactly when one of the patterns reads, completed when only
  // the date pattern does.
  Reading full = Scan(input, true);
  Reading date = Scan(input, false);
  std::string normalised = input;
  bool accepted = NormalizeTimeText(normalised);
  if (accepted != (full.count == 6 || date.count == 3)) Fail("NormalizeTimeText answer", input);
  if (full.count == 6 && normalised != input) Fail("full text changed", input);
  if (full.count < 6 && accepted && normalised != input + " 00:00:00") Fail("completion", input);

  // ParseTimeText: the completed text must read as a full date-time.
  std::tm fields {};
  fields.tm_year = 12345;
  bool parsed = ParseTimeText(input, fields);
  Reading completed = Scan(normalised, true);
  bool expectReadable = accepted && completed.count == 6;
  if (parsed && !expectReadable) Fail("ParseTimeText accepted an unreadable text", input);
  if (!parsed && fields.tm_year != 12345) Fail("fields written on failure", input);

  std::int64_t value = 42;
  bool valued = ParseTimeValue(input, value);
  if (valued != parsed) Fail("ParseTimeValue and ParseTimeText disagree", input);
  if (!valued && value != 42) Fail("value written on failure", input);

  std::string dateResult = GetDateText(input);
  int week = GetWeekOfYear(input);
  int year = GetYear(input);
  std::string yearResult = GetYearText(input);

  if (!parsed) {
    if (!dateResult.empty() || week != 0 || year != 0 || !yearResult.empty()) {
      Fail("result for a rejected text", input);
    }
    // A readable text may only be refused when its time cannot be represented.
    if (expectReadable && completed.numbers[0] > -100000 && completed.numbers[0] < 100000 &&
        completed.numbers[1] > -100000 && completed.numbers[1] < 100000 &&
        completed.numbers[2] > -1000000 && completed.numbers[2] < 1000000) {
      Fail("a modest date-time was refused", input);
    }
    return 0;
  }

  // Accepted: the fields are normalised, and the time value names the same local time.
  if (fields.tm_mon < 0 || fields.tm_mon > 11 || fields.tm_mday < 1 || fields.tm_mday > 31 ||
      fields.tm_hour < 0 || fields.tm_hour > 23 || fields.tm_min < 0 || fields.tm_min > 59 ||
      fields.tm_sec < 0 || fields.tm_sec > 60 || fields.tm_yday < 0 || fields.tm_yday > 365 ||
      fields.tm_wday < 0 || fields.tm_wday > 6) {
    Fail("fields not normalised", input);
  }
  if (fields.tm_year > 2147483647 - 1900) Fail("year beyond an int", input);
  std::time_t seconds = static_cast<std::time_t>(value);
  std::tm local {};
  if (localtime_r(&seconds, &local) == nullptr || !SameFields(local, fields)) {
    Fail("time value and fields disagree", input);
  }

  // An ordinary date keeps its year, month and day.
  const long long* n = completed.numbers;
  if (n[1] >= 1 && n[1] <= 12 && n[2] >= 1 && n[2] <= 28 && n[3] >= 0 && n[3] <= 23 &&
      n[4] >= 0 && n[4] <= 59 && n[5] >= 0 && n[5] <= 59 &&
      (fields.tm_year + 1900LL != n[0] || fields.tm_mon + 1 != n[1] || fields.tm_mday != n[2])) {
    Fail("ordinary date changed", input);
  }

  if (year != fields.tm_year + 1900) Fail("GetYear", input);
  if (yearResult != std::to_string(year)) Fail("GetYearText", input);
  if (week < 0 || week > 53) Fail("GetWeekOfYear range", input);
  if (week != (fields.tm_yday + 7 - (fields.tm_wday + 6) % 7) / 7) Fail("GetWeekOfYear", input);
  char expectedDate[64];
  std::snprintf(expectedDate, sizeof expectedDate, "%04d-%02d-%02d", year, fields.tm_mon + 1,
                fields.tm_mday);
  if (dateResult != expectedDate) Fail("GetDateText", input);
  return 0;
}
