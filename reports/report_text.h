// What every report shares: the ranking row and the texts that name and tell teachers apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/usage_record.h"
#include "counting/teacher_keys.h"

// One row of a ranking report: a name and the number of uses counted for it. The count is
// 64-bit so that totals of ten digits and more are written as they are.
struct ReportCount {
  std::string name;
  std::uint64_t count = 0;
};

// "login/machine", both trimmed; never shortened, however long the names are.
std::string MakeTeacherName(const UsageRecord& record);

// "login/machine/school", all three trimmed; never shortened, so that no two teachers can
// share a key by being cut.
std::string MakeTeacherKey(const UsageRecord& record);

// MakeTeacherKey into key, reusing its storage: the writers build one key per record.
void MakeTeacherKeyInto(const UsageRecord& record, std::string& key);
