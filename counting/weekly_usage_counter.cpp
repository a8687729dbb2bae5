#include "counting/weekly_usage_counter.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "counting/radix_sort.h"

namespace {

std::uint64_t KeyOf(std::uint32_t teacher, std::uint32_t feature) {
  return (std::uint64_t {teacher} << 32) | feature;
}

// Sorts slots by teacher, then feature. A week's teachers and features span few of the key's
// eight bytes, so that a radix sort costs a few passes over the slots.
void SortByTeacherAndFeature(std::span<WeekCounts::Slot> slots,
                             std::span<WeekCounts::Slot> scratch) {
  RadixSort(slots, scratch,
            [](const WeekCounts::Slot& slot) { return KeyOf(slot.teacher, slot.feature); });
}

}  // namespace

bool WeekCounts::ComesBefore::operator()(const Slot& a, const Slot& b) const {
  return KeyOf(a.teacher, a.feature) < KeyOf(b.teacher, b.feature);
}

void WeekCounts::Add(std::uint32_t teacher, std::uint32_t feature, std::uint64_t uses,
                     std::uint32_t slotLimit) {
  if (uses == 0) return;
  if (slots_.empty()) Grow();
  std::size_t mask = slots_.size() - 1;
  std::size_t at = SlotOf(KeyOf(teacher, feature), bits_);
  Slot* found = nullptr;
  while (slots_[at].uses != 0) {
    if (slots_[at].teacher == teacher && slots_[at].feature == feature) {
      found = &slots_[at];
      break;
    }
    at = (at + 1) & mask;
  }
  if (found == nullptr && !packed_.empty()) {
    // A late row of a packed week: its combination may be among the packed ones.
    Slot sought {teacher, feature, 0};
    auto place = std::lower_bound(packed_.begin(), packed_.end(), sought, ComesBefore {});
    if (place != packed_.end() && place->teacher == teacher && place->feature == feature) {
      found = &*place;
    }
  }
  if (found == nullptr) {
    // At most seven tenths full, so that a probe stays short.
    if ((inTable_ + 1) * 10 > slots_.size() * 7) {
      Grow();
      Add(teacher, feature, uses, slotLimit);
      return;
    }
    ++used_;
    ++inTable_;
    found = &slots_[at];
    *found = {teacher, feature, 0};
  }
  // What the slot cannot hold goes to the table beside it.
  std::uint64_t room = slotLimit - found->uses;
  std::uint64_t held = std::min(room, uses);
  found->uses += static_cast<std::uint32_t>(held);
  if (held < uses) usesBeyondSlots_[KeyOf(teacher, feature)] += uses - held;
}

void WeekCounts::Pack(std::vector<Slot>& spare) {
  // A table an eighth of the packed list or less waits: each packing copies the whole list.
  if (slots_.size() < kPackedFromSlots || inTable_ * 8 <= packed_.size()) return;
  // The slots in use are gathered at the front of the table and sorted there; the list's new
  // memory is the sort's scratch before it takes the result.
  std::size_t gathered = 0;
  for (const Slot& slot : slots_) {
    if (slot.uses != 0) slots_[gathered++] = slot;
  }
  std::span<Slot> fresh(slots_.data(), gathered);
  std::vector<Slot> packed(packed_.size() + fresh.size());
  SortByTeacherAndFeature(fresh, std::span(packed).first(fresh.size()));
  if (packed_.empty()) {
    std::copy(fresh.begin(), fresh.end(), packed.begin());
  } else {
    // No combination is both packed and in the table: Add looks in both.
    std::merge(packed_.begin(), packed_.end(), fresh.begin(), fresh.end(), packed.begin(),
               ComesBefore {});
  }
  packed_.swap(packed);
  if (spare.size() < slots_.size()) spare.swap(slots_);
  std::vector<Slot>().swap(slots_);
  bits_ = kFirstBits - 1;
  inTable_ = 0;
}

void WeekCounts::StartWith(std::vector<Slot>&& table) {
  if (!slots_.empty() || table.size() < (std::size_t {1} << kFirstBits)) return;
  slots_ = std::move(table);
  std::fill(slots_.begin(), slots_.end(), Slot {});
  bits_ = std::countr_zero(slots_.size());
}

const WeekCounts::Slot* WeekCounts::FirstSlotOf(std::uint32_t teacher,
                                                std::uint32_t feature) const {
  return slots_.empty() ? nullptr : &slots_[SlotOf(KeyOf(teacher, feature), bits_)];
}

std::uint64_t WeekCounts::UsesOf(const Slot& slot) const {
  if (usesBeyondSlots_.empty()) return slot.uses;
  auto beyond = usesBeyondSlots_.find(KeyOf(slot.teacher, slot.feature));
  return slot.uses + (beyond == usesBeyondSlots_.end() ? 0 : beyond->second);
}

void WeekCounts::Grow() {
  std::vector<Slot> old(std::max(slots_.size() * 2, std::size_t {1} << kFirstBits));
  old.swap(slots_);
  ++bits_;
  std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.uses == 0) continue;
    std::size_t at = SlotOf(KeyOf(slot.teacher, slot.feature), bits_);
    while (slots_[at].uses != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

WeekCounts& WeeklyUsageCounter::CountsOfWeek(std::size_t week) {
  if (week == lastWeek_) return *lastWeekCounts_;
  auto found = weekNumbers_.find(week);
  const bool isNew = found == weekNumbers_.end();
  if (isNew) {
    found = weekNumbers_.emplace(week, static_cast<std::uint32_t>(weekCounts_.size())).first;
    weekCounts_.emplace_back();
  }
  // The rows mostly come in the order of time: the week they leave is done with, or nearly.
  if (lastWeekCounts_ != nullptr) lastWeekCounts_->Pack(spareSlots_);
  if (isNew) weekCounts_.back().StartWith(std::move(spareSlots_));
  lastWeek_ = week;
  lastWeekCounts_ = &weekCounts_[found->second];
  return *lastWeekCounts_;
}

void WeeklyUsageCounter::Add(std::string_view login, std::string_view machine,
                             std::string_view school, std::string_view feature, std::size_t week,
                             std::uint64_t uses) {
  rows_ += uses;
  waiting_.push_back({week, uses});
  // The two batches fill together.
  waitingFeatures_.Add({feature});
  if (waitingTeachers_.Add({login, machine, school})) CountWaitingRows();
}

void WeeklyUsageCounter::AddTeacherUses(std::string_view login, std::string_view machine,
                                        std::string_view school,
                                        std::span<const std::string_view> features,
                                        std::span<const std::size_t> weeks) {
  CountWaitingRows();
  std::uint32_t teacher = teachers_.Find({login, machine, school});
  NumberNewTeachers();
  for (std::size_t i = 0; i < features.size(); ++i) {
    std::uint32_t feature = features_.Find({features[i]});
    CountIn(CountsOfWeek(weeks[i]), teacher, feature, 1);
  }
  rows_ += features.size();
}

void WeeklyUsageCounter::CountIn(WeekCounts& counts, std::uint32_t teacher,
                                 std::uint32_t feature, std::uint64_t uses) {
  std::size_t usedBefore = counts.used();
  counts.Add(teacher, feature, uses, slotLimit_);
  used_ += counts.used() - usedBefore;
}

void WeeklyUsageCounter::NumberNewTeachers() {
  // New teachers' texts were just kept: their prefixes and schools are read from the cache.
  while (keyPrefixes_.size() < teachers_.size()) {
    TeacherTexts texts = teachers_[static_cast<std::uint32_t>(keyPrefixes_.size())];
    keyPrefixes_.push_back(KeyPrefixOf(texts));
    schoolOf_.push_back(schools_.Find({texts[kSchoolText]}));
  }
}

void WeeklyUsageCounter::CountWaitingRows() {
  if (waiting_.empty()) return;
  std::span<const std::uint32_t> teachers = waitingTeachers_.FindIn(teachers_);
  std::span<const std::uint32_t> features = waitingFeatures_.FindIn(features_);
  NumberNewTeachers();
  // A week's table is larger than the cache when it counts many combinations: the slots of the
  // rows some places on, in the same week, are fetched while these are counted.
  constexpr std::size_t kFetchAhead = 8;
  for (std::size_t r = 0; r < waiting_.size(); ++r) {
    WeekCounts& counts = CountsOfWeek(waiting_[r].week);
    if (std::size_t ahead = r + kFetchAhead;
        ahead < waiting_.size() && waiting_[ahead].week == waiting_[r].week) {
      __builtin_prefetch(counts.FirstSlotOf(teachers[ahead], features[ahead]));
    }
    CountIn(counts, teachers[r], features[r], waiting_[r].uses);
  }
  waiting_.clear();
}

std::size_t WeeklyUsageCounter::CombinationsOf(std::size_t week) {
  CountWaitingRows();
  auto found = weekNumbers_.find(week);
  return found == weekNumbers_.end() ? 0 : weekCounts_[found->second].used();
}

CountedWeek WeeklyUsageCounter::TakeWeekCounts(std::size_t week) {
  CountWaitingRows();
  auto found = weekNumbers_.find(week);
  if (found == weekNumbers_.end()) return CountedWeek();
  WeekCounts counts;
  std::swap(counts, weekCounts_[found->second]);
  if (lastWeekCounts_ == &weekCounts_[found->second]) {
    lastWeek_ = kNoWeek;
    lastWeekCounts_ = nullptr;
  }
  return CountedWeek(std::move(counts), teachers_, keyPrefixes_, features_,
                     {&schoolOf_, &schools_});
}

UsageTallies CountedWeek::Tally() const {
  if (empty()) return UsageTallies();
  // The uses in the order of their teachers' numbers (the packed ones are; those counted after
  // are sorted and merged in), so that a teacher's place is that of its run; the few features
  // get places in the order of their numbers.
  std::vector<TeacherFeatureUses> uses;
  uses.reserve(counts_.used());
  std::uint32_t featureEnd = 0;
  counts_.ForEach([&](const WeekCounts::Slot& slot) {
    uses.push_back({slot.teacher, slot.feature, counts_.UsesOf(slot)});
    featureEnd = std::max(featureEnd, slot.feature + 1);
  });
  auto byTeacher = [](const TeacherFeatureUses& a, const TeacherFeatureUses& b) {
    return a.teacher < b.teacher;
  };
  auto unpacked = uses.begin() + static_cast<std::ptrdiff_t>(counts_.packed());
  std::sort(unpacked, uses.end(), byTeacher);
  std::inplace_merge(uses.begin(), unpacked, uses.end(), byTeacher);

  // Only features numbered before the week was taken are read: the table may be growing.
  constexpr std::uint32_t kUnused = 0xFFFFFFFFu;
  std::vector<std::uint32_t> placeOfFeature(featureEnd, kUnused);
  for (const TeacherFeatureUses& use : uses) placeOfFeature[use.feature] = 0;
  std::vector<NumberedUses> teachers, features;
  for (std::uint32_t number = 0; number < featureEnd; ++number) {
    if (placeOfFeature[number] == kUnused) continue;
    placeOfFeature[number] = static_cast<std::uint32_t>(features.size());
    features.push_back({number, 0});
  }
  std::vector<std::uint32_t> teacherNumbers;
  for (TeacherFeatureUses& use : uses) {
    if (teacherNumbers.empty() || teacherNumbers.back() != use.teacher) {
      teacherNumbers.push_back(use.teacher);
      teachers.push_back({use.teacher, 0});
    }
    use.teacher = static_cast<std::uint32_t>(teacherNumbers.size() - 1);
    teachers.back().uses += use.uses;
    use.feature = placeOfFeature[use.feature];
    features[use.feature].uses += use.uses;
  }
  TeacherKeyRanks ranks = RankTeacherKeys(*teachers_, teacherNumbers, keyPrefixes_);
  // The texts stay in the counter's tables, which outlive the week's reports.
  return TallyMaker::Make(*teachers_, teachers, ranks, *features_, features, uses, nullptr,
                          schools_);
}
