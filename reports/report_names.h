// The five reports: the title of each in a period's and in a week's file name, and its writer,
// in the order the reports of a period or a week are written. A file name is the output folder,
// the path separator, the title, the dates or week, the school suffix and ").csv".
#pragma once

#include <array>
#include <string>

#include "platform/platform.h"
#include "reports/record_view.h"

struct ReportKind {
  const char* periodTitle;
  const char* weeklyTitle;
  bool (*write)(const std::string& path, const RecordView& records);
};

inline constexpr std::array<ReportKind, 5> kReports = {{
    {"Number of Teachers using Vantrel (from ", "Number of Teachers using Vantrel(Week",
     WriteTeacherCountReport},
    {"Ranked list of all Features being used by Teachers(from ",
     "Ranked list of all Features being used by Teachers(Week", WriteFeatureRankingReport},
    {"Top 50 Teachers using Vantrel(from ", "Top 50 Teachers using Vantrel(Week",
     WriteTopTeachersReport},
    {"Top 50 Schools using Vantrel(from ", "Top 50 Schools using Vantrel(Week",
     WriteTopSchoolsReport},
    {"Bottom 50 Schools using Vantrel(from ", "Bottom 50 Schools using Vantrel(Week",
     WriteBottomSchoolsReport},
}};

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

// The summary beside the reports: one page for a period, and for the weekly mode one page and
// one CSV file of the whole run; each name goes on with the dates, the school suffix and the
// ending.
inline constexpr const char* kPeriodSummaryTitle = "Summary of Vantrel use(from ";
inline constexpr const char* kWeeklySummaryTitle = "Summary of Vantrel use by Week(from ";
inline constexpr const char* kWeeklyTableTitle = "Teachers and Uses by Week(from ";
inline constexpr const char* kSummaryPageEnding = ").html";
