// Counting feature uses as the rows of a period arrive, so that memory follows the distinct
// combinations of teacher, school, feature and week, never the number of rows.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/year_week_finder.h"
#include "db/usage_record.h"

// The four texts of a use and the number of uses counted for them, the texts seen in storage
// that outlives this value (the counter's texts, or a record). Seen as a UsageRecord, it gives
// a copy of its texts with an empty time.
struct CountedUsage {
  std::string_view teacherLoginName;
  std::string_view teacherMachineName;
  std::string_view schoolName;
  std::string_view featureName;
  std::uint64_t uses = 0;
  // The numbers of the teacher texts (login, machine and school together) and of the feature
  // text in the counter that gave the record: equal numbers, equal texts, so that a report can
  // work a text out once per number. kNoNumber for a record seen in a list.
  static constexpr std::uint32_t kNoNumber = 0xFFFFFFFFu;
  std::uint32_t teacherNumber = kNoNumber;
  std::uint32_t featureNumber = kNoNumber;

  static CountedUsage Of(const UsageRecord& record) {
    return {record.teacherLoginName, record.teacherMachineName, record.schoolName,
            record.featureName, record.uses};
  }
  operator UsageRecord() const {
    UsageRecord record;
    record.teacherLoginName = teacherLoginName;
    record.teacherMachineName = teacherMachineName;
    record.schoolName = schoolName;
    record.featureName = featureName;
    record.uses = uses;
    return record;
  }
};

using CountedUsageList = std::vector<CountedUsage>;

// Every distinct text once, numbered in the order first met; a number stays valid, and the
// text it refers to stays in place, for the life of the interner.
class TextInterner {
 public:
  std::uint32_t Intern(std::string_view text);
  const std::string& Text(std::uint32_t id) const { return texts_[id]; }
  std::size_t size() const { return texts_.size(); }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::uint32_t idPlusOne = 0;  // 0: the slot is free
  };
  void Grow();

  std::deque<std::string> texts_;  // a deque never moves its elements
  std::vector<Slot> slots_ = std::vector<Slot>(64);  // open addressing, a power of two in size
};

// Distinct tuples of N texts, numbered in the order first met; each text of a new tuple is
// kept once in the interner given, so that a tuple's views stay valid for its life.
template <std::size_t N>
class TextTupleTable {
 public:
  using Tuple = std::array<std::string_view, N>;

  std::uint32_t Find(const Tuple& tuple, TextInterner& texts);
  const Tuple& operator[](std::uint32_t id) const { return tuples_[id]; }
  std::size_t size() const { return tuples_.size(); }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t idPlusOne = 0;  // 0: the slot is free
  };
  void Grow();

  std::vector<Tuple> tuples_;
  std::vector<Slot> slots_ = std::vector<Slot>(std::size_t {1} << kFirstBits);
  int bits_ = kFirstBits;
  static constexpr int kFirstBits = 8;
};

// The rows of a period counted by login, machine, school, feature, year and week.
class WeeklyUsageCounter {
 public:
  // Counts one row; the texts are the raw column values (a null value as the empty text).
  void Add(std::string_view login, std::string_view machine, std::string_view school,
           std::string_view feature, std::string_view time);

  // The combinations counted for one week of one year, each with its number of uses, the texts
  // seen in the counter (valid while it lives); empty when the week had no row. Safe to call
  // from several threads while no row is being added.
  CountedUsageList RecordsOfWeek(int year, int week) const;

  std::uint64_t rows() const { return rows_; }
  std::size_t combinations() const { return used_; }

 private:
  // The counts of one year-week: a slot counts the uses of one teacher (its number in the upper
  // half of the key) with one feature (in the lower half).
  struct WeekCounts {
    struct Slot {
      std::uint64_t key = 0;
      std::uint64_t uses = 0;  // 0: the slot is free
    };
    void Add(std::uint64_t key);
    void Grow();

    std::vector<Slot> slots = std::vector<Slot>(std::size_t {1} << kFirstBits);
    int bits = kFirstBits;
    std::size_t used = 0;
    static constexpr int kFirstBits = 6;
  };
  WeekCounts& CountsOfWeek(int year, int week);

  // Few teachers and fewer features against many rows: their tables stay in the cache. The
  // counts are kept week by week, so that while the rows of one week arrive, as they mostly do
  // in the order of time, the counts they touch stay in the cache as well.
  TextInterner texts_;  // each distinct text
  TextTupleTable<3> teachers_;
  TextTupleTable<1> features_;
  YearWeekFinder weeks_;
  std::unordered_map<std::int64_t, std::uint32_t> yearWeekNumbers_;  // year * 100 + week
  std::deque<WeekCounts> weekCounts_;  // by year-week number
  std::int64_t lastYearWeek_ = -1;
  WeekCounts* lastWeekCounts_ = nullptr;
  std::size_t used_ = 0;
  std::uint64_t rows_ = 0;
};
