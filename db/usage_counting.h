// Counting feature uses as the rows of a period arrive, so that memory follows the distinct
// combinations of teacher, school, feature and week, never the number of rows.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/usage_record.h"

// Every distinct text once, numbered in the order first met; a number stays valid, and the
// text it refers to stays in place, for the life of the interner.
class TextInterner {
 public:
  std::uint32_t Intern(std::string_view text);
  const std::string& Text(std::uint32_t id) const { return texts_[id]; }
  std::size_t size() const { return texts_.size(); }

 private:
  std::deque<std::string> texts_;  // a deque never moves its elements
  std::unordered_map<std::string_view, std::uint32_t> ids_;  // views into texts_
};

// Year and week of year of time texts, as GetYear and GetWeekOfYear give them, worked out once
// per calendar date. A time of day cannot move a date on a day whose midnight and last second
// exist 86399 seconds apart, so every time of such a day has the week of the day's first time.
// Times on days with a clock change, and texts that are not of the plain form
// "YYYY-MM-DD hh:mm:ss" (optionally followed by a fraction or a zone), are converted one by one.
class YearWeekFinder {
 public:
  void Find(std::string_view time, int& year, int& week);

 private:
  struct DateResult {
    bool plainDay = false;
    int year = 0;
    int week = 0;
  };
  static void Convert(std::string_view time, int& year, int& week);

  std::unordered_map<std::string, DateResult> byDate_;
};

// The rows of a period counted by login, machine, school, feature, year and week.
class WeeklyUsageCounter {
 public:
  WeeklyUsageCounter();

  // Counts one row; the texts are the raw column values (a null value as the empty text).
  void Add(std::string_view login, std::string_view machine, std::string_view school,
           std::string_view feature, std::string_view time);

  // The combinations counted for one week of one year, each as a record that carries its number
  // of uses (time left empty); empty when the week had no row. Call once the rows are all in.
  UsageRecordList RecordsOfWeek(int year, int week);

  std::uint64_t rows() const { return rows_; }
  std::size_t combinations() const { return used_; }

 private:
  struct Key {
    std::uint32_t login = 0, machine = 0, school = 0, feature = 0;
    std::int64_t yearWeek = 0;  // year * 100 + week
    bool operator==(const Key&) const = default;
  };
  struct Slot {
    Key key;
    std::uint64_t uses = 0;  // 0: the slot is free
  };
  static std::size_t HashOf(const Key& key);
  void Grow();

  TextInterner texts_;
  YearWeekFinder weeks_;
  std::vector<Slot> slots_;  // open addressing, linear probing, a power of two in size
  std::size_t used_ = 0;
  std::uint64_t rows_ = 0;
  // The slots of each year-week, filled when the rows are all in.
  std::unordered_map<std::int64_t, std::vector<std::uint32_t>> byWeek_;
  bool indexed_ = false;
};
