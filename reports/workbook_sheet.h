// A table of a workbook: rows of cells on a sheet, with a bold, frozen header row that has a
// filter and columns as wide as their texts; a table longer than a sheet goes on, its header
// repeated, on the next sheets, named "Teachers (2)", "Teachers (3)" and so on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reports/report_rows.h"
#include "reports/workbook_file.h"

// The name of the n-th sheet of a table named name (n from 1): the name itself, then
// "name (n)". Every name the tool gives is at most kLongestSheetName characters and holds none
// of []:*?/\, as Excel requires.
std::string SheetName(std::string_view name, std::uint32_t n);
inline constexpr std::size_t kLongestSheetName = 31;

class SheetTable : public ReportRows {
 public:
  // The table's first sheet, named name, is added to workbook now, after those added before.
  SheetTable(WorkbookFile& workbook, std::string name);

  void StartRow(Part part) override;
  void Text(std::span<const std::string_view> pieces) override;
  using ReportRows::Text;
  void Count(std::uint64_t count) override;
  void LabelledCount(std::string_view label, std::uint64_t count) override;
  // A text already as a cell holds it (CellText, reports/workbook_text.h).
  void MadeCell(const std::string& cellText);
  // A day "YYYY-MM-DD" as a date cell, or as its text where Excel's calendar does not reach
  // (before 1900 or after 9999).
  void Day(std::string_view day);
  void EndRow() override;

  // True once the header row is written.
  bool HasHeader() const { return !header_.empty(); }
  // The table's first sheet and the rows of its body there (the rows after the header).
  const std::string& firstSheetName() const { return firstSheetName_; }
  lxw_worksheet* firstSheet() const { return firstSheet_; }
  std::uint32_t firstSheetBodyRows() const { return firstSheetBodyRows_; }

  // The last sheet's header, filter and widths; call once every row is written.
  void Finish();

 private:
  void StartSheet();
  void FinishSheet();
  // The filter over the header and the rows of the body, once on each sheet.
  void SetFilter();
  // The column of the next cell; false when the row already fills the sheet's columns but the
  // last, which is kept for the row's last cell: a row wider than a sheet keeps its first cells
  // and its last one.
  bool NextColumn(lxw_col_t& column);
  void WriteText(lxw_col_t column, const std::string& text);
  void WriteNumber(lxw_col_t column, std::uint64_t number);
  void Widen(lxw_col_t column, std::size_t width);

  WorkbookFile& workbook_;
  const std::string name_;
  std::string firstSheetName_;
  lxw_worksheet* firstSheet_ = nullptr;
  std::uint32_t firstSheetBodyRows_ = 0;
  std::uint32_t sheets_ = 0;
  lxw_worksheet* sheet_ = nullptr;
  lxw_row_t row_ = 0;            // the next row of the sheet
  lxw_row_t lastBodyRow_ = 0;    // of the sheet, 0 for none
  lxw_col_t lastColumn_ = 0;     // the widest row's last column on the sheet
  bool filterSet_ = false;
  Part part_ = Part::kBody;
  lxw_col_t column_ = 0;         // the next column of the row
  // The last cell of a row wider than a sheet, written when the row ends.
  bool lastCellWaits_ = false;
  bool lastCellIsText_ = false;
  std::string lastText_;  // as a cell holds it
  std::uint64_t lastNumber_ = 0;
  std::vector<std::string> header_;  // the header's cells, for the sheets after the first
  bool repeatingHeader_ = false;
  std::vector<double> widths_;   // of the sheet's columns, in characters
  std::string cell_;             // the text of a cell while it is made
  std::string joined_;
};
