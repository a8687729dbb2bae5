#include "reports/teacher_groups.h"

#include <algorithm>
#include <cstdint>

#include "counting/teacher_keys.h"

namespace {

TeacherTextTuple TextsOf(const CountedUsage& record) {
  return {record.teacherLoginName, record.teacherMachineName, record.schoolName};
}

}  // namespace

TeacherGroups::TeacherGroups(const RecordView& records) {
  const CountedUsageList* counted = records.counted();
  if (counted == nullptr) {
    copies_.reserve(records.size());
    records.ForEach([&](const CountedUsage& record) { copies_.push_back(record); });
    counted = &copies_;
  }
  records_.reserve(counted->size());
  for (const CountedUsage& record : *counted) records_.push_back(&record);
  // Records of one list: their addresses keep the order of the view.
  bool ranked = std::all_of(records_.begin(), records_.end(), [](const CountedUsage* record) {
    return record->teacherKey != CountedUsage::kNoNumber;
  });
  auto sameTeacher = [ranked](const CountedUsage* a, const CountedUsage* b) {
    return ranked ? a->teacherKey == b->teacherKey
                  : CompareTeacherKeys(TextsOf(*a), TextsOf(*b)) == 0;
  };
  bool inOrder = ranked && std::is_sorted(records_.begin(), records_.end(),
                                          [](const CountedUsage* a, const CountedUsage* b) {
                                            return a->teacherKey < b->teacherKey;
                                          });
  if (inOrder) {
    // Records handed over ordered by rank are grouped as they stand.
  } else if (ranked) {
    // The rank and the place in one number, sorted as numbers.
    std::vector<std::uint64_t> order(records_.size());
    for (std::size_t at = 0; at < order.size(); ++at) {
      order[at] = (std::uint64_t {records_[at]->teacherKey} << 32) | at;
    }
    std::sort(order.begin(), order.end());
    const CountedUsage* first = counted->data();
    for (std::size_t at = 0; at < order.size(); ++at) {
      records_[at] = first + (order[at] & 0xFFFFFFFFu);
    }
  } else {
    std::stable_sort(records_.begin(), records_.end(),
                     [](const CountedUsage* a, const CountedUsage* b) {
                       return CompareTeacherKeys(TextsOf(*a), TextsOf(*b)) < 0;
                     });
  }
  for (std::size_t at = 0; at < records_.size(); ++at) {
    if (at == 0 || !sameTeacher(records_[at - 1], records_[at])) starts_.push_back(at);
  }
  starts_.push_back(records_.size());
}
