// The rows of the five reports, made once for whatever holds them: a CSV file writes each row as
// a line, a workbook sheet as cells. The report decides the rows, their order and their fields;
// what holds them decides only how a field is stored.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "counting/usage_tallies.h"

class ReportRows {
 public:
  // What a row is to the report: its header, one of its rows, or a line after them (the teacher
  // list's empty lines and its total), which a table of many reports leaves out.
  enum class Part { kHeader, kBody, kTail };

  virtual ~ReportRows() = default;

  virtual void StartRow(Part part) = 0;
  // A field of text, the pieces joined as they are.
  virtual void Text(std::span<const std::string_view> pieces) = 0;
  void Text(std::string_view text) { Text(std::span<const std::string_view>(&text, 1)); }
  // A field that is a count.
  virtual void Count(std::uint64_t count) = 0;
  // A label and a count that a CSV line writes as one field ("Total Number: 12"), a sheet as a
  // text and a number.
  virtual void LabelledCount(std::string_view label, std::uint64_t count) = 0;
  virtual void EndRow() = 0;
};

// Each report's rows from the tallies of a period or of a week (which must not be empty).
void TeacherCountRows(const UsageTallies& tallies, ReportRows& rows);
void FeatureRankingRows(const UsageTallies& tallies, ReportRows& rows);
void TopTeachersRows(const UsageTallies& tallies, ReportRows& rows);
void TopSchoolsRows(const UsageTallies& tallies, ReportRows& rows);
void BottomSchoolsRows(const UsageTallies& tallies, ReportRows& rows);

// The fields of the top teachers report's header before its feature columns, and after them.
inline constexpr std::string_view kTopTeachersLeadingHeaders[] = {"Teacher", " School Name"};
inline constexpr std::string_view kTopTeachersTotalHeader = "Total";

