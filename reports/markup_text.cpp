#include "reports/markup_text.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";     // U+2026

// One character of a UTF-8 text: its code point, or kInvalid for a maximal invalid sequence
// (the bytes a decoder replaces by one U+FFFD, as the Unicode standard and browsers count them),
// and the number of bytes it takes.
constexpr std::uint32_t kInvalid = 0xFFFFFFFFu;
struct Decoded {
  std::uint32_t codePoint;
  std::size_t length;
};

Decoded DecodeAt(std::string_view bytes, std::size_t at) {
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
    return {kInvalid, 1};
  }
  std::size_t length = 1;
  for (; length <= needed; ++length) {
    if (at + length >= bytes.size()) return {kInvalid, length};
    unsigned char next = byte(at + length);
    if (next < low || next > high) return {kInvalid, length};
    low = 0x80;
    high = 0xBF;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return {codePoint, length};
}

// Appends one decoded character of bytes as escaped markup.
void AppendCharacter(std::string& out, std::string_view bytes, std::size_t at, Decoded c) {
  switch (c.codePoint) {
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '&': out += "&amp;"; return;
    case '"': out += "&quot;"; return;
    case '\'': out += "&#39;"; return;
    case '\t': out += "&#9;"; return;
    case '\n': out += "&#10;"; return;
    case '\r': out += "&#13;"; return;
    default: break;
  }
  // XML allows no other C0 control character, not even as a reference, nor U+FFFE and U+FFFF.
  if (c.codePoint == kInvalid || c.codePoint < 0x20 || c.codePoint == 0xFFFE ||
      c.codePoint == 0xFFFF) {
    out += kReplacement;
    return;
  }
  out.append(bytes.substr(at, c.length));
}

}  // namespace

void AppendEscapedMarkup(std::string& out, std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    Decoded c = DecodeAt(bytes, at);
    AppendCharacter(out, bytes, at, c);
    at += c.length;
  }
}

std::string EscapedMarkup(std::string_view bytes) {
  std::string out;
  AppendEscapedMarkup(out, bytes);
  return out;
}

std::string EscapedLabel(std::string_view bytes, std::size_t maxCharacters) {
  if (maxCharacters == 0) return {};
  std::string out;
  std::size_t characters = 0;
  std::size_t at = 0;
  // The position after maxCharacters - 1 characters, where an ellipsis goes if more follow.
  std::size_t cutOut = 0;
  for (; at < bytes.size() && characters < maxCharacters; ++characters) {
    if (characters == maxCharacters - 1) cutOut = out.size();
    Decoded c = DecodeAt(bytes, at);
    AppendCharacter(out, bytes, at, c);
    at += c.length;
  }
  if (at < bytes.size()) {
    out.resize(cutOut);
    out += kEllipsis;
  }
  return out;
}

std::string GroupedNumber(std::uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}
