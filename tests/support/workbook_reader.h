// A workbook as an independent reader sees it: openpyxl (tests/support/read_workbook.py), for
// the tests to compare a run's workbook with its CSV files.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct WorkbookCell {
  enum class Kind { kEmpty, kText, kNumber, kDate };
  Kind kind = Kind::kEmpty;
  std::string text;  // a text, a number's decimal digits, or a date YYYY-MM-DD

  bool operator==(const WorkbookCell&) const = default;
};
WorkbookCell TextCell(std::string text);
WorkbookCell NumberCell(unsigned long long number);

using WorkbookRow = std::vector<WorkbookCell>;

struct WorkbookSheetRead {
  std::string name;
  std::vector<WorkbookRow> rows;  // every row from the first, trailing empty cells left out
  std::pair<int, int> frozenAt {0, 0};  // the first cell below and right of frozen panes
  std::string filter;                   // "A1:B7", empty for none
  std::vector<std::pair<std::string, double>> widths;  // column letter, width
  std::set<std::pair<int, int>> bold;                  // row and column of bold cells, from 1
  std::size_t rowCount = 0;  // with ReadWorkbookEnds: every row's, where rows holds three
};

struct WorkbookRead {
  bool ok = false;
  std::string error;  // what the reader said when it failed
  std::vector<WorkbookSheetRead> sheets;
  std::vector<std::vector<std::string>> charts;  // each chart's formulas

  std::vector<std::string> SheetNames() const;
  // The sheet of that name; an empty one when there is none.
  const WorkbookSheetRead& Sheet(const std::string& name) const;
};

WorkbookRead ReadWorkbook(const std::string& path);
// The same for a workbook of a million rows: of each sheet only its first two rows and its last,
// and how many rows it has.
WorkbookRead ReadWorkbookEnds(const std::string& path);

// Rows as the lines of a CSV report hold them: cells joined by commas, texts as they are, numbers
// in decimal, each row ended by CR LF and each line feed in a text stored as CR LF.
std::string AsCsvLines(const std::vector<WorkbookRow>& rows, std::size_t first = 0,
                       std::size_t end = static_cast<std::size_t>(-1));

// A row of cells in words, for the message of a comparison that failed.
std::string Describe(const WorkbookRow& row);

// The rows of a table that may go on over several sheets (name, "name (2)", ...): the header,
// which every sheet must repeat (a failure of the calling test otherwise), then the rows after
// the headers. A sheet followed by another is full, rowsPerSheet rows: its last rows may be
// empty, which no reader tells from missing.
std::vector<WorkbookRow> TableRows(const WorkbookRead& book, const std::string& name,
                                   std::size_t rowsPerSheet = 1048576,
                                   std::size_t* sheets = nullptr);

// The teacher list's rows as its CSV file has them: the total's label and number, two cells, in
// one field.
std::string TeacherListAsCsv(std::vector<WorkbookRow> rows);

// One sheet (numbered from 1) of a workbook as LibreOffice converts it to CSV (headless, into
// scratch), each field unquoted again; empty with a failure of the calling test when it cannot.
std::vector<std::vector<std::string>> SheetByLibreOffice(const std::string& workbook, int sheet,
                                                         const std::string& scratch);
