// The report file names, spelled out: every other test builds them from the tool's titles.
#include "reports/report_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/report_files.h"

namespace {

TEST(ReportNamesTest, PeriodFilesNameTheDatesAndTheSchool) {
  EXPECT_EQ(PeriodReportFiles("2020-03-02 to 2020-03-06"),
            (std::vector<std::string>{
                "Bottom 50 Schools using Vantrel(from 2020-03-02 to 2020-03-06).csv",
                "Number of Teachers using Vantrel (from 2020-03-02 to 2020-03-06).csv",
                "Ranked list of all Features being used by Teachers(from 2020-03-02 to "
                "2020-03-06).csv",
                "Top 50 Schools using Vantrel(from 2020-03-02 to 2020-03-06).csv",
                "Top 50 Teachers using Vantrel(from 2020-03-02 to 2020-03-06).csv",
            }));
  EXPECT_EQ(PeriodReportFile(Report::kTeachers, "2020-03-02 to 2020-03-06", "North"),
            "Number of Teachers using Vantrel (from 2020-03-02 to 2020-03-06, North).csv");
  EXPECT_EQ(PeriodReportFile(Report::kTopSchools, "2020-03-02 to 2020-03-06", "North"),
            "Top 50 Schools using Vantrel(from 2020-03-02 to 2020-03-06, North).csv");
}

TEST(ReportNamesTest, WeeklyFilesNameTheWeekTheYearAndTheSchool) {
  EXPECT_EQ(WeeklyReportFiles("10,2020"),
            (std::vector<std::string>{
                "Bottom 50 Schools using Vantrel(Week10,2020).csv",
                "Number of Teachers using Vantrel(Week10,2020).csv",
                "Ranked list of all Features being used by Teachers(Week10,2020).csv",
                "Top 50 Schools using Vantrel(Week10,2020).csv",
                "Top 50 Teachers using Vantrel(Week10,2020).csv",
            }));
  EXPECT_EQ(WeeklyReportFile(Report::kTopTeachers, "4,2020", "North"),
            "Top 50 Teachers using Vantrel(Week4,2020, North).csv");
}

// Each report keeps its place in both title lists: the writers are chosen by that place.
TEST(ReportNamesTest, ReportsStandInTheOrderOfTheirTitles) {
  const char* const starts[] = {"Number of Teachers", "Ranked list of all Features",
                                "Top 50 Teachers", "Top 50 Schools", "Bottom 50 Schools"};
  for (Report report : kAllReports) {
    const std::string start = starts[static_cast<std::size_t>(report)];
    EXPECT_EQ(PeriodReportFile(report, "d").rfind(start, 0), 0u) << start;
    EXPECT_EQ(WeeklyReportFile(report, "w").rfind(start, 0), 0u) << start;
  }
}

}  // namespace
