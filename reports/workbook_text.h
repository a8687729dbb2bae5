// Texts as the cells of a workbook hold them, within Excel's limits and read back as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The most characters a cell holds, as Excel counts them (UTF-16 code units).
inline constexpr std::size_t kMostCellCharacters = 32767;

// Appends text to out as a text cell is to hold it:
//  - each maximal invalid UTF-8 sequence, a zero byte, U+FFFE and U+FFFF, which no workbook's XML
//    holds, as U+FFFD;
//  - an underscore that would begin one of Excel's escapes (_x, four hexadecimal digits, _) as
//    the escape of an underscore, _x005F_, so that the text reads back as it was;
//  - a text longer than kMostCellCharacters (escapes counted as they are written) cut after a
//    whole character and ended by U+2026 (an ellipsis), "~" and the digest of the whole text
//    (reports/report_names.h), so that two long names that differ only near their ends stay
//    two.
// The other control characters are left to the library, which writes them as Excel's escapes.
void AppendCellText(std::string& out, std::string_view text);
std::string CellText(std::string_view text);

// How many columns of a sheet text fills, at most most: a character from U+0800 on (the East
// Asian letters among them) counts two, any other one.
std::size_t CellWidth(std::string_view text, std::size_t most);
