// Texts of the records as they may stand in an XHTML page or an SVG drawing: the names hold
// whatever bytes the database holds, the page must stay well-formed and show them as text.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

// Appends bytes to out as character data that is also safe inside a quoted attribute value:
// '<', '>', '&', '"' and '\'' as references; tab, line feed and carriage return as numeric
// references (so that the file's line ends stay the page's own); every other control character
// (C0, DEL and C1), the bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069, which would turn the text after a name around), U+FFFE, U+FFFF and each
// maximal invalid UTF-8 sequence as U+FFFD, as a browser shows an invalid sequence.
void AppendEscapedMarkup(std::string& out, std::string_view bytes);
std::string EscapedMarkup(std::string_view bytes);

// An estimate of the width of a text in a sans-serif font, in ems, by the class of each
// character as it is shown (after the replacements above): East Asian Wide and Fullwidth
// characters 1 em, emoji 1.3, symbols and arrows 1.2, U+FFFD and the widest letters (AE, OE,
// the widest Cyrillic) 1.1, M, W, m, w, % and @ 1, other capitals and most other letters 0.85,
// ASCII lower case, digits and signs 0.65, the narrow ASCII letters and punctuation 0.45,
// combining marks and joiners 0. Made generous, so that a text that fits by the estimate fits
// in the browsers' usual sans-serif fonts (DejaVu Sans, the widest of them, included).
double EstimatedWidth(std::string_view bytes);

// A name as a label of a column maxEms wide: its escaped text when it fits by EstimatedWidth,
// else as many of its first characters as fit with U+2026 (an ellipsis) after them. Never cuts
// a reference or a character in two, and reads no further into bytes than the label needs.
struct FittedLabel {
  std::string markup;
  bool shortened = false;
};
FittedLabel FitLabel(std::string_view bytes, double maxEms);

// value in decimal with a comma between groups of three digits: 1,234,567.
std::string GroupedNumber(std::uint64_t value);
