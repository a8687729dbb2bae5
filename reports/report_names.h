// Titles of the report files, in the order the reports of a period or a week are written.
// A file name is the output folder, the path separator, the title, the dates or week, the
// school suffix and ").csv".
#pragma once

#include <array>
#include <string>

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

// ", <school>" for a school text, nothing when it is empty.
inline std::string SchoolSuffix(const std::string& school) {
  return school.empty() ? std::string() : ", " + school;
}

// The summary beside the reports: one page for a period, and for the weekly mode one page and
// one CSV file of the whole run; each name goes on with the dates, the school suffix and the
// ending.
inline constexpr const char* kPeriodSummaryTitle = "Summary of Vantrel use(from ";
inline constexpr const char* kWeeklySummaryTitle = "Summary of Vantrel use by Week(from ";
inline constexpr const char* kWeeklyTableTitle = "Teachers and Uses by Week(from ";
inline constexpr const char* kSummaryPageEnding = ").html";
