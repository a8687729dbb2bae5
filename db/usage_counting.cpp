#include "db/usage_counting.h"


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
