/*
 * Writes a table into a WorkbookFile row by row, moving to a new sheet when the current one
 * reaches the row limit. Each row is opened by StartRow, filled with Text, Count, LabelledCount,
 * MadeCell or Day, and closed by EndRow; Finish closes the last sheet. StartSheet resets the
 * per-sheet state, which FinishSheet turns into frozen panes, a filter and column widths. The
 * header's cells are kept to start each new sheet, and a row wider than the sheet holds its last
 * cell back until EndRow writes it in the last column.
 */
#include "reports/workbook_sheet.h"

#include <algorithm>
#include <charconv>

#include "reports/workbook_text.h"

namespace {

// A column as wide as the longest cell of its first lines would be tiring: this is enough to
// read a name, the rest shows in the cell.
constexpr std::size_t kWidestColumn = 80;

// The width of a number cell: 0 gives 1, 12345 gives 5.
std::size_t DigitsOf(std::uint64_t number) {
  std::size_t digits = 1;
  while (number >= 10) {
    number /= 10;
    ++digits;
  }
  return digits;
}

// "YYYY-MM-DD" (a year of four digits or more) as numbers; false for any other text.
bool ReadDay(std::string_view day, int& year, int& month, int& dayOfMonth) {
  // "2020-03-02": dash is 4, the size is 4 + 6 = 10, and day[7] is '-'. Searching from 1 lets a
  // leading minus reach from_chars as a negative year, which Day then rejects.
  std::size_t dash = day.find('-', 1);
  if (dash == std::string_view::npos || day.size() != dash + 6 || day[dash + 3] != '-') {
    return false;
  }
  auto read = [](std::string_view digits, int& value) {
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole piece must be read, so a month "3a" fails where from_chars alone would stop after
    // 3.
    return error == std::errc() && end == digits.data() + digits.size();
  };
  return read(day.substr(0, dash), year) && read(day.substr(dash + 1, 2), month) &&
         read(day.substr(dash + 4, 2), dayOfMonth);
}

}  // namespace

// For "Teachers", n of 1 gives "Teachers" and n of 3 gives "Teachers (3)".
std::string SheetName(std::string_view name, std::uint32_t n) {
  std::string sheet(name);
  if (n > 1) sheet += " (" + std::to_string(n) + ")";
  return sheet;
}

SheetTable::SheetTable(WorkbookFile& workbook, std::string name)
    : workbook_(workbook), name_(std::move(name)) {
  // StartSheet makes sheets_ 1, and its sheet is kept here before later sheets replace sheet_.
  StartSheet();
  firstSheetName_ = SheetName(name_, 1);
  firstSheet_ = sheet_;
}

void SheetTable::StartSheet() {
  ++sheets_;
  sheet_ = workbook_.AddSheet(SheetName(name_, sheets_));
  row_ = 0;
  lastBodyRow_ = 0;
  lastColumn_ = 0;
  filterSet_ = false;
  widths_.clear();
}

void SheetTable::SetFilter() {
  if (filterSet_ || sheet_ == nullptr || !HasHeader()) return;
  filterSet_ = true;
  // From the header in row 0 to the last body row and the widest column so far; with no body rows
  // it covers the header alone.
  workbook_.Check(worksheet_autofilter(sheet_, 0, 0, lastBodyRow_, lastColumn_));
}

void SheetTable::StartRow(Part part) {
  // With a row limit of 3, rows 0 to 2 fill the sheet, and the fourth StartRow starts sheet 2 and
  // writes the header there as row 0.
  if (row_ >= workbook_.limits().rows && !repeatingHeader_) {
    FinishSheet();
    StartSheet();
    if (HasHeader()) {
      // Keeps MadeCell from appending to header_ while it is iterated, and the nested StartRow
      // from splitting the sheet again.
      repeatingHeader_ = true;
      StartRow(Part::kHeader);
      for (const std::string& cell : header_) MadeCell(cell);
      EndRow();
      repeatingHeader_ = false;
    }
  }
  // The library takes a filter only while the sheet's row is its last one.
  if (part == Part::kTail) SetFilter();
  part_ = part;
  column_ = 0;
  lastCellWaits_ = false;
  if (part == Part::kHeader && !repeatingHeader_) header_.clear();
}

bool SheetTable::NextColumn(lxw_col_t& column) {
  // Widened before adding 1; with 16384 columns, cells fill columns 0 to 16382 and later ones wait
  // for 16383.
  if (std::uint32_t {column_} + 1 >= workbook_.limits().columns) {
    // Each further cell overwrites the waiting one, so only the row's last cell is written.
    lastCellWaits_ = true;
    return false;
  }
  column = column_++;
  return true;
}

void SheetTable::Text(std::span<const std::string_view> pieces) {
  std::string_view text;
  if (pieces.size() == 1) {
    text = pieces[0];
  } else {
    joined_.clear();
    for (std::string_view piece : pieces) joined_ += piece;
    text = joined_;
  }
  cell_.clear();
  AppendCellText(cell_, text);
  MadeCell(cell_);
}

void SheetTable::MadeCell(const std::string& cellText) {
  // Recorded before the column check, so the repeated header keeps even the cells held back.
  if (part_ == Part::kHeader && !repeatingHeader_) header_.emplace_back(cellText);
  lxw_col_t column = 0;
  if (!NextColumn(column)) {
    lastCellIsText_ = true;
    lastText_.assign(cellText);
    return;
  }
  WriteText(column, cellText);
}

void SheetTable::Count(std::uint64_t count) {
  lxw_col_t column = 0;
  if (!NextColumn(column)) {
    lastCellIsText_ = false;
    lastNumber_ = count;
    return;
  }
  WriteNumber(column, count);
}

void SheetTable::LabelledCount(std::string_view label, std::uint64_t count) {
  // The label stands alone in its cell: without the blank that led to the number.
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  Text(label);
  Count(count);
}

void SheetTable::Day(std::string_view day) {
  int year = 0, month = 0, dayOfMonth = 0;
  if (!ReadDay(day, year, month, dayOfMonth) || year < 1900 || year > 9999) {
    Text(day);
    return;
  }
  lxw_col_t column = 0;
  if (!NextColumn(column)) {
    lastCellIsText_ = true;
    // Kept as text, since EndRow writes a waiting cell only as text or number.
    lastText_.assign(CellText(day));
    return;
  }
  lxw_datetime date {year, month, dayOfMonth, 0, 0, 0};
  if (sheet_ != nullptr) {
    workbook_.Check(worksheet_write_datetime(sheet_, row_, column, &date, workbook_.dateFormat()));
  }
  // The text's length: 10 for "2020-03-02".
  Widen(column, day.size());
}

void SheetTable::EndRow() {
  if (lastCellWaits_) {
    lxw_col_t column = static_cast<lxw_col_t>(workbook_.limits().columns - 1);
    if (lastCellIsText_) {
      WriteText(column, lastText_);
    } else {
      WriteNumber(column, lastNumber_);
    }
  }
  if (part_ == Part::kBody) {
    lastBodyRow_ = row_;
    // Only body rows of the first sheet count; repeated header rows and later sheets do not.
    if (sheets_ == 1) ++firstSheetBodyRows_;
  }
  ++row_;
}

// The library takes the text up to a zero byte, which no cell's text holds (CellText).
void SheetTable::WriteText(lxw_col_t column, const std::string& text) {
  if (sheet_ != nullptr) {
    // Only header cells are bold; body and tail cells take the default format.
    lxw_format* format = part_ == Part::kHeader ? workbook_.headerFormat() : nullptr;
    workbook_.Check(worksheet_write_string(sheet_, row_, column, text.c_str(), format));
  }
  Widen(column, CellWidth(text, kWidestColumn));
}

void SheetTable::WriteNumber(lxw_col_t column, std::uint64_t number) {
  if (sheet_ != nullptr) {
    workbook_.Check(
        worksheet_write_number(sheet_, row_, column, static_cast<double>(number), nullptr));
  }
  Widen(column, DigitsOf(number));
}

void SheetTable::Widen(lxw_col_t column, std::size_t width) {
  // New columns start at 0 and only ever widen; lastColumn_ bounds the filter.
  if (widths_.size() <= column) widths_.resize(column + 1, 0);
  widths_[column] = std::max(widths_[column], static_cast<double>(width));
  lastColumn_ = std::max(lastColumn_, column);
}

void SheetTable::FinishSheet() {
  if (sheet_ == nullptr) return;
  if (HasHeader()) worksheet_freeze_panes(sheet_, 1, 0);
  SetFilter();
  for (std::size_t column = 0; column < widths_.size(); ++column) {
    // A little room beside the text, and the filter's button beside a header.
    double width = std::min(widths_[column], static_cast<double>(kWidestColumn)) + 3;
    auto at = static_cast<lxw_col_t>(column);
    workbook_.Check(worksheet_set_column(sheet_, at, at, width, nullptr));
  }
  workbook_.SheetWritten(sheet_);
  // Null afterwards, so a second FinishSheet or Finish does nothing.
  sheet_ = nullptr;
}

void SheetTable::Finish() { FinishSheet(); }
