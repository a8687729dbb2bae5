// The workbook of a run, read back with openpyxl and compared with the CSV reports written from
// the same tallies: every report's sheet holds the report's rows as cells.
#include "reports/run_workbook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/report_names.h"
#include "reports/report_writers.h"
#include "reports/workbook_text.h"
#include "tests/support/file_limits.h"
#include "tests/support/period_moments.h"
#include "tests/support/report_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/workbook_reader.h"

namespace {

// Every record gets the same time, so only the names, the feature and the use count vary between
// cases.
UsageRecord Use(std::string login, std::string machine, std::string school, std::string feature,
                std::uint64_t uses = 1) {
  UsageRecord record {std::move(login), std::move(machine), std::move(school), std::move(feature),
                      "2020-03-02 10:00:00"};
  record.uses = uses;
  return record;
}

// Names that a CSV file cannot hold as one field, and those that Excel would take for a formula.
UsageRecordList AwkwardRecords() {
  // Six teachers, six distinct features and six schools. The feature totals are 5, 4, 3, 2, 1 and
  // 1, which fixes the row order checked in the Features sheet.
  return {
      Use("=HYPERLINK(\"http://x.example\",\"y\")", "PC1", "North, and South", "=1+1", 3),
      Use("+ann", "PC2", "Say \"hi\"", "@SUM(A1)", 2),
      Use("-bob", "PC3", "Two\nlines", "-2", 5),
      Use("cy", "PC4", "Oak Hill", "Chat, then \"share\"", 1),
      Use("dee", "PC5", "_x0041_ and \xC3\x89" "cole", "Quiz\r", 4),
      Use("  padded  ", "PC6", "", "007", 1),
  };
}

constexpr const char* kDates = "2020-03-02 to 2020-03-06";

// An empty school selects all schools, which the Summary sheet shows as "All schools".
SummaryRun RunIn(const TempDir& folder, std::string school = "") {
  return {BeginOf("2020-03-02"), EndOf("2020-03-06"), std::move(school), folder.path()};
}

// Writes the CSV reports and the workbook of the tallies into folder; the workbook as read.
WorkbookRead WritePeriod(const TempDir& folder, const UsageTallies& tallies,
                         SheetLimits limits = {}) {
  // Writes every report's CSV from the same tallies first, so that ExpectSheetsMirrorTheReports
  // has a file to compare each sheet against. kReports is indexed by the Report enum's value.
  for (Report report : kAllReports) {
    kReports[static_cast<std::size_t>(report)].write(
        folder / PeriodReportFile(report, kDates), tallies);
  }
  EXPECT_TRUE(WritePeriodWorkbook(RunIn(folder), tallies, limits));
  // The workbook's file name is built from the run's dates, so a change to kDates moves it.
  return ReadWorkbook(folder / ("Summary of Vantrel use(from " + std::string(kDates) + ").xlsx"));
}

// Every report's sheet against its CSV file.
void ExpectSheetsMirrorTheReports(const WorkbookRead& book, const TempDir& folder,
                                  std::size_t rowsPerSheet = 1048576) {
  // rowsPerSheet is passed to TableRows together with the sheet name so it can read a table that
  // spills onto continuation sheets. It must match the row limit the workbook was written with: 4
  // in the split test, and the default everywhere else.
  for (Report report : kAllReports) {
    const ReportKind& kind = kReports[static_cast<std::size_t>(report)];
    std::vector<WorkbookRow> rows = TableRows(book, kind.sheetName, rowsPerSheet);
    std::string csv = ReadFileBytes(folder / PeriodReportFile(report, kDates));
    ASSERT_FALSE(csv.empty()) << kind.sheetName;
    // The teacher list goes through TeacherListAsCsv, and every other report goes through
    // AsCsvLines.
    EXPECT_EQ(report == Report::kTeachers ? TeacherListAsCsv(rows) : AsCsvLines(rows), csv)
        << kind.sheetName;
  }
}

// Guards against CSV-breaking or formula-like names turning into formulas, being split across
// cells, or being altered on their way into a sheet.
TEST(PeriodWorkbookTest, EverySheetHoldsItsReportsRowsAsCellsAndNamesAsText) {
  TempDir folder;
  UsageTallies tallies = TallyRecords(AwkwardRecords());
  WorkbookRead book = WritePeriod(folder, tallies);
  ASSERT_TRUE(book.ok) << book.error;
  EXPECT_EQ(book.SheetNames(),
            (std::vector<std::string> {"Summary", "Teachers", "Features", "Top 50 Teachers",
                                       "Top 50 Schools", "Bottom 50 Schools"}));
  ExpectSheetsMirrorTheReports(book, folder);

  // A name is one text cell whatever it holds; a count is a number.
  const WorkbookSheetRead& features = book.Sheet("Features");
  // One header row plus the six features, ordered by total: 5, 4, 3, 2, then the two features with
  // one use each.
  ASSERT_EQ(features.rows.size(), 7u);
  EXPECT_EQ(Describe(features.rows[0]), Describe({TextCell("Feature"), TextCell("Total")}));
  EXPECT_EQ(Describe(features.rows[1]), Describe({TextCell("-2"), NumberCell(5)}));
  EXPECT_EQ(Describe(features.rows[2]), Describe({TextCell("Quiz\r"), NumberCell(4)}));
  EXPECT_EQ(Describe(features.rows[3]), Describe({TextCell("=1+1"), NumberCell(3)}));
  EXPECT_EQ(Describe(features.rows[4]), Describe({TextCell("@SUM(A1)"), NumberCell(2)}));
  EXPECT_EQ(Describe(features.rows[5]), Describe({TextCell("007"), NumberCell(1)}));
  EXPECT_EQ(Describe(features.rows[6]),
            Describe({TextCell("Chat, then \"share\""), NumberCell(1)}));
  const WorkbookSheetRead& teachers = book.Sheet("Teachers");
  ASSERT_GE(teachers.rows.size(), 2u);
  // A login that begins with "+" still lands as one text cell and not as a formula.
  EXPECT_EQ(Describe(teachers.rows[1]),
            Describe({TextCell("+ann/PC2/Say \"hi\"")}));
  // Row 2 is the second-ranked school, with 4 uses, behind "Two\nlines" with 5. The escape-like
  // "_x0041_" is read back literally.
  EXPECT_EQ(Describe(book.Sheet("Top 50 Schools").rows[2]),
            Describe({TextCell("_x0041_ and \xC3\x89" "cole"), NumberCell(4)}));

  // The header: bold, frozen, with a filter over the rows; the columns as wide as their texts.
  const WorkbookSheetRead& top = book.Sheet("Top 50 Teachers");
  // The pane is frozen at row 2, column 1, so the header row stays in view.
  EXPECT_EQ(top.frozenAt, (std::pair<int, int> {2, 1}));
  // Nine columns, A to I: the teacher, the school name, six features and the total. Seven rows:
  // the header plus six teachers.
  EXPECT_EQ(top.filter, "A1:I7");
  for (int column = 1; column <= 9; ++column) {
    EXPECT_TRUE(top.bold.count({1, column})) << column;
    EXPECT_FALSE(top.bold.count({2, column})) << column;
  }
  ASSERT_FALSE(top.widths.empty());
  EXPECT_EQ(top.widths[0].first, "A");
  EXPECT_GT(top.widths[0].second, 40) << "the longest teacher has 41 characters";
  // The teacher list's filter covers the teachers, not the lines after them.
  EXPECT_EQ(teachers.filter, "A1:A7");
}

// Thirty schools, each with one teacher whose use count is 1 + index, so the total is 1 + 2 + … +
// 30 = 465. Odd indexes use Chat and even ones use Quiz, so two features are used.
TEST(PeriodWorkbookTest, SummaryHasTheFiguresAndChartsOfTheFeaturesAndSchools) {
  TempDir folder;
  UsageRecordList records;
  for (int school = 0; school < 30; ++school) {
    records.push_back(Use("t" + std::to_string(school), "PC", "School " + std::to_string(school),
                          school % 2 ? "Chat" : "Quiz", 1 + school));
  }
  WorkbookRead book = WritePeriod(folder, TallyRecords(records));
  ASSERT_TRUE(book.ok) << book.error;
  const WorkbookSheetRead& summary = book.Sheet("Summary");
  ASSERT_GE(summary.rows.size(), 7u);
  EXPECT_EQ(Describe(summary.rows[0]),
            Describe({TextCell("Vantrel use from 2020-03-02 to 2020-03-06")}));
  EXPECT_EQ(Describe(summary.rows[1]), Describe({TextCell("School"), TextCell("All schools")}));
  EXPECT_EQ(Describe(summary.rows[3]), Describe({TextCell("Teachers"), NumberCell(30)}));
  EXPECT_EQ(Describe(summary.rows[4]), Describe({TextCell("Uses of features"), NumberCell(465)}));
  EXPECT_EQ(Describe(summary.rows[5]), Describe({TextCell("Features used"), NumberCell(2)}));
  EXPECT_EQ(Describe(summary.rows[6]), Describe({TextCell("Schools"), NumberCell(30)}));
  // The features, then the 20 schools at each end, from the reports' own sheets.
  EXPECT_EQ(book.charts,
            (std::vector<std::vector<std::string>> {
                {"Features!$A$2:$A$3", "Features!$B$2:$B$3"},
                {"'Top 50 Schools'!$A$2:$A$21", "'Top 50 Schools'!$B$2:$B$21"},
                {"'Bottom 50 Schools'!$A$2:$A$21", "'Bottom 50 Schools'!$B$2:$B$21"},
            }));
}

// Ten teachers at three per sheet fill Teachers, Teachers (2) and Teachers (3) with three each.
// Teachers (4) gets the last teacher, and the teacher list's lines after its teachers reach into
// Teachers (5). Top 50 Teachers needs four sheets, while Features and the school sheets fit on
// one.
TEST(PeriodWorkbookTest, ATableLongerThanASheetGoesOnOnTheNextSheetsWithItsHeader) {
  TempDir folder;
  UsageRecordList records;
  for (int teacher = 0; teacher < 10; ++teacher) {
    records.push_back(Use("t" + std::to_string(teacher), "PC", "North", "Chat", 1 + teacher));
  }
  // Four rows a sheet: a header and three teachers, then the next sheet.
  WorkbookRead book = WritePeriod(folder, TallyRecords(records), SheetLimits {4, 16384});
  ASSERT_TRUE(book.ok) << book.error;
  EXPECT_EQ(book.SheetNames(),
            (std::vector<std::string> {"Summary", "Teachers", "Teachers (2)", "Teachers (3)",
                                       "Teachers (4)", "Teachers (5)", "Features",
                                       "Top 50 Teachers", "Top 50 Teachers (2)",
                                       "Top 50 Teachers (3)", "Top 50 Teachers (4)",
                                       "Top 50 Schools", "Bottom 50 Schools"}));
  std::size_t sheets = 0;
  TableRows(book, "Teachers", 4, &sheets);
  EXPECT_EQ(sheets, 5u);
  ExpectSheetsMirrorTheReports(book, folder, 4);
  for (const WorkbookSheetRead& sheet : book.sheets) {
    // Summary is skipped because it is not one of the report tables split by the row limit.
    if (sheet.name == "Summary") continue;
    EXPECT_LE(sheet.rows.size(), 4u) << sheet.name;
    EXPECT_EQ(sheet.frozenAt, (std::pair<int, int> {2, 1})) << sheet.name;
    EXPECT_TRUE(sheet.bold.count({1, 1})) << sheet.name;
  }
  // The filter of a sheet takes its teachers, not the lines after them.
  EXPECT_EQ(book.Sheet("Teachers (4)").filter, "A1:A2");
}

// Ten features a to j with a limit of six columns. The row keeps the teacher, the school and
// features a, b and c, then still ends with the Total column. ann's total of 10 ranks above bob's
// 7, and bob shows 0 for the kept features he never used.
TEST(PeriodWorkbookTest, ARowWiderThanASheetKeepsItsFirstCellsAndItsLast) {
  TempDir folder;
  UsageRecordList records;
  for (char feature = 'a'; feature <= 'j'; ++feature) {
    records.push_back(Use("ann", "PC1", "North", std::string(1, feature), 1));
  }
  records.push_back(Use("bob", "PC2", "North", "j", 7));
  WorkbookRead book = WritePeriod(folder, TallyRecords(records), SheetLimits {1048576, 6});
  ASSERT_TRUE(book.ok) << book.error;
  const WorkbookSheetRead& top = book.Sheet("Top 50 Teachers");
  ASSERT_EQ(top.rows.size(), 3u);
  EXPECT_EQ(Describe(top.rows[0]),
            Describe({TextCell("Teacher"), TextCell(" School Name"), TextCell("a"), TextCell("b"),
                      TextCell("c"), TextCell("Total")}));
  EXPECT_EQ(Describe(top.rows[1]), Describe({TextCell("ann/PC1"), TextCell("North"), NumberCell(1),
                                             NumberCell(1), NumberCell(1), NumberCell(10)}));
  EXPECT_EQ(Describe(top.rows[2]), Describe({TextCell("bob/PC2"), TextCell("North"), NumberCell(0),
                                             NumberCell(0), NumberCell(0), NumberCell(7)}));
}

// Empty tallies count as success but create no file at all, not even an empty workbook.
TEST(PeriodWorkbookTest, NoUsesWriteNoWorkbook) {
  TempDir folder;
  EXPECT_TRUE(WritePeriodWorkbook(RunIn(folder), UsageTallies()));
  EXPECT_TRUE(FileNamesIn(folder.path()).empty());
}

// The library writes a sheet's rows to a file of their own and does not look whether they got
// there: a sheet whose rows could not all be stored fails the workbook, where it would have
// made a workbook whose sheet ends in the middle of a row.
TEST(PeriodWorkbookTest, RowsThatCannotBeStoredFailTheWorkbook) {
  // Five thousand teachers make the teacher rows much larger than the 128 KiB file-size limit set
  // below.
  TempDir folder;
  UsageRecordList records;
  for (int teacher = 0; teacher < 5000; ++teacher) {
    records.push_back(Use("teacher" + std::to_string(100000 + teacher), "PC", "North", "Chat"));
  }
  UsageTallies tallies = TallyRecords(records);
  bool written = true;
  std::string said;
  {
    // The teachers' rows take some 400 kB, the whole workbook, packed, less than a tenth.
    signal(SIGXFSZ, SIG_IGN);
    ResourceLimit limit(RLIMIT_FSIZE, 128 * 1024);
    // The braces end the limit's and the pipe's lifetimes before the checks below run.
    StderrThroughPipe err;
    written = WritePeriodWorkbook(RunIn(folder), tallies);
    said = err.Take();
    signal(SIGXFSZ, SIG_DFL);
  }
  EXPECT_FALSE(written);
  const std::string path = folder / "Summary of Vantrel use(from 2020-03-02 to 2020-03-06).xlsx";
  // The error names the full workbook path, followed by the system's text for EFBIG.
  EXPECT_EQ(said, "VtlDataQuery: cannot write report " + path + ": File too large\n");
  // A failed workbook leaves no partial file behind in the folder.
  EXPECT_TRUE(FileNamesIn(folder.path()).empty());
}

// Each case pairs an input with the exact cell text expected from CellText.
TEST(WorkbookTextTest, CellsHoldTheTextAsExcelReadsItWithinItsLimits) {
  // This is the replacement character's UTF-8 encoding, which the invalid-input cases expect.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string text;
    std::string cell;
  } cases[] = {
      {"plain text", "Oak Hill", "Oak Hill"},
      {"formula-like text stays text", "=SUM(A1)", "=SUM(A1)"},
      {"an escape-like text gets its underscore escaped", "a_x0041_b", "a_x005F_x0041_b"},
      {"an underscore that begins no escape stays", "a_x004_b _xyzw_", "a_x004_b _xyzw_"},
      {"valid UTF-8 stays", "\xC3\x89\xE5\x8C\x97\xF0\x9F\x98\x80",
       "\xC3\x89\xE5\x8C\x97\xF0\x9F\x98\x80"},
      {"invalid UTF-8 becomes U+FFFD, one for each maximal sequence", "a\xC3(\xE5\x8C\xFF",
       "a" + r + "(" + r + r},
      {"U+FFFF and a zero byte become U+FFFD", std::string("\xEF\xBF\xBF\0x", 5), r + r + "x"},
      {"control characters are left to the library", "a\r\tb\x01", "a\r\tb\x01"},
  };
  for (const Case& c : cases) EXPECT_EQ(CellText(c.text), c.cell) << c.what;
}

// UTF-16 code units, as Excel counts a cell's characters.
std::size_t Utf16Units(const std::string& text) {
  std::size_t units = 0;
  for (unsigned char byte : text) {
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Over-long texts are cut to within 20 units of kMostCellCharacters and end in "…~" plus
// NameDigest of the whole input. The first ten bytes must match the input except in the escapes
// case, where escaping rewrites "_x0041_" to "_x005F_x0041_" from the very first character.
TEST(WorkbookTextTest, ATextLongerThanACellIsCutAtACharacterAndEndsInItsDigest) {
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"ASCII", std::string(40000, 'a')},
      {"letters of two UTF-16 units", [] {
         std::string text;
         for (int i = 0; i < 20000; ++i) text += "\xF0\x9F\x98\x80";
         return text;
       }()},
      {"escapes", [] {
         std::string text;
         for (int i = 0; i < 5000; ++i) text += "_x0041_";
         return text;
       }()},
  };
  for (const Case& c : cases) {
    std::string cell = CellText(c.text);
    EXPECT_LE(Utf16Units(cell), kMostCellCharacters) << c.what;
    EXPECT_GT(Utf16Units(cell), kMostCellCharacters - 20) << c.what;
    std::string end = ellipsis + "~" + NameDigest(c.text);
    ASSERT_GT(cell.size(), end.size()) << c.what;
    EXPECT_EQ(cell.substr(cell.size() - end.size()), end) << c.what;
    EXPECT_TRUE(c.text.starts_with(cell.substr(0, 10)) || std::string(c.what) == "escapes")
        << c.what;
  }
  // Two long names that differ at their end stay two.
  EXPECT_NE(CellText(std::string(40000, 'a') + "1"), CellText(std::string(40000, 'a') + "2"));
  // A text of the limit is whole.
  EXPECT_EQ(CellText(std::string(kMostCellCharacters, 'a')), std::string(kMostCellCharacters, 'a'));
}

TEST(WorkbookSheetNameTest, EverySheetNameIsOneExcelTakes) {
  std::vector<std::string> names = {"Summary", "Weeks"};
  for (const ReportKind& report : kReports) names.push_back(report.sheetName);
  for (const std::string& name : names) {
    // 4294967295 is the largest std::uint32_t, which checks that even the longest numeric suffix
    // keeps the name within kLongestSheetName.
    for (std::uint32_t n : {1u, 2u, 1000u, 4294967295u}) {
      std::string sheet = SheetName(name, n);
      EXPECT_LE(sheet.size(), kLongestSheetName) << sheet;
      EXPECT_EQ(sheet.find_first_of("[]:*?/\\"), std::string::npos) << sheet;
      EXPECT_EQ(n == 1, sheet == name) << sheet;
    }
  }
  EXPECT_EQ(SheetName("Teachers", 2), "Teachers (2)");
}

// The workbook of two weeks, the second with a feature the first lacks.
TEST(WeeklyWorkbookTest, EachKindOfReportIsOneTableOverTheWeeks) {
  TempDir folder;
  UsageTallies first = TallyRecords(UsageRecordList {
      Use("ann", "PC1", "North", "Chat", 2), Use("bob", "PC2", "=South", "Chat", 1)});
  UsageTallies second = TallyRecords(UsageRecordList {
      Use("ann", "PC1", "North", "Quiz", 3), Use("cy", "PC3", "North", "Chat", 1)});
  SummaryRun run {BeginOf("2019-12-30"), EndOf("2020-01-12"), "", folder.path()};
  // The week 2020/0 has no uses. It still gets a row in the Weeks sheet, but since no AddWeek call
  // is made for it, it has no rows in the report sheets.
  std::vector<WeekSummary> weeks = {
      {2019, 52, "2019-12-30", "2019-12-31", false, 2, 3},
      {2020, 0, "2020-01-01", "2020-01-05", false, 0, 0},
      {2020, 1, "2020-01-06", "2020-01-12", false, 2, 4},
  };
  {
    WeeklyWorkbook workbook(run, true);
    workbook.AddWeek(2019, 52, first);
    workbook.AddWeek(2020, 1, second);
    // Finish is called inside the block so that the workbook object is gone before the file is
    // read back.
    ASSERT_TRUE(workbook.Finish(weeks));
  }
  WorkbookRead book =
      ReadWorkbook(folder / "Summary of Vantrel use by Week(from 2019-12-30 to 2020-01-12).xlsx");
  ASSERT_TRUE(book.ok) << book.error;
  EXPECT_EQ(book.SheetNames(),
            (std::vector<std::string> {"Weeks", "Teachers", "Features", "Top 50 Teachers",
                                       "Top 50 Schools", "Bottom 50 Schools"}));
  auto rows = [&](const std::string& sheet) {
    std::vector<std::string> described;
    for (const WorkbookRow& row : book.Sheet(sheet).rows) described.push_back(Describe(row));
    return described;
  };
  auto n = [](unsigned long long number) { return NumberCell(number); };
  auto t = [](std::string text) { return TextCell(std::move(text)); };
  WorkbookCell d1 {WorkbookCell::Kind::kDate, "2019-12-30"};
  // The week's first and last days are read back as date cells, not as text.
  EXPECT_EQ(rows("Weeks"),
            (std::vector<std::string> {
                Describe({t("Year"), t("Week"), t("Teachers"), t("Uses"), t("First Day"),
                          t("Last Day")}),
                Describe({n(2019), n(52), n(2), n(3), d1,
                          {WorkbookCell::Kind::kDate, "2019-12-31"}}),
                Describe({n(2020), n(0), n(0), n(0), {WorkbookCell::Kind::kDate, "2020-01-01"},
                          {WorkbookCell::Kind::kDate, "2020-01-05"}}),
                Describe({n(2020), n(1), n(2), n(4), {WorkbookCell::Kind::kDate, "2020-01-06"},
                          {WorkbookCell::Kind::kDate, "2020-01-12"}}),
            }));
  EXPECT_EQ(rows("Teachers"),
            (std::vector<std::string> {
                Describe({t("Year"), t("Week"), t("Teacher")}),
                Describe({n(2019), n(52), t("ann/PC1/North")}),
                Describe({n(2019), n(52), t("bob/PC2/=South")}),
                Describe({n(2020), n(1), t("ann/PC1/North")}),
                Describe({n(2020), n(1), t("cy/PC3/North")}),
            }));
  // Within each week, the features are ordered by total, so 2020/1 lists Quiz with 3 before Chat
  // with 1.
  EXPECT_EQ(rows("Features"),
            (std::vector<std::string> {
                Describe({t("Year"), t("Week"), t("Feature"), t("Total")}),
                Describe({n(2019), n(52), t("Chat"), n(3)}),
                Describe({n(2020), n(1), t("Quiz"), n(3)}),
                Describe({n(2020), n(1), t("Chat"), n(1)}),
            }));
  EXPECT_EQ(rows("Top 50 Teachers"),
            (std::vector<std::string> {
                Describe({t("Year"), t("Week"), t("Teacher"), t(" School Name"), t("Chat"),
                          t("Quiz"), t("Total")}),
                Describe({n(2019), n(52), t("ann/PC1"), t("North"), n(2), n(0), n(2)}),
                Describe({n(2019), n(52), t("bob/PC2"), t("=South"), n(1), n(0), n(1)}),
                Describe({n(2020), n(1), t("ann/PC1"), t("North"), n(0), n(3), n(3)}),
                Describe({n(2020), n(1), t("cy/PC3"), t("North"), n(1), n(0), n(1)}),
            }));
  // Within each week, schools run from the lowest total up: =South with 1 comes before North with
  // 2. In 2020/1, North totals 4, from ann's 3 and cy's 1.
  EXPECT_EQ(rows("Bottom 50 Schools"),
            (std::vector<std::string> {
                Describe({t("Year"), t("Week"), t("school"), t("time feature used")}),
                Describe({n(2019), n(52), t("=South"), n(1)}),
                Describe({n(2019), n(52), t("North"), n(2)}),
                Describe({n(2020), n(1), t("North"), n(4)}),
            }));
  // Seven columns, A to G, and five rows: the header plus one row for each of the four
  // teacher-weeks.
  EXPECT_EQ(book.Sheet("Top 50 Teachers").filter, "A1:G5");
  // Teachers and uses of every week, along the weeks' years and numbers.
  EXPECT_EQ(book.charts, (std::vector<std::vector<std::string>> {
                             {"Weeks!$C$1", "Weeks!$A$2:$B$4", "Weeks!$C$2:$C$4", "Weeks!$D$1",
                              "Weeks!$A$2:$B$4", "Weeks!$D$2:$D$4"}}));
}

// A run reaching to 2200 spans far more weeks than a Weeks sheet is written for. The result has no
// Weeks sheet and no charts, while the report sheets are still written.
TEST(WeeklyWorkbookTest, ARunOfTooManyWeeksHasNoSheetOfTheWeeks) {
  TempDir folder;
  SummaryRun run {BeginOf("2019-12-30"), EndOf("2200-01-12"), "", folder.path()};
  {
    WeeklyWorkbook workbook(run, false);
    workbook.AddWeek(2019, 52, TallyRecords(UsageRecordList {Use("ann", "PC1", "North", "Chat")}));
    ASSERT_TRUE(workbook.Finish({}));
  }
  WorkbookRead book =
      ReadWorkbook(folder / "Summary of Vantrel use by Week(from 2019-12-30 to 2200-01-12).xlsx");
  ASSERT_TRUE(book.ok) << book.error;
  EXPECT_EQ(book.SheetNames(),
            (std::vector<std::string> {"Teachers", "Features", "Top 50 Teachers",
                                       "Top 50 Schools", "Bottom 50 Schools"}));
  EXPECT_TRUE(book.charts.empty());
}

}  // namespace
