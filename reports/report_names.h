// The five reports: the title of each in a period's and in a week's file name, and its writer,
// in the order the reports of a period or a week are written. A file name is the output folder,
// the path separator, the title, the dates or week, the school suffix and ").csv".
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "counting/usage_tallies.h"
#include "reports/report_rows.h"
#include "reports/report_writers.h"

struct ReportKind {
  const char* periodTitle;
  const char* weeklyTitle;
  // The report's sheet in a workbook (reports/workbook_sheet.h keeps sheet names valid).
  const char* sheetName;
  bool (*write)(const std::string& path, const UsageTallies& tallies);
  void (*rows)(const UsageTallies& tallies, ReportRows& rows);
};

inline constexpr std::array<ReportKind, 5> kReports = {{
    {"Number of Teachers using Vantrel (from ", "Number of Teachers using Vantrel(Week",
     "Teachers", WriteTeacherCountReport, TeacherCountRows},
    {"Ranked list of all Features being used by Teachers(from ",
     "Ranked list of all Features being used by Teachers(Week", "Features",
     WriteFeatureRankingReport, FeatureRankingRows},
    {"Top 50 Teachers using Vantrel(from ", "Top 50 Teachers using Vantrel(Week",
     "Top 50 Teachers", WriteTopTeachersReport, TopTeachersRows},
    {"Top 50 Schools using Vantrel(from ", "Top 50 Schools using Vantrel(Week", "Top 50 Schools",
     WriteTopSchoolsReport, TopSchoolsRows},
    {"Bottom 50 Schools using Vantrel(from ", "Bottom 50 Schools using Vantrel(Week",
     "Bottom 50 Schools", WriteBottomSchoolsReport, BottomSchoolsRows},
}};

inline constexpr const char* kReportFileEnding = ").csv";

// The summary beside the reports: one page for a period, and for the weekly mode one page and
// one CSV file of the whole run; each name goes on with the dates, the school suffix and the
// ending. The workbook of a run (--workbook) is named as its page, with its own ending.
inline constexpr const char* kPeriodSummaryTitle = "Summary of Vantrel use(from ";
inline constexpr const char* kWeeklySummaryTitle = "Summary of Vantrel use by Week(from ";
inline constexpr const char* kWeeklyTableTitle = "Teachers and Uses by Week(from ";
inline constexpr const char* kSummaryPageEnding = ").html";
inline constexpr const char* kWorkbookEnding = ").xlsx";

// The longest file name that every system takes: 255 bytes (Linux and the BSDs) and 255 UTF-16
// code units (Windows). Both builds keep to both, so that they write the same names.
inline constexpr std::size_t kLongestFileName = 255;

// The longest dates and week of a file name: those of the last year the tool reads.
inline constexpr const char* kLongestDatesText = "294276-12-31 to 294276-12-31";
inline constexpr const char* kLongestWeekText = "53,294276";

// The longest file name of a run without its school suffix: every title with the longest dates
// or week and its ending.
constexpr std::size_t LongestNameWithoutSchool() {
  using Text = std::char_traits<char>;
  std::size_t dates = Text::length(kLongestDatesText);
  std::size_t week = Text::length(kLongestWeekText);
  std::size_t csv = Text::length(kReportFileEnding);
  std::size_t html = std::max(Text::length(kSummaryPageEnding), Text::length(kWorkbookEnding));
  std::size_t longest = 0;
  for (const ReportKind& report : kReports) {
    longest = std::max(longest, Text::length(report.periodTitle) + dates + csv);
    longest = std::max(longest, Text::length(report.weeklyTitle) + week + csv);
  }
  longest = std::max(longest, Text::length(kPeriodSummaryTitle) + dates + html);
  longest = std::max(longest, Text::length(kWeeklySummaryTitle) + dates + html);
  longest = std::max(longest, Text::length(kWeeklyTableTitle) + dates + csv);
  return longest;
}

// What the school suffix may take, in bytes and in UTF-16 code units alike.
inline constexpr std::size_t kLongestSchoolSuffix = kLongestFileName - LongestNameWithoutSchool();

// ", <school>" for a school text, nothing when it is empty; the school as it may stand in a file
// name on every system, and only there (the reports hold the name as stored):
//  - the characters Windows refuses in a name (" * / : < > ? \ | and the control characters
//    0x00 to 0x1F and 0x7F) become an underscore, on every system, so that both builds write
//    the same names;
//  - a suffix longer than kLongestSchoolSuffix is cut at a character's boundary;
//  - a school whose text was changed so (a character replaced, or the name cut) ends in "~" and
//    the digest of the whole name, so that "a:b" and "a_b", or two long names, never share a
//    file.
std::string SchoolSuffix(const std::string& school);

// The same suffix always in the form that ends in "~" and the digest, for a school whose plain
// name differs only in letter case from a file that is not its own (pending_reports.h).
std::string SchoolSuffixWithDigest(const std::string& school);

// FNV-1a (32 bits) of text as eight lower-case hexadecimal digits.
std::string NameDigest(std::string_view text);
