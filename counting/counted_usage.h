// A use counted for its four texts, seen without copying them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/usage_record.h"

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
  // The place of the teacher's key among the keys of every teacher of the run, in byte order
  // (equal keys, equal places), so that reports can group and order teachers by number;
  // kNoNumber for a record seen in a list.
  std::uint32_t teacherKey = kNoNumber;
  // The number of the school text among the school texts of the run: equal numbers, equal
  // texts; kNoNumber for a record seen in a list.
  std::uint32_t schoolNumber = kNoNumber;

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
