// Counting feature uses as the rows of a period arrive, so that memory follows the distinct
// combinations of teacher, school, feature and week, never the number of rows.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/year_week_finder.h"
#include "db/usage_record.h"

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

// The rows of a period counted by login, machine, school, feature, year and week.
class WeeklyUsageCounter {
 public:
  WeeklyUsageCounter();

  // Counts one row; the texts are the raw column values (a null value as the empty text).
  void Add(std::string_view login, std::string_view machine, std::string_view school,
           std::string_view feature, std::string_view time);

  // Sorts the counts by week; call once the rows are all in, before RecordsOfWeek.
  void Finish();

  // The combinations counted for one week of one year, each as a record that carries its number
  // of uses (time left empty); empty when the week had no row. Safe to call from several threads
  // at once after Finish.
  UsageRecordList RecordsOfWeek(int year, int week) const;

  std::uint64_t rows() const { return rows_; }
  std::size_t combinations() const { return used_; }

 private:
  // A slot counts the uses of one (texts, week) pair: the number of the four texts in its upper
  // half, the number of the year-week in its lower half.
  struct Slot {
    std::uint64_t key = 0;
    std::uint64_t uses = 0;  // 0: the slot is free
  };
  struct Texts {
    std::uint32_t login, machine, school, feature;
  };
  std::uint32_t YearWeekNumber(int year, int week);
  void Grow();

  TextInterner texts_;          // each distinct text
  TextInterner joinedTexts_;    // each distinct combination of the four texts, joined
  std::vector<Texts> textsOf_;  // the texts of each combination, by its number
  std::string joined_;          // room to join the texts of a row
  YearWeekFinder weeks_;
  std::unordered_map<std::int64_t, std::uint32_t> yearWeekNumbers_;  // year * 100 + week
  std::int64_t lastYearWeek_ = -1;
  std::uint32_t lastYearWeekNumber_ = 0;
  std::vector<Slot> slots_;  // open addressing, linear probing, a power of two in size
  int slotBits_ = 0;
  std::size_t used_ = 0;
  std::uint64_t rows_ = 0;
  // The slots of each year-week number, filled by Finish.
  std::vector<std::vector<std::uint32_t>> byYearWeek_;
};
