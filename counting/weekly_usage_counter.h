// Counting feature uses as the rows of a period arrive, so that memory follows the distinct
// combinations of teacher, school, feature and week, never the number of rows.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "counting/teacher_keys.h"
#include "counting/text_tables.h"
#include "counting/usage_tallies.h"

// The counts of one week: a slot counts the uses of one teacher with one feature (by their
// numbers in the counter's tables), in 12 bytes; the rare uses beyond what a slot holds go to a
// table beside. Slots live in an open-addressing table until the week is packed: then they are
// kept in a sorted list, where they take a third of the memory, and what comes later is counted
// in a new table beside it.
class WeekCounts {
 public:
  struct Slot {
    std::uint32_t teacher = 0;
    std::uint32_t feature = 0;
    std::uint32_t uses = 0;  // 0: the slot is free
  };
  void Add(std::uint32_t teacher, std::uint32_t feature, std::uint64_t uses,
           std::uint32_t slotLimit);
  std::uint64_t UsesOf(const Slot& slot) const;
  // Where Add looks first for the combination, for the caller to fetch into the cache before it
  // counts there (a function that only fetched, having no effect the compiler must keep, would
  // be left out); null without a table.
  const Slot* FirstSlotOf(std::uint32_t teacher, std::uint32_t feature) const;
  // Packs the slots of the table into the sorted list, when there are enough of them to be
  // worth it: for a week whose rows have nearly all come. The table given up goes to spare,
  // unless spare is already as large: for another week to count in (StartWith), which spares
  // the memory system a fresh table and its doublings each week.
  void Pack(std::vector<Slot>& spare);
  void Pack() {
    std::vector<Slot> dropped;
    Pack(dropped);
  }
  // Counts from now on in table, whatever it holds, if there is none yet: a table given up by
  // another week, its size a power of two and at least 2^kFirstBits.
  void StartWith(std::vector<Slot>&& table);
  // Calls visit with every slot counted, each combination once: first the packed ones, as
  // many as packed() and in the order of their teachers' numbers, then the others in no order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const Slot& slot : packed_) visit(slot);
    for (const Slot& slot : slots_) {
      if (slot.uses != 0) visit(slot);
    }
  }
  // The combinations of teacher and feature counted.
  std::size_t used() const { return used_; }
  std::size_t packed() const { return packed_.size(); }

 private:
  void Grow();
  // A type, not a function, so that the merge and the search of the packed slots, all in
  // this class's source, inline it.
  struct ComesBefore {
    bool operator()(const Slot& a, const Slot& b) const;
  };

  // None until the first use: an empty week, of which a long period may pass millions, costs
  // no memory.
  std::vector<Slot> slots_;
  std::unordered_map<std::uint64_t, std::uint64_t> usesBeyondSlots_;
  int bits_ = kFirstBits - 1;
  std::vector<Slot> packed_;  // sorted by teacher, then feature
  std::size_t used_ = 0;      // packed and in the table
  std::size_t inTable_ = 0;
  static constexpr int kFirstBits = 6;
  // Smaller tables stay as they are: packing them would save little, and rows in no order of
  // time, which leave a week at every row, would pack it again and again.
  static constexpr std::size_t kPackedFromSlots = 1024;
};

// A week's counts taken out of the counter, to be made into the week's tallies on any thread
// while the counter goes on counting: only teachers and features numbered before it was taken
// are read, where the counter's tables never move them.
class CountedWeek {
 public:
  CountedWeek() = default;
  bool empty() const { return counts_.used() == 0; }
  // The combinations of teacher and feature counted.
  std::size_t combinations() const { return counts_.used(); }
  // The tallies, their texts seen in the counter's tables (valid while the counter lives).
  UsageTallies Tally() const;

 private:
  friend class WeeklyUsageCounter;
  CountedWeek(WeekCounts counts, const TextTupleTable<3>& teachers,
              const KeyPrefixes& keyPrefixes, const TextTupleTable<1>& features,
              NumberedSchools schools)
      : counts_(std::move(counts)),
        teachers_(&teachers),
        keyPrefixes_(&keyPrefixes),
        features_(&features),
        schools_(schools) {}

  WeekCounts counts_;
  const TextTupleTable<3>* teachers_ = nullptr;
  const KeyPrefixes* keyPrefixes_ = nullptr;
  const TextTupleTable<1>* features_ = nullptr;
  NumberedSchools schools_;
};

// The rows of a period counted by login, machine, school, feature and week.
class WeeklyUsageCounter {
 public:
  // slotLimit: the uses a counting slot holds before the rest go to a table beside it (lower
  // than the default only to try that table).
  explicit WeeklyUsageCounter(std::uint32_t slotLimit = 0xFFFFFFFFu) : slotLimit_(slotLimit) {}

  // Counts one row, or uses rows of one teacher and feature, in the week of the period that
  // holds its time (as the reader of the rows tells it); the texts are the raw column values (a
  // null value as the empty text).
  void Add(std::string_view login, std::string_view machine, std::string_view school,
           std::string_view feature, std::size_t week, std::uint64_t uses = 1);

  // Counts every use of one teacher: features[i] used once in week weeks[i]. The teacher is
  // looked up once, however long its texts.
  void AddTeacherUses(std::string_view login, std::string_view machine, std::string_view school,
                      std::span<const std::string_view> features,
                      std::span<const std::size_t> weeks);

  // The counts of one week, to be tallied on any thread (also while this one adds rows); empty
  // when the week had no row. The counter forgets the week's counts: a week is taken once its
  // rows are all in, so that memory holds the weeks still arriving.
  CountedWeek TakeWeekCounts(std::size_t week);
  // The same tallied at once.
  UsageTallies TakeWeek(std::size_t week) { return TakeWeekCounts(week).Tally(); }

  // Gives back the memory that only counting more rows needs (the teachers' look-ups, the
  // largest part): for when the rows are all in. Rows counted after it are counted all the same,
  // the look-ups made again first.
  void ForgetLookups() {
    CountWaitingRows();
    teachers_.ForgetLookups();
  }

  // The distinct teacher keys of all rows counted.
  std::size_t DistinctTeacherKeys() {
    CountWaitingRows();
    return RankTeacherKeys(teachers_, &keyPrefixes_).keys;
  }

  // The combinations of teacher and feature counted in a week not yet taken.
  std::size_t CombinationsOf(std::size_t week);

  // The rows counted, each counting its uses.
  std::uint64_t rows() const { return rows_; }
  // The combinations counted, of the weeks taken as well.
  std::size_t combinations() {
    CountWaitingRows();
    return used_;
  }

 private:
  WeekCounts& CountsOfWeek(std::size_t week);
  // Counts the rows that wait in the batch, their teachers looked up together.
  void CountWaitingRows();
  // Gives the teachers kept since the last call their key prefixes and school numbers.
  void NumberNewTeachers();
  // Counts uses of the teacher with the feature in a week's counts, and any new combination.
  void CountIn(WeekCounts& counts, std::uint32_t teacher, std::uint32_t feature,
               std::uint64_t uses);

  // Few teachers and fewer features against many rows: their tables stay in the cache. The
  // counts are kept week by week, so that while the rows of one week arrive, as they mostly do
  // in the order of time, the counts they touch stay in the cache as well.
  TextTupleTable<3> teachers_;
  KeyPrefixes keyPrefixes_;  // of every teacher in teachers_, by number
  // The school of every teacher in teachers_, by number: its number in schools_.
  StableArray<std::uint32_t> schoolOf_;
  TextTupleTable<1> schools_;
  TextTupleTable<1> features_;
  std::unordered_map<std::size_t, std::uint32_t> weekNumbers_;  // by week of the period
  std::deque<WeekCounts> weekCounts_;  // by week number
  std::size_t lastWeek_ = kNoWeek;
  WeekCounts* lastWeekCounts_ = nullptr;
  // The table of the week packed last, for the next week to count in.
  std::vector<WeekCounts::Slot> spareSlots_;
  std::size_t used_ = 0;
  std::uint64_t rows_ = 0;
  // Rows wait in a batch, their teachers and their features each looked up together.
  struct WaitingRow {
    std::size_t week;
    std::uint64_t uses;
  };
  WaitingTuples<3> waitingTeachers_;
  WaitingTuples<1> waitingFeatures_;
  std::vector<WaitingRow> waiting_;
  std::uint32_t slotLimit_;
  static constexpr std::size_t kNoWeek = ~std::size_t {0};
};
