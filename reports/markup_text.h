// Texts of the records as they may stand in an XHTML page or an SVG drawing: the names hold
// whatever bytes the database holds, the page must stay well-formed and show them as text.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

// Appends bytes to out as character data that is also safe inside a quoted attribute value:
// '<', '>', '&', '"' and '\'' as references; tab, line feed and carriage return as numeric
// references (so that the file's line ends stay the page's own); every other control character,
// U+FFFE, U+FFFF and each maximal invalid UTF-8 sequence as U+FFFD, as a browser shows it.
void AppendEscapedMarkup(std::string& out, std::string_view bytes);
std::string EscapedMarkup(std::string_view bytes);

// The escaped text of at most maxCharacters characters of bytes: longer texts are cut after
// maxCharacters - 1 characters and end in U+2026 (an ellipsis). Never cuts a reference or a
// character in two.
std::string EscapedLabel(std::string_view bytes, std::size_t maxCharacters);

// value in decimal with a comma between groups of three digits: 1,234,567.
std::string GroupedNumber(std::uint64_t value);
