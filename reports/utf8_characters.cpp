/*
 * Decodes one character at a position by the well-formed UTF-8 ranges; an invalid sequence yields
 * kInvalidCharacter and the count of bytes it spans.
 */
#include "reports/utf8_characters.h"

Utf8Character DecodeUtf8At(std::string_view bytes, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t needed = 0;
  std::uint32_t codePoint = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;        // no overlong forms
    else if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    else if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return {kInvalidCharacter, 1};
  }
  std::size_t length = 1;
  for (; length <= needed; ++length) {
    // A truncated sequence covers the bytes read so far: E2 82 at the end gives length 2.
    if (at + length >= bytes.size()) return {kInvalidCharacter, length};
    unsigned char next = byte(at + length);
    // The bad byte is not counted, so it starts the next character: E0 80 gives length 1.
    if (next < low || next > high) return {kInvalidCharacter, length};
    // Only the second byte has a narrowed range.
    low = 0x80;
    high = 0xBF;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return {codePoint, length};
}
