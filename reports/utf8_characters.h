// The characters of a UTF-8 text as a decoder reads them, whatever bytes the text holds: the
// pages and the workbooks show names from the database, which need not be valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The code point of a maximal invalid sequence: the bytes a decoder replaces by one U+FFFD, as
// the Unicode standard and browsers count them.
inline constexpr std::uint32_t kInvalidCharacter = 0xFFFFFFFFu;

struct Utf8Character {
  std::uint32_t codePoint;  // or kInvalidCharacter
  std::size_t length;       // in bytes, at least 1
};

// The character of bytes that starts at at (< bytes.size()).
Utf8Character DecodeUtf8At(std::string_view bytes, std::size_t at);
