// What every report shares: the ranking row and the texts that name and tell teachers apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/teacher_texts.h"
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

// "login/machine", both trimmed, appended to out.
void AppendTeacherName(const TeacherTexts& teacher, std::string& out);

// "login/machine/school", all three trimmed, into key (emptied first, its storage reused).
void MakeTeacherKeyInto(const TeacherTexts& teacher, std::string& key);
