/*
 * Escapes the control bytes of a text as \xHH.
 */
#include "common/visible_text.h"

std::string VisibleText(std::string_view text) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string visible;
  visible.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 upward pass unchanged, so UTF-8 text stays readable.
    if (byte < 0x20 || byte == 0x7F) {
      visible += "\\x";
      visible += kDigits[byte >> 4];
      visible += kDigits[byte & 0xF];
    } else {
      visible += c;
    }
  }
  return visible;
}
