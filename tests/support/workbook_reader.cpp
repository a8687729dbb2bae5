/*
 * Reads a workbook through read_workbook.py and turns the script's line-based output into sheets,
 * rows, cells and chart formulas. Other helpers join a table split over several sheets, render
 * rows as CSV text, and convert a sheet with LibreOffice for comparison. Text comes from the
 * script as hex, so blanks and line ends survive the word-by-word parsing.
 */
#include "tests/support/workbook_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"
#include "test_config.h"

namespace {

std::string FromHex(const std::string& hex) {
  std::string bytes;
  // Takes two hex digits per byte, e.g. "4142" gives "AB". A trailing odd digit is dropped, and a
  // pair that does not start with a hex digit makes std::stoi throw.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

WorkbookCell ReadCell(const std::string& word) {
  WorkbookCell cell;
  // The first letter gives the kind: text is hex, and numbers and dates keep the script's
  // spelling. Any other word leaves the cell as constructed.
  switch (word.empty() ? 'e' : word[0]) {
    case 't': cell.kind = WorkbookCell::Kind::kText; cell.text = FromHex(word.substr(1)); break;
    case 'n': cell.kind = WorkbookCell::Kind::kNumber; cell.text = word.substr(1); break;
    case 'd': cell.kind = WorkbookCell::Kind::kDate; cell.text = word.substr(1); break;
    default: break;
  }
  return cell;
}

// Sheet returns this static empty sheet for an unknown name, so the reference it gives stays
// valid.
const WorkbookSheetRead kNoSheet;

}  // namespace

WorkbookCell TextCell(std::string text) {
  return {WorkbookCell::Kind::kText, std::move(text)};
}

WorkbookCell NumberCell(unsigned long long number) {
  return {WorkbookCell::Kind::kNumber, std::to_string(number)};
}

std::vector<std::string> WorkbookRead::SheetNames() const {
  std::vector<std::string> names;
  for (const WorkbookSheetRead& sheet : sheets) names.push_back(sheet.name);
  return names;
}

const WorkbookSheetRead& WorkbookRead::Sheet(const std::string& name) const {
  for (const WorkbookSheetRead& sheet : sheets) {
    if (sheet.name == name) return sheet;
  }
  return kNoSheet;
}

namespace {

WorkbookRead ReadWith(const std::vector<std::string>& arguments) {
  WorkbookRead read;
  std::vector<std::string> args = {VTL_SOURCE_DIR "/tests/support/read_workbook.py"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  ToolRun run = RunProgram("/usr/bin/python3", args, {}, "", 600);
  // A failed script leaves ok false and sheets empty, with its error output, or a fixed message,
  // in error.
  if (run.exitStatus != 0) {
    read.error = run.err.empty() ? "the reader failed" : run.err;
    return read;
  }
  std::istringstream lines(run.out);
  std::string line;
  // S opens a new sheet and C records one chart's formulas. Every other letter adds to the most
  // recent sheet, so such lines are ignored before the first S.
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "S") {
      std::string name;
      words >> name;
      read.sheets.push_back({});
      read.sheets.back().name = FromHex(name);
      continue;
    }
    if (kind == "C") {
      std::vector<std::string> formulas;
      for (std::string word; words >> word;) formulas.push_back(FromHex(word));
      read.charts.push_back(formulas);
      continue;
    }
    if (read.sheets.empty()) continue;
    WorkbookSheetRead& sheet = read.sheets.back();
    if (kind == "R") {
      WorkbookRow row;
      for (std::string word; words >> word;) row.push_back(ReadCell(word));
      while (!row.empty() && row.back().kind == WorkbookCell::Kind::kEmpty) row.pop_back();
      sheet.rows.push_back(std::move(row));
    } else if (kind == "F") {
      words >> sheet.frozenAt.first >> sheet.frozenAt.second;
    } else if (kind == "A") {
      words >> sheet.filter;
    } else if (kind == "W") {
      std::string letter;
      double width = 0;
      words >> letter >> width;
      sheet.widths.emplace_back(letter, width);
    } else if (kind == "B") {
      int row = 0, column = 0;
      words >> row >> column;
      sheet.bold.emplace(row, column);
    } else if (kind == "N") {
      words >> sheet.rowCount;
    }
  }
  read.ok = true;
  return read;
}

}  // namespace

WorkbookRead ReadWorkbook(const std::string& path) { return ReadWith({path}); }

WorkbookRead ReadWorkbookEnds(const std::string& path) { return ReadWith({"--ends", path}); }

std::string AsCsvLines(const std::vector<WorkbookRow>& rows, std::size_t first, std::size_t end) {
  std::string csv;
  // Cells are joined with bare commas, without quoting, and each line feed inside a cell gets a
  // carriage return before it, so the text matches CR LF line ends.
  for (std::size_t i = first; i < rows.size() && i < end; ++i) {
    for (std::size_t c = 0; c < rows[i].size(); ++c) {
      if (c > 0) csv += ',';
      for (char byte : rows[i][c].text) {
        if (byte == '\n') csv += '\r';
        csv += byte;
      }
    }
    csv += "\r\n";
  }
  return csv;
}

std::string Describe(const WorkbookRow& row) {
  std::string out = "[";
  for (const WorkbookCell& cell : row) {
    if (out.size() > 1) out += ", ";
    switch (cell.kind) {
      case WorkbookCell::Kind::kEmpty: out += "empty"; break;
      case WorkbookCell::Kind::kText: out += "text \"" + cell.text + "\""; break;
      case WorkbookCell::Kind::kNumber: out += "number " + cell.text; break;
      case WorkbookCell::Kind::kDate: out += "date " + cell.text; break;
    }
  }
  return out + "]";
}

std::vector<WorkbookRow> TableRows(const WorkbookRead& book, const std::string& name,
                                   std::size_t rowsPerSheet, std::size_t* sheets) {
  std::vector<const WorkbookSheetRead*> parts;
  for (const WorkbookSheetRead& sheet : book.sheets) {
    // Parts are kept in workbook order: the sheet named name and any sheet named as its
    // continuation, e.g. "Teachers (2)".
    if (sheet.name == name || sheet.name.starts_with(name + " (")) parts.push_back(&sheet);
  }
  std::vector<WorkbookRow> rows;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::vector<WorkbookRow> sheetRows = parts[i]->rows;
    if (sheetRows.empty()) continue;
    // Every part but the last is padded with empty rows or cut to rowsPerSheet, header included.
    // E.g. with rowsPerSheet 3, a first part of 3 rows and a last part of 2 give 1 + 2 + 1 = 4
    // rows.
    if (i + 1 < parts.size()) sheetRows.resize(rowsPerSheet);
    if (rows.empty()) {
      rows.push_back(sheetRows[0]);
    } else {
      // Each later part must repeat the first header; every part's header row is left out of what
      // is appended.
      EXPECT_EQ(Describe(sheetRows[0]), Describe(rows[0])) << parts[i]->name << ": its header";
    }
    rows.insert(rows.end(), sheetRows.begin() + 1, sheetRows.end());
  }
  // The count includes parts that were skipped as empty.
  if (sheets != nullptr) *sheets = parts.size();
  return rows;
}

std::string TeacherListAsCsv(std::vector<WorkbookRow> rows) {
  if (rows.empty()) return "";
  WorkbookRow total = rows.back();
  rows.pop_back();
  EXPECT_EQ(total.size(), 2u) << Describe(total);
  // When the last row is not two cells, it is dropped and the rows before it are returned without
  // a total line.
  if (total.size() != 2) return AsCsvLines(rows);
  EXPECT_EQ(total[0], TextCell("Total Number:"));
  EXPECT_EQ(total[1].kind, WorkbookCell::Kind::kNumber);
  // E.g. a total row of "Total Number:" and 12 ends the text with "Total Number: 12" and CR LF.
  return AsCsvLines(rows) + "Total Number: " + total[1].text + "\r\n";
}

namespace {

// RFC 4180 as LibreOffice writes it: fields in double quotes where they hold a comma, a quote or
// a line end, a quote inside doubled; rows end in a line feed.
std::vector<std::vector<std::string>> ParseQuotedCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      // A quote starts quoting wherever it appears in an unquoted field, and a carriage return
      // stays part of the field.
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\n') {
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
    } else {
      field += c;
    }
  }
  // Any text after the last line feed is not returned as a row.
  return rows;
}

}  // namespace

std::vector<std::vector<std::string>> SheetByLibreOffice(const std::string& workbook, int sheet,
                                                         const std::string& scratch) {
  std::string out = scratch + "/libreoffice";
  // The output folder is emptied first, so the only CSV found afterwards is the one from this
  // conversion.
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out + "/home");
  // Field separator, quote, UTF-8, from the first line, standard cells, the values unformatted,
  // and the one sheet.
  std::string filter =
      "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false," +
      std::to_string(sheet);
  // HOME points at a private folder, so LibreOffice keeps its profile there rather than in the
  // user's home.
  ToolRun run = RunProgram("/usr/bin/soffice",
                           {"--headless", "--convert-to", filter, "--outdir", out, workbook},
                           {{"HOME", out + "/home"}}, "", 180);
  // Named after the workbook and the sheet: the one CSV file there.
  std::string csv;
  for (const std::string& name : FileNamesIn(out)) {
    if (name.ends_with(".csv")) csv = ReadFileBytes(out + "/" + name);
  }
  if (run.exitStatus != 0 || csv.empty()) {
    ADD_FAILURE() << "LibreOffice did not convert " << workbook << ": " << run.out << run.err;
    // Returns no rows after marking the test failed, so callers compare against an empty table.
    return {};
  }
  return ParseQuotedCsv(csv);
}
