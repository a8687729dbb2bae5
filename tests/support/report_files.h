// Report file names built from the titles the tool itself uses, so that the tests spell out
// the exact names in one place only (report_names_test.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "reports/report_names.h"

// The reports in the order of their titles.
enum class Report : std::size_t { kTeachers, kFeatures, kTopTeachers, kTopSchools, kBottomSchools };

inline constexpr Report kAllReports[] = {Report::kTeachers, Report::kFeatures,
                                         Report::kTopTeachers, Report::kTopSchools,
                                         Report::kBottomSchools};

// The file of a period report: dates is "<begin date> to <end date>"; an empty school is all.
inline std::string PeriodReportFile(Report report, const std::string& dates,
                                    const std::string& school = "") {
  return std::string(kReports[static_cast<std::size_t>(report)].periodTitle) + dates + SchoolSuffix(school) +
         kReportFileEnding;
}

// The file of a weekly report: weekAndYear is "<week>,<year>"; an empty school is all.
inline std::string WeeklyReportFile(Report report, const std::string& weekAndYear,
                                    const std::string& school = "") {
  return std::string(kReports[static_cast<std::size_t>(report)].weeklyTitle) + weekAndYear +
         SchoolSuffix(school) + kReportFileEnding;
}

// The five files that fileOf names, sorted as a folder listing in tests is.
template <typename FileOf>
std::vector<std::string> SortedReportFiles(FileOf fileOf) {
  std::vector<std::string> names;
  for (Report report : kAllReports) names.push_back(fileOf(report));
  std::sort(names.begin(), names.end());
  return names;
}

inline std::vector<std::string> PeriodReportFiles(const std::string& dates,
                                                  const std::string& school = "") {
  return SortedReportFiles([&](Report report) { return PeriodReportFile(report, dates, school); });
}

inline std::vector<std::string> WeeklyReportFiles(const std::string& weekAndYear,
                                                  const std::string& school = "") {
  return SortedReportFiles(
      [&](Report report) { return WeeklyReportFile(report, weekAndYear, school); });
}
