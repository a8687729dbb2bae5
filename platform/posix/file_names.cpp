#include "platform/file_names.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace platform {
namespace {

// The code point of the UTF-8 character at text[at], and how many bytes it takes; a byte that
// does not start a whole, well-formed character stands for itself: a number above every code
// point.
std::uint32_t NextCharacter(std::string_view text, std::size_t& at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  unsigned char lead = byte(0);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF                 ? 3
                       : lead >= 0xF0 && lead <= 0xF4                 ? 4
                                                                      : 0;
  std::uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1Fu
                                        : length == 3   ? lead & 0x0Fu
                                                        : lead & 0x07u;
  bool whole = length != 0 && text.size() - at >= length;
  for (std::size_t i = 1; whole && i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) whole = false;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  if (whole && length > 1 &&
      (code < (length == 2 ? 0x80u : length == 3 ? 0x800u : 0x10000u) || code > 0x10FFFF ||
       (code >= 0xD800 && code <= 0xDFFF))) {
    whole = false;
  }
  if (!whole) {
    ++at;
    return 0x110000u + lead;
  }
  at += length;
  return code;
}

// Unicode's case mappings, whatever locale the process runs in; nullptr where the C library
// lacks them, and then only ASCII letters are compared without case.
locale_t UnicodeLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t {});
  return locale;
}

std::uint32_t UpperCase(std::uint32_t code) {
  if (code >= 0x110000u) return code;
  if (locale_t locale = UnicodeLocale(); locale != locale_t {}) {
    return static_cast<std::uint32_t>(towupper_l(static_cast<wint_t>(code), locale));
  }
  return code >= 'a' && code <= 'z' ? code - ('a' - 'A') : code;
}

void AppendUtf8(std::uint32_t code, std::string& text) {
  auto put = [&](std::uint32_t byte) { text += static_cast<char>(byte); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | (code >> 18));
    put(0x80 | ((code >> 12) & 0x3F));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string CaselessName(std::string_view name) {
  std::string caseless;
  caseless.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    std::size_t start = at;
    std::uint32_t code = NextCharacter(name, at);
    if (code >= 0x110000u) {
      caseless += name[start];
      continue;
    }
    AppendUtf8(UpperCase(code), caseless);
  }
  return caseless;
}

}  // namespace platform
