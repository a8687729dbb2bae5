// The records of a view gathered by teacher, for the reports that list or rank teachers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "counting/counted_usage.h"
#include "reports/record_view.h"

// One group per distinct teacher key, in byte order of the keys; a group holds the places of
// its records in the view, in the order of the view, so that its first record is the first met
// for the teacher. Records that carry their key's rank are grouped by number (as they stand
// when the view already orders them so); the others by comparing their keys. Either way at most
// n log n, and no key is built: a report builds the keys it writes.
class TeacherGroups {
 public:
  explicit TeacherGroups(const RecordView& records);

  std::size_t size() const { return starts_.size() - 1; }
  // The places in the view of the records of a group.
  std::span<const std::uint32_t> operator[](std::size_t group) const {
    return {places_.data() + starts_[group], places_.data() + starts_[group + 1]};
  }
  // The record at a place in the view.
  CountedUsage Record(std::uint32_t place) const { return records_.At(place); }

 private:
  const RecordView& records_;
  std::vector<std::uint32_t> places_;
  std::vector<std::uint32_t> starts_;  // where each group begins in places_, and the end
};

// A teacher of a view: its group and its uses in all.
struct TeacherUses {
  std::size_t group = 0;
  std::uint64_t uses = 0;
};

// The teachers with the most uses, at most rows of them, more uses first and equal uses in
// byte order of the keys (the groups' order), so that the teachers ranked depend on the uses
// alone. Only the teachers returned are put in order.
std::vector<TeacherUses> MostUsingTeachers(const TeacherGroups& groups, std::size_t rows);
