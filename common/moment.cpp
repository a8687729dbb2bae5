#include "common/moment.h"

#include <cstdio>

#include "platform/console_output.h"

namespace {

// The last year the server's timestamps reach.
constexpr int kLastStorableYear = 294276;

// Reads a period text from its start; the end of the text reads as '\0', which a text that
// holds one never gets to.
class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool AtEnd() const { return at_ == text_.size(); }
  std::size_t Position() const { return at_; }

  void SkipSpace() {
    while (Peek() == ' ' || (Peek() >= '\t' && Peek() <= '\r')) ++at_;
  }

  // The decimal digits here (none of them: false) into number, which saturates well above any
  // valid field, and their count into digits.
  bool ReadDigits(int& number, int& digits) {
    number = 0;
    digits = 0;
    for (; Peek() >= '0' && Peek() <= '9'; ++at_, ++digits) {
      if (number < 100000000) number = number * 10 + (Peek() - '0');
    }
    return digits > 0;
  }

  // The separator (if any), then white space and the digits of the next field.
  bool ReadField(char separator, int& number, int& digits) {
    if (separator != '\0') {
      if (Peek() != separator) return false;
      ++at_;
    }
    SkipSpace();
    return ReadDigits(number, digits);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<Moment> ParseMoment(std::string_view text, MomentRole role) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  TextReader reader(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int yearDigits = 0, digits = 0;
  if (!reader.ReadField('\0', year, yearDigits) || !reader.ReadField('-', month, digits) ||
      !reader.ReadField('-', day, digits)) {
    return std::nullopt;
  }
  std::size_t afterDate = reader.Position();
  reader.SkipSpace();
  bool timeGiven = !reader.AtEnd();
  if (timeGiven) {
    // A time must be set off from the date by white space.
    if (reader.Position() == afterDate || !reader.ReadDigits(hour, digits) ||
        !reader.ReadField(':', minute, digits) || !reader.ReadField(':', second, digits)) {
      return std::nullopt;
    }
    reader.SkipSpace();
    if (!reader.AtEnd()) return std::nullopt;
  }
  if (yearDigits < 4 || year < 1 || year > kLastStorableYear || month < 1 || month > 12 ||
      day < 1 || static_cast<unsigned>(day) > DaysInMonth(year, static_cast<unsigned>(month)) ||
      hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  Moment moment;
  moment.day = DayOfDate(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  if (!timeGiven && role == MomentRole::kEnd) {
    moment.microsecond = kMicrosecondsPerDay - 1;
  } else {
    moment.microsecond = ((hour * 60 + minute) * 60 + second) * kMicrosecondsPerSecond;
  }
  return moment;
}

void PrintFormatError(const std::string& text) {
  platform::WriteText(stdout, "error in format string " + std::string(text.c_str()) + "\n");
}

bool ReadPeriodMoment(const std::string& text, MomentRole role, Moment& moment) {
  std::optional<Moment> read = ParseMoment(text, role);
  if (!read) {
    PrintFormatError(text);
    return false;
  }
  moment = *read;
  return true;
}

std::string MomentText(const Moment& moment) {
  std::int64_t seconds = moment.microsecond / kMicrosecondsPerSecond;
  int fraction = static_cast<int>(moment.microsecond % kMicrosecondsPerSecond);
  char time[32];
  std::snprintf(time, sizeof time, " %02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  std::string text = CalendarDayText(moment.day) + time;
  if (fraction != 0) {
    std::snprintf(time, sizeof time, ".%06d", fraction);
    text += time;
  }
  return text;
}

std::string MomentDateText(const Moment& moment) { return CalendarDayText(moment.day); }

std::string ReadableMomentText(const Moment& moment) {
  if (moment.microsecond == kMicrosecondsPerDay - 1) return "the end of " + MomentDateText(moment);
  return MomentText(moment);
}

bool IsMidnight(const Moment& moment) { return moment.microsecond == 0; }

bool IsInLastSecondOfDay(const Moment& moment) {
  return moment.microsecond >= kMicrosecondsPerDay - kMicrosecondsPerSecond;
}
