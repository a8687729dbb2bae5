// Titles of the report files, in the order the reports of a period or a week are written.
// A file name is the output folder, the path separator, the title, the dates or week, the
// school suffix and ").csv".
#pragma once

#include <array>
#include <string>

#include "platform/platform.h"

inline constexpr std::array<const char*, 5> kPeriodReportTitles = {
    "Number of Teachers using Vantrel (from ",
    "Ranked list of all Features being used by Teachers(from ",
    "Top 50 Teachers using Vantrel(from ",
    "Top 50 Schools using Vantrel(from ",
    "Bottom 50 Schools using Vantrel(from ",
};

inline constexpr std::array<const char*, 5> kWeeklyReportTitles = {
    "Number of Teachers using Vantrel(Week",
    "Ranked list of all Features being used by Teachers(Week",
    "Top 50 Teachers using Vantrel(Week",
    "Top 50 Schools using Vantrel(Week",
    "Bottom 50 Schools using Vantrel(Week",
};

inline constexpr const char* kReportFileEnding = ").csv";

// ", <school>" for a school text, nothing when it is empty. A path separator in the school's
// name ("K-8/Middle") would name a folder that does not exist, so in the file name, and only
// there, each one becomes an underscore.
inline std::string SchoolSuffix(const std::string& school) {
  if (school.empty()) return {};
  std::string suffix = ", " + school;
  for (char& c : suffix) {
    if (c == '/' || c == platform::kPathSeparator) c = '_';
  }
  return suffix;
}
