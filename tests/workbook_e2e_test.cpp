// --workbook from the command line to the file, read back with openpyxl and LibreOffice and
// compared with the CSV files of the same run.
#include <filesystem>
#include <map>
#include <sstream>

#include "tests/support/report_files.h"
#include "tests/support/test_server.h"
#include "tests/support/tool_with_database.h"
#include "tests/support/workbook_reader.h"

namespace {

// The dates as they appear in the file names of the period runs below.
const std::string kDates = "2020-03-02 to 2020-03-06";
const std::string kWorkbook = "Summary of Vantrel use(from 2020-03-02 to 2020-03-06).xlsx";

class WorkbookTest : public ToolWithDatabase {
 protected:
  // Joins the report folder and the name with a forward slash.
  std::string ReportPath(const std::string& name) const { return reportFolder() + "/" + name; }
};

// Names a CSV field cannot hold whole, and names Excel would take for formulas.
const std::vector<Row> kAwkwardRows = {
    {"=HYPERLINK(\"http://x.example\",\"y\")", "PC1", "North, and South", "=1+1",
     "2020-03-02 09:00:00"},
    {"+ann", "PC2", "Say \"hi\"", "@SUM(A1)", "2020-03-02 10:00:00"},
    {"+ann", "PC2", "Say \"hi\"", "@SUM(A1)", "2020-03-03 10:00:00"},
    {"-bob", "PC3", "Two\nlines", "-2", "2020-03-04 10:00:00"},
    {"cy", "PC4", "Oak Hill", "Chat, then \"share\"", "2020-03-05 10:00:00"},
    {"dee", "PC5", "\xC3\x89" "cole _x0041_", "Quiz", "2020-03-06 10:00:00"},
};

TEST_F(WorkbookTest, PeriodWorkbookMirrorsEveryReportAndKeepsNamesAsText) {
  // kAwkwardRows gives the "+ann" row on two days, so the run counts five teachers, not six.
  Insert(kAwkwardRows);
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06", "--workbook"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> files = ReportFiles();
  // Seven files, exactly one of them the workbook.
  ASSERT_EQ(files.size(), 7u);
  EXPECT_EQ(std::count(files.begin(), files.end(), kWorkbook), 1);

  WorkbookRead book = ReadWorkbook(ReportPath(kWorkbook));
  ASSERT_TRUE(book.ok) << book.error;
  EXPECT_EQ(book.SheetNames(),
            (std::vector<std::string> {"Summary", "Teachers", "Features", "Top 50 Teachers",
                                       "Top 50 Schools", "Bottom 50 Schools"}));
  for (Report report : kAllReports) {
    const ReportKind& kind = kReports[static_cast<std::size_t>(report)];
    std::vector<WorkbookRow> rows = TableRows(book, kind.sheetName);
    // The teachers' sheet is turned into CSV by its own function, since its total row differs from
    // the CSV file's form. Every other sheet's rows are joined as plain CSV lines.
    EXPECT_EQ(report == Report::kTeachers ? TeacherListAsCsv(rows) : AsCsvLines(rows),
              ReadReport(PeriodReportFile(report, kDates)))
        << kind.sheetName;
  }
  // Every name a text cell, every count a number.
  for (const WorkbookRow& row : book.Sheet("Features").rows) {
    ASSERT_EQ(row.size(), 2u) << Describe(row);
    EXPECT_EQ(row[0].kind, WorkbookCell::Kind::kText) << Describe(row);
  }
  // From row 1, past the header, every count must be a number.
  for (std::size_t i = 1; i < book.Sheet("Features").rows.size(); ++i) {
    EXPECT_EQ(book.Sheet("Features").rows[i][1].kind, WorkbookCell::Kind::kNumber);
  }
  // Row 3 of the summary holds five teachers, since the two "+ann" rows name one teacher.
  EXPECT_EQ(book.Sheet("Summary").rows.at(3), (WorkbookRow {TextCell("Teachers"), NumberCell(5)}));
  EXPECT_EQ(book.charts.size(), 3u);

  // LibreOffice reads the teachers' sheet as the CSV file has it.
  std::vector<std::vector<std::string>> teachers =
      SheetByLibreOffice(ReportPath(kWorkbook), 2, folder.path());
  std::string lines;
  for (std::size_t i = 0; i < teachers.size(); ++i) {
    std::string line;
    for (std::size_t c = 0; c < teachers[i].size(); ++c) {
      // The total's label and number, in two cells, are one field of the CSV file.
      line += (c == 0 ? "" : i + 1 == teachers.size() ? " " : ",") + teachers[i][c];
    }
    while (!line.empty() && line.back() == ',') line.pop_back();
    // A line feed inside a cell, as in the "Two\nlines" school, becomes CR LF, as it stands in the
    // CSV file.
    for (char byte : line) {
      if (byte == '\n') lines += '\r';
      lines += byte;
    }
    // Every line ends in CR LF, like the CSV file's lines.
    lines += "\r\n";
  }
  EXPECT_EQ(lines, ReadReport(PeriodReportFile(Report::kTeachers, kDates)));
}

TEST_F(WorkbookTest, WeeklyWorkbookHoldsEveryWeekInOneTablePerReport) {
  Insert({
      {"ann", "PC1", "North", "Chat", "2019-12-30 09:00:00"},  // week 52 of 2019
      {"ann", "PC1", "North", "Chat", "2019-12-31 09:00:00"},
      {"bob", "PC2", "=South", "Quiz", "2019-12-31 10:00:00"},
      {"ann", "PC1", "North", "Quiz", "2020-01-07 09:00:00"},  // week 1 of 2020
      {"cy", "PC3", "North", "Draw", "2020-01-08 09:00:00"},
      {"cy", "PC3", "North", "Draw", "2020-01-09 09:00:00"},
  });
  // -w makes the run weekly, and --workbook puts every week into one table per report.
  ToolRun run = Run({"-b", "2019-12-30", "-e", "2020-01-12", "-w", "--workbook"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::string name = "Summary of Vantrel use by Week(from 2019-12-30 to 2020-01-12).xlsx";
  WorkbookRead book = ReadWorkbook(ReportPath(name));
  ASSERT_TRUE(book.ok) << book.error;
  EXPECT_EQ(book.SheetNames(),
            (std::vector<std::string> {"Weeks", "Teachers", "Features", "Top 50 Teachers",
                                       "Top 50 Schools", "Bottom 50 Schools"}));

  // The weeks as their CSV table has them, the days as dates.
  EXPECT_EQ(AsCsvLines(book.Sheet("Weeks").rows),
            ReadReport("Teachers and Uses by Week(from 2019-12-30 to 2020-01-12).csv"));
  // Row 1, column 4 of the weeks table must be a date cell, even though its text matched the CSV
  // above.
  EXPECT_EQ(book.Sheet("Weeks").rows.at(1).at(4).kind, WorkbookCell::Kind::kDate);

  // The two weeks with data. A weekly CSV file is named by "week,year", for example "52,2019".
  const std::pair<int, int> weeks[] = {{2019, 52}, {2020, 1}};
  for (Report report : kAllReports) {
    const ReportKind& kind = kReports[static_cast<std::size_t>(report)];
    const std::vector<WorkbookRow>& rows = book.Sheet(kind.sheetName).rows;
    ASSERT_FALSE(rows.empty()) << kind.sheetName;
    ASSERT_GE(rows[0].size(), 3u);
    EXPECT_EQ(rows[0][0], TextCell("Year"));
    EXPECT_EQ(rows[0][1], TextCell("Week"));
    for (auto [year, week] : weeks) {
      std::string csv = ReadReport(WeeklyReportFile(
          report, std::to_string(week) + "," + std::to_string(year)));
      std::vector<WorkbookRow> ofWeek;
      // The sheet's rows of this week, without their Year and Week cells, so they line up with the
      // week's CSV rows.
      for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i][0] == NumberCell(year) && rows[i][1] == NumberCell(week)) {
          ofWeek.emplace_back(rows[i].begin() + 2, rows[i].end());
        }
      }
      // The CSV's first line is its header; the body starts 2 bytes after it, past the CR LF.
      std::string header = csv.substr(0, csv.find("\r\n"));
      std::string body = csv.substr(header.size() + 2);
      if (report == Report::kTeachers) {
        body = body.substr(0, body.find("\r\n\r\n"));  // no empty lines and total
        // The cut also removed the last row's CR LF, so it is put back.
        body += "\r\n";
      }
      if (report == Report::kTopTeachers) {
        // The week's feature columns, of the sheet's columns for every feature of the run.
        std::vector<std::string> fields;
        std::stringstream split(header);
        for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
        std::vector<std::size_t> columns;
        // Header fields from index 2 up to the one before last are the week's features, between
        // the school name and Total. For a week whose header names Chat and Quiz, the sheet's
        // columns 4 and 6 are kept. They are stored as 2 and 4, since the week's rows lost two
        // cells.
        for (std::size_t f = 2; f + 1 < fields.size(); ++f) {
          for (std::size_t c = 2; c < rows[0].size(); ++c) {
            if (rows[0][c] == TextCell(fields[f])) columns.push_back(c - 2);
          }
        }
        // There must be as many matched columns as the week has features.
        ASSERT_EQ(columns.size(), fields.size() - 3) << header;
        for (WorkbookRow& row : ofWeek) {
          // Keeps the teacher and school cells, then the week's feature columns, then the total
          // last.
          WorkbookRow narrow {row[0], row[1]};
          for (std::size_t c : columns) narrow.push_back(row[c]);
          narrow.push_back(row.back());
          row = narrow;
        }
      } else {
        // Every other sheet's header, past Year and Week, must equal the week's CSV header.
        WorkbookRow sheetHeader(rows[0].begin() + 2, rows[0].end());
        EXPECT_EQ(AsCsvLines({sheetHeader}), header + "\r\n") << kind.sheetName;
      }
      EXPECT_EQ(AsCsvLines(ofWeek), body) << kind.sheetName << " " << year << " " << week;
    }
  }
  // Every feature of the run has its column.
  EXPECT_EQ(book.Sheet("Top 50 Teachers").rows[0],
            (WorkbookRow {TextCell("Year"), TextCell("Week"), TextCell("Teacher"),
                          TextCell(" School Name"), TextCell("Chat"), TextCell("Draw"),
                          TextCell("Quiz"), TextCell("Total")}));
}

TEST_F(WorkbookTest, AFolderInTheWayOfTheWorkbookKeepsEveryEarlierReport) {
  Insert({{"ann", "PC1", "North", "Chat", "2020-03-02 09:00:00"}});
  // The first run, without --workbook, writes only the CSV reports.
  ASSERT_EQ(Run({"-b", "2020-03-02", "-e", "2020-03-06"}).exitStatus, 0);
  std::vector<std::string> before = ReportFiles();
  std::map<std::string, std::string> bytes;
  for (const std::string& file : before) bytes[file] = ReadReport(file);
  // A folder at the path where the workbook would go.
  std::filesystem::create_directories(ReportPath(kWorkbook));
  // A new row, so any CSV file the second run replaced would differ from the bytes kept above.
  Insert({{"bob", "PC2", "North", "Chat", "2020-03-03 09:00:00"}});
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06", "--workbook"});
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  // The error names the workbook's path, then says that no report was replaced or added.
  EXPECT_EQ(run.err, "VtlDataQuery: cannot write report " + ReportPath(kWorkbook) +
                         ": Is a directory\nVtlDataQuery: no report in " + reportFolder() +
                         " was replaced or added\n");
  // The expected listing is every earlier file plus the folder's name, sorted for the comparison.
  before.push_back(kWorkbook);
  std::sort(before.begin(), before.end());
  EXPECT_EQ(ReportFiles(), before);
  // Every earlier report keeps its bytes, even though the second run had more data.
  for (const auto& [file, content] : bytes) EXPECT_EQ(ReadReport(file), content) << file;
}

TEST_F(WorkbookTest, TheNextRunRemovesTheWorkbookPartsThatAKilledRunLeft) {
  Insert({{"ann", "PC1", "North", "Chat", "2020-03-02 09:00:00"}});
  // A leftover folder of the kind the test's name describes, with a half-written file inside.
  const std::string leftover = reportFolder() + "/.vtl-tmp-999999-workbook0";
  std::filesystem::create_directories(leftover);
  WriteFileBytes(leftover + "/workbook.xlsx", "unfinished");
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06", "--workbook"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // The whole folder is gone, the file in it included.
  EXPECT_FALSE(std::filesystem::exists(leftover));
  // Only the run's seven files remain.
  EXPECT_EQ(ReportFiles().size(), 7u);
}

// More teachers in a weekly run than a sheet has rows: 210,000 teachers in each of five weeks.
TEST_F(WorkbookTest, AMillionTeacherRowsGoOnToTheNextSheet) {
  constexpr int kTeachers = 210000;
  PGconn* admin = database->admin();
  ExecOrFail(admin, kCreateFeatureStatisticSql);
  // Teacher i once in each of the weeks 1 to 5 of 2020; their keys sort as their numbers.
  ExecOrFail(admin,
             "INSERT INTO feature_statistic (feature_name, school_name, teacher_login_name, "
             "teacher_machine_name, time) SELECT 'Chat', 'S', 't' || lpad(i::text, 6, '0'), 'PC', "
             "timestamp '2020-01-06 08:00:00' + w * interval '1 week' FROM generate_series(0, 4) "
             "AS w, generate_series(1, " + std::to_string(kTeachers) + ") AS i");
  ToolRun run = Run({"-b", "2020-01-06", "-e", "2020-02-09", "-w", "--workbook"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // The assertions below expect three rows per sheet (the header, the first row and the last row)
  // and rowCount as the sheet's full count.
  WorkbookRead book = ReadWorkbookEnds(
      ReportPath("Summary of Vantrel use by Week(from 2020-01-06 to 2020-02-09).xlsx"));
  ASSERT_TRUE(book.ok) << book.error;
  EXPECT_EQ(book.SheetNames(),
            (std::vector<std::string> {"Weeks", "Teachers", "Features", "Top 50 Teachers",
                                       "Top 50 Schools", "Bottom 50 Schools", "Teachers (2)"}));
  // The first sheet full: its header and 1,048,575 rows, the last of them in week 5.
  const std::size_t rows = 5 * kTeachers;
  const WorkbookSheetRead& first = book.Sheet("Teachers");
  // 1,048,576 rows: the header and 1,048,575 teacher rows.
  EXPECT_EQ(first.rowCount, 1048576u);
  ASSERT_EQ(first.rows.size(), 3u);
  const WorkbookRow header {TextCell("Year"), TextCell("Week"), TextCell("Teacher")};
  EXPECT_EQ(first.rows[0], header);
  auto row = [](int week, const char* teacher) {
    return WorkbookRow {NumberCell(2020), NumberCell(week), TextCell(teacher)};
  };
  EXPECT_EQ(first.rows[1], row(1, "t000001/PC/S"));
  // Weeks 1 to 4 fill 840,000 rows, so row 1,048,575 is the 208,575th row of week 5.
  EXPECT_EQ(first.rows[2], row(5, "t208575/PC/S"));
  // The rest on the next sheet, under the header again.
  const WorkbookSheetRead& second = book.Sheet("Teachers (2)");
  // 1,050,000 − 1,048,575 = 1,425 rows are left, plus the repeated header: 1,426.
  EXPECT_EQ(second.rowCount, 1 + rows - 1048575);
  ASSERT_EQ(second.rows.size(), 3u);
  EXPECT_EQ(second.rows[0], header);
  EXPECT_EQ(second.rows[1], row(5, "t208576/PC/S"));
  EXPECT_EQ(second.rows[2], row(5, "t210000/PC/S"));
  // The weeks table has its header and one row for each of the five weeks.
  EXPECT_EQ(book.Sheet("Weeks").rowCount, 6u);
}

}  // namespace
