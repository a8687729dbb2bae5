/*
 * Counts feature uses per week with open-addressing hash tables that probe linearly and double
 * once too full. TextInterner keeps each distinct text once under a dense id, and TextTupleTable
 * gives each distinct tuple of texts an id, keeping interned texts rather than the caller's.
 * WeeklyUsageCounter::Add maps a row's time to a year and week, its teacher and feature to ids,
 * and counts the packed pair in that week's table. RecordsOfWeek turns a week's counts back into
 * texts.
 */
#include "db/usage_counting.h"

#include <cstring>

// The slot count must be a power of two, so that the mask stands for a modulo. An id is stored
// plus one, so a zero marks an empty slot.
std::uint32_t TextInterner::Intern(std::string_view text) {
  std::size_t hash = std::hash<std::string_view>()(text);
  std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  while (slots_[at].idPlusOne != 0) {
    const Slot& slot = slots_[at];
    // Comparing the stored hash first skips most text comparisons on a collision.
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

// Old slots are placed again by their stored hashes, with no text hashed anew, and every id stays
// as it was.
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

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) {
  hash = (hash ^ value) * kGolden;
  return hash ^ (hash >> 32);
}

// Adds text and its length to hash, eight bytes at a time.
std::uint64_t HashText(std::uint64_t hash, std::string_view text) {
  const char* at = text.data();
  std::size_t left = text.size();
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    hash = Mix(hash, word);
  }
  std::uint64_t tail = 0;
  if (left > 0) std::memcpy(&tail, at, left);
  // The length goes into the top byte of the last word, so "ab" and "ab\0", whose zero-padded
  // tails are equal, feed different words. The same holds for ("a","bc") against ("ab","c").
  return Mix(hash, tail ^ (static_cast<std::uint64_t>(text.size()) << 56));
}

// This takes the top bits of the product. With bits of 10 the result lies in 0..1023, so bits must
// be the log2 of the slot count.
std::size_t SlotOf(std::uint64_t key, int bits) {
  return static_cast<std::size_t>((key * kGolden) >> (64 - bits));
}

}  // namespace

template <std::size_t N>
std::uint32_t TextTupleTable<N>::Find(const Tuple& tuple, TextInterner& texts) {
  // The texts are hashed and compared where they are: no joined copy per row.
  std::uint64_t hash = 0;
  for (std::string_view text : tuple) hash = HashText(hash, text);
  std::size_t mask = slots_.size() - 1;
  std::size_t at = SlotOf(hash, bits_);
  while (slots_[at].idPlusOne != 0) {
    const Slot& slot = slots_[at];
    if (slot.hash == hash && tuples_[slot.idPlusOne - 1] == tuple) return slot.idPlusOne - 1;
    at = (at + 1) & mask;
  }
  auto id = static_cast<std::uint32_t>(tuples_.size());
  Tuple& kept = tuples_.emplace_back();
  // The kept tuple holds the interner's texts, not the caller's views, which may point into a row
  // that is gone later.
  for (std::size_t i = 0; i < N; ++i) kept[i] = texts.Text(texts.Intern(tuple[i]));
  slots_[at] = {hash, id + 1};
  // At most half full, so that a probe stays short.
  if (tuples_.size() * 2 > slots_.size()) Grow();
  return id;
}

template <std::size_t N>
void TextTupleTable<N>::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  // This keeps bits_ equal to the log2 of the doubled size, which SlotOf needs.
  ++bits_;
  std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.idPlusOne == 0) continue;
    std::size_t at = SlotOf(slot.hash, bits_);
    while (slots_[at].idPlusOne != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

// The members are defined here, so only these two sizes exist: one text for features and three for
// teachers.
template class TextTupleTable<1>;
template class TextTupleTable<3>;

// A count of zero marks an empty slot, so any key that is present has a count of at least one.
void WeeklyUsageCounter::WeekCounts::Add(std::uint64_t key) {
  std::size_t mask = slots.size() - 1;
  std::size_t at = SlotOf(key, bits);
  while (slots[at].uses != 0) {
    if (slots[at].key == key) {
      ++slots[at].uses;
      return;
    }
    at = (at + 1) & mask;
  }
  slots[at] = {key, 1};
  // At most seven tenths full, so that a probe stays short.
  if (++used * 10 > slots.size() * 7) Grow();
}

void WeeklyUsageCounter::WeekCounts::Grow() {
  std::vector<Slot> old(slots.size() * 2);
  old.swap(slots);
  ++bits;
  std::size_t mask = slots.size() - 1;
  for (const Slot& slot : old) {
    if (slot.uses == 0) continue;
    std::size_t at = SlotOf(slot.key, bits);
    while (slots[at].uses != 0) at = (at + 1) & mask;
    slots[at] = slot;
  }
}

// The year and week form one number, so 2020 week 9 becomes 202009. Rows tend to come week by
// week, and the last week found is cached to skip the map lookup.
WeeklyUsageCounter::WeekCounts& WeeklyUsageCounter::CountsOfWeek(int year, int week) {
  std::int64_t yearWeek = static_cast<std::int64_t>(year) * 100 + week;
  if (yearWeek == lastYearWeek_) return *lastWeekCounts_;
  auto found = yearWeekNumbers_.find(yearWeek);
  if (found == yearWeekNumbers_.end()) {
    found = yearWeekNumbers_.emplace(yearWeek, static_cast<std::uint32_t>(weekCounts_.size()))
                .first;
    weekCounts_.emplace_back();
  }
  lastYearWeek_ = yearWeek;
  lastWeekCounts_ = &weekCounts_[found->second];
  return *lastWeekCounts_;
}

void WeeklyUsageCounter::Add(std::string_view login, std::string_view machine,
                             std::string_view school, std::string_view feature,
                             std::string_view time) {
  int year = 0, week = 0;
  weeks_.Find(time, year, week);
  WeekCounts& counts = CountsOfWeek(year, week);
  std::uint64_t teacher = teachers_.Find({login, machine, school}, texts_);
  std::uint64_t featureNumber = features_.Find({feature}, texts_);
  ++rows_;
  std::size_t usedBefore = counts.used;
  // The teacher id fills the high 32 bits and the feature id the low ones. used_ grows only when
  // the key is new in this week.
  counts.Add((teacher << 32) | featureNumber);
  used_ += counts.used - usedBefore;
}

// A week that was never counted gives an empty list. Records come in slot order, not in the order
// the rows came.
CountedUsageList WeeklyUsageCounter::RecordsOfWeek(int year, int week) const {
  CountedUsageList records;
  auto found = yearWeekNumbers_.find(static_cast<std::int64_t>(year) * 100 + week);
  if (found == yearWeekNumbers_.end()) return records;
  const WeekCounts& counts = weekCounts_[found->second];
  records.reserve(counts.used);
  for (const WeekCounts::Slot& slot : counts.slots) {
    if (slot.uses == 0) continue;
    auto teacher = static_cast<std::uint32_t>(slot.key >> 32);
    auto feature = static_cast<std::uint32_t>(slot.key);
    const auto& texts = teachers_[teacher];
    // The teacher's texts come in the order Add gave them: login, machine, then school.
    records.push_back(
        {texts[0], texts[1], texts[2], features_[feature][0], slot.uses, teacher, feature});
  }
  return records;
}
