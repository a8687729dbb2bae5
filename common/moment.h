// The moments that begin and end a period: read once from the command line's texts, carried as
// a calendar day and the microseconds into it, and written back as the texts the server, the
// file names and the messages take.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/calendar_day.h"

inline constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;
inline constexpr std::int64_t kMicrosecondsPerDay = 86'400 * kMicrosecondsPerSecond;

// A moment as the server's timestamps hold it (without a time zone), ordered as they are.
struct Moment {
  CalendarDay day = 0;
  std::int64_t microsecond = 0;  // into the day: 0 to kMicrosecondsPerDay - 1

  friend auto operator<=>(const Moment&, const Moment&) = default;
};

// What a date alone names: as the begin of a period its midnight, as the end the last
// microsecond of the day, so that the period holds the whole day.
enum class MomentRole { kBegin, kEnd };

// The moment of a period text: wholly a date "Y-M-D" or a date-time "Y-M-D h:m:s" (white space
// allowed before each number, between the date and the time and at the end), the year written
// with at least four digits, naming a real moment of the years 1 to 294276, those the server's
// timestamps hold. Nothing otherwise.
std::optional<Moment> ParseMoment(std::string_view text, MomentRole role);

// As ParseMoment, for a text from the command line: one that is not a moment is said on
// standard output, "error in format string <text>", and false returned with moment untouched.
bool ReadPeriodMoment(const std::string& text, MomentRole role, Moment& moment);

// Says on standard output that text is no date-time the tool reads: "error in format string
// <text>", the text up to a zero byte as it came from a command line.
void PrintFormatError(const std::string& text);

// "YYYY-MM-DD hh:mm:ss", the year with at least four digits, and the microseconds after a point
// when there are any ("2019-12-13 23:59:59.999999"): the text the server is handed.
std::string MomentText(const Moment& moment);

// "YYYY-MM-DD": the date that file names and page titles write.
std::string MomentDateText(const Moment& moment);

// How a message names a moment: MomentText, or "the end of YYYY-MM-DD" for the last
// microsecond of a day.
std::string ReadableMomentText(const Moment& moment);

// The moment is the first of its day.
bool IsMidnight(const Moment& moment);

// The moment is within the last second of its day: a period that ends there holds its day whole
// as far as the tool's weeks go, which are not cut for a fraction of a second.
bool IsInLastSecondOfDay(const Moment& moment);
