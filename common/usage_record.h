// One use of one feature by one teacher, as the period query returns it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct UsageRecord {
  std::string teacherLoginName;
  std::string teacherMachineName;
  std::string schoolName;
  std::string featureName;
  std::string time;  // the server's text of the time of use
  // How many uses this record stands for: 1 for a row of the table, more when rows with the
  // same texts were counted together. The report writers add this, never just 1.
  std::uint64_t uses = 1;
};

// The records of a run, in the order of the result rows.
using UsageRecordList = std::vector<UsageRecord>;
