/*
 * Gathers a view's records by teacher key and ranks the teachers by uses. The constructor reads
 * every record's key rank once; when all records carry one, places are ordered by rank, and sorted
 * only if the view is not already in rank order; otherwise the records are copied and their places
 * stable-sorted by comparing key texts. starts_ marks each place where the key changes, plus a
 * closing end. MostUsingTeachers then sums each group's uses and partially sorts the requested
 * rows.
 */
#include "reports/teacher_groups.h"

#include <algorithm>
#include <numeric>

#include "counting/teacher_keys.h"

namespace {

TeacherTexts TextsOf(const CountedUsage& record) {
  return {record.teacherLoginName, record.teacherMachineName, record.schoolName};
}

}  // namespace

TeacherGroups::TeacherGroups(const RecordView& records) : records_(records) {
  const std::size_t count = records.size();
  // The ranks once, read from the view in its order.
  std::vector<std::uint32_t> keys;
  keys.reserve(count);
  bool ranked = true;
  records.ForEach([&](const CountedUsage& record) {
    if (record.teacherKey == CountedUsage::kNoNumber) ranked = false;
    keys.push_back(record.teacherKey);
  });
  places_.resize(count);
  std::iota(places_.begin(), places_.end(), 0u);
  if (ranked) {
    if (!std::is_sorted(keys.begin(), keys.end())) {
      // The rank and the place in one number, sorted as numbers.
      std::vector<std::uint64_t> order(count);
      // Rank in the high 32 bits and place in the low, so equal ranks keep view order: ranks
      // {7,3,7} give {3:1, 7:0, 7:2}, then places {1,0,2}.
      for (std::size_t at = 0; at < count; ++at) order[at] = (std::uint64_t {keys[at]} << 32) | at;
      std::sort(order.begin(), order.end());
      for (std::size_t at = 0; at < count; ++at) {
        places_[at] = static_cast<std::uint32_t>(order[at] & 0xFFFFFFFFu);
      }
    }
    for (std::size_t at = 0; at < count; ++at) {
      if (at == 0 || keys[places_[at]] != keys[places_[at - 1]]) {
        starts_.push_back(static_cast<std::uint32_t>(at));
      }
    }
  } else {
    keys.clear();
    std::vector<CountedUsage> all;
    all.reserve(count);
    records.ForEach([&](const CountedUsage& record) { all.push_back(record); });
    // Stable, and places_ starts as 0..count-1, so records of one key keep their view order.
    std::stable_sort(places_.begin(), places_.end(), [&](std::uint32_t a, std::uint32_t b) {
      return CompareTeacherKeys(TextsOf(all[a]), TextsOf(all[b])) < 0;
    });
    for (std::size_t at = 0; at < count; ++at) {
      if (at == 0 ||
          CompareTeacherKeys(TextsOf(all[places_[at - 1]]), TextsOf(all[places_[at]])) != 0) {
        starts_.push_back(static_cast<std::uint32_t>(at));
      }
    }
  }
  // The closing end lets group g span starts_[g] to starts_[g+1]; with no records starts_ is {0}
  // and size() is 0.
  starts_.push_back(static_cast<std::uint32_t>(count));
}

std::vector<TeacherUses> MostUsingTeachers(const TeacherGroups& groups, std::size_t rows) {
  std::vector<TeacherUses> teachers(groups.size());
  for (std::size_t group = 0; group < groups.size(); ++group) {
    teachers[group].group = group;
    for (std::uint32_t place : groups[group]) teachers[group].uses += groups.Record(place).uses;
  }
  // Asking for more rows than teachers returns them all.
  rows = std::min(rows, teachers.size());
  auto last = teachers.begin() + static_cast<std::ptrdiff_t>(rows);
  std::partial_sort(teachers.begin(), last, teachers.end(),
                    [](const TeacherUses& a, const TeacherUses& b) {
                      // Equal uses fall back to the group index, which is key order.
                      return a.uses != b.uses ? a.uses > b.uses : a.group < b.group;
                    });
  teachers.erase(last, teachers.end());
  return teachers;
}
