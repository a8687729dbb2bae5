#include "tests/support/workbook_reader.h"

#include <sstream>

#include "tests/support/tool_run.h"
#include "test_config.h"

namespace {

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

WorkbookCell ReadCell(const std::string& word) {
  WorkbookCell cell;
  switch (word.empty() ? 'e' : word[0]) {
    case 't': cell.kind = WorkbookCell::Kind::kText; cell.text = FromHex(word.substr(1)); break;
    case 'n': cell.kind = WorkbookCell::Kind::kNumber; cell.text = word.substr(1); break;
    case 'd': cell.kind = WorkbookCell::Kind::kDate; cell.text = word.substr(1); break;
    default: break;
  }
  return cell;
}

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

WorkbookRead ReadWorkbook(const std::string& path) {
  WorkbookRead read;
  ToolRun run = RunProgram("/usr/bin/python3", {VTL_SOURCE_DIR "/tests/support/read_workbook.py", path});
  if (run.exitStatus != 0) {
    read.error = run.err.empty() ? "the reader failed" : run.err;
    return read;
  }
  std::istringstream lines(run.out);
  std::string line;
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
    }
  }
  read.ok = true;
  return read;
}

std::string AsCsvLines(const std::vector<WorkbookRow>& rows, std::size_t first, std::size_t end) {
  std::string csv;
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
