#include "db/usage_counting.h"

#include <ctime>

#include "app/date_time_text.h"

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

// True when the day exists as given and has no clock change.
bool IsPlainDay(int year, int month, int day) {
  std::time_t first = 0, last = 0;
  return ConvertsUnchanged(year, month, day, 0, 0, 0, first) &&
         ConvertsUnchanged(year, month, day, 23, 59, 59, last) && last - first == 86399;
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

std::uint32_t TextInterner::Intern(std::string_view text) {
  std::size_t hash = std::hash<std::string_view>()(text);
  std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  while (slots_[at].idPlusOne != 0) {
    const Slot& slot = slots_[at];
    if (slot.hash == hash && texts_[slot.idPlusOne - 1] == text) return slot.idPlusOne - 1;
    at = (at + 1) & mask;
  }
  auto id = static_cast<std::uint32_t>(texts_.size());
  texts_.emplace_back(text);
  slots_[at] = {hash, id + 1};
  // At most half full, so that a probe stays short.
  if (texts_.size() * 2 > slots_.size()) Grow();
  return id;
}

void TextInterner::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.idPlusOne == 0) continue;
    std::size_t at = slot.hash & mask;
    while (slots_[at].idPlusOne != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

void YearWeekFinder::Convert(std::string_view time, int& year, int& week) {
  std::string text(time);  // the operations may complete the text in place
  year = GetYear(text);
  week = GetWeekOfYear(text);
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
    if (result.plainDay) Convert(time, result.year, result.week);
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

namespace {

constexpr int kFirstSlotBits = 12;

// Appends text with its length in front, so that joined texts differ when any text differs.
void AppendWithLength(std::string& joined, std::string_view text) {
  auto length = static_cast<std::uint32_t>(text.size());
  joined.append(reinterpret_cast<const char*>(&length), sizeof length);
  joined.append(text);
}

std::size_t SlotOf(std::uint64_t key, int bits) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

}  // namespace

WeeklyUsageCounter::WeeklyUsageCounter()
    : slots_(std::size_t {1} << kFirstSlotBits), slotBits_(kFirstSlotBits) {}

std::uint32_t WeeklyUsageCounter::YearWeekNumber(int year, int week) {
  std::int64_t yearWeek = static_cast<std::int64_t>(year) * 100 + week;
  if (yearWeek == lastYearWeek_) return lastYearWeekNumber_;
  auto found = yearWeekNumbers_.find(yearWeek);
  if (found == yearWeekNumbers_.end()) {
    auto number = static_cast<std::uint32_t>(yearWeekNumbers_.size());
    found = yearWeekNumbers_.emplace(yearWeek, number).first;
  }
  lastYearWeek_ = yearWeek;
  lastYearWeekNumber_ = found->second;
  return found->second;
}

void WeeklyUsageCounter::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  ++slotBits_;
  std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.uses == 0) continue;
    std::size_t at = SlotOf(slot.key, slotBits_);
    while (slots_[at].uses != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

void WeeklyUsageCounter::Add(std::string_view login, std::string_view machine,
                             std::string_view school, std::string_view feature,
                             std::string_view time) {
  int year = 0, week = 0;
  weeks_.Find(time, year, week);
  std::uint32_t yearWeek = YearWeekNumber(year, week);

  joined_.clear();
  AppendWithLength(joined_, login);
  AppendWithLength(joined_, machine);
  AppendWithLength(joined_, school);
  AppendWithLength(joined_, feature);
  std::uint32_t combination = joinedTexts_.Intern(joined_);
  if (combination == textsOf_.size()) {
    textsOf_.push_back({texts_.Intern(login), texts_.Intern(machine), texts_.Intern(school),
                        texts_.Intern(feature)});
  }
  ++rows_;

  std::uint64_t key = (static_cast<std::uint64_t>(combination) << 32) | yearWeek;
  std::size_t mask = slots_.size() - 1;
  std::size_t at = SlotOf(key, slotBits_);
  while (slots_[at].uses != 0) {
    if (slots_[at].key == key) {
      ++slots_[at].uses;
      return;
    }
    at = (at + 1) & mask;
  }
  slots_[at].key = key;
  slots_[at].uses = 1;
  // At most seven tenths full, so that a probe stays short.
  if (++used_ * 10 > slots_.size() * 7) Grow();
}

void WeeklyUsageCounter::Finish() {
  byYearWeek_.assign(yearWeekNumbers_.size(), {});
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].uses == 0) continue;
    byYearWeek_[slots_[i].key & 0xFFFFFFFFu].push_back(static_cast<std::uint32_t>(i));
  }
}

UsageRecordList WeeklyUsageCounter::RecordsOfWeek(int year, int week) const {
  UsageRecordList records;
  auto found = yearWeekNumbers_.find(static_cast<std::int64_t>(year) * 100 + week);
  if (found == yearWeekNumbers_.end() || found->second >= byYearWeek_.size()) return records;
  const std::vector<std::uint32_t>& slots = byYearWeek_[found->second];
  records.reserve(slots.size());
  for (std::uint32_t index : slots) {
    const Slot& slot = slots_[index];
    const Texts& texts = textsOf_[slot.key >> 32];
    UsageRecord& record = records.emplace_back();
    record.teacherLoginName = texts_.Text(texts.login);
    record.teacherMachineName = texts_.Text(texts.machine);
    record.schoolName = texts_.Text(texts.school);
    record.featureName = texts_.Text(texts.feature);
    record.uses = slot.uses;
  }
  return records;
}
