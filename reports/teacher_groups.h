// The records of a view gathered by teacher, for the reports that list or rank teachers.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "counting/counted_usage.h"
#include "reports/record_view.h"

// One group per distinct teacher key, in byte order of the keys; a group holds its records in
// the order of the view, so that its first record is the first met for the teacher. Records
// that carry their key's rank are grouped by number; the others by comparing their keys.
// Either way n log n, and no key is built: a report builds the keys it writes.
class TeacherGroups {
 public:
  explicit TeacherGroups(const RecordView& records);

  std::size_t size() const { return starts_.size() - 1; }
  std::span<const CountedUsage* const> operator[](std::size_t group) const {
    return {records_.data() + starts_[group], records_.data() + starts_[group + 1]};
  }

 private:
  CountedUsageList copies_;  // the records of a view that does not hold CountedUsage
  std::vector<const CountedUsage*> records_;
  std::vector<std::size_t> starts_;  // where each group begins in records_, and the end
};
