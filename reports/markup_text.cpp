#include "reports/markup_text.h"

#include <algorithm>

#include "reports/utf8_characters.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";     // U+2026

// Characters the page shows as U+FFFD although they are valid UTF-8.
bool IsShownAsReplacement(std::uint32_t c) {
  // XML allows no C0 control character but tab, line feed and carriage return, not even as a
  // reference, nor U+FFFE and U+FFFF. DEL and the C1 controls would show as boxes or nothing.
  if (c == kInvalidCharacter || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE ||
      c == 0xFFFF) {
    return true;
  }
  // The bidirectional controls: an override or embedding in a name would reverse the text after
  // it (the machine after a login, the number after a school); the marks and isolates go too,
  // so that what shows is the name's own letters.
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// Appends one decoded character of bytes as escaped markup.
void AppendCharacter(std::string& out, std::string_view bytes, std::size_t at, Utf8Character c) {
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
  if (IsShownAsReplacement(c.codePoint)) {
    out += kReplacement;
    return;
  }
  out.append(bytes.substr(at, c.length));
}

struct CodeRange {
  std::uint32_t first;
  std::uint32_t last;
};

template <std::size_t N>
bool InRanges(std::uint32_t c, const CodeRange (&ranges)[N]) {
  for (const CodeRange& range : ranges) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

// Combining marks, joiners and selectors: drawn on or between their neighbours.
constexpr CodeRange kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200D}, {0x2060, 0x2064}, {0x20D0, 0x20FF},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0000, 0xE0FFF},
};

// East Asian Wide and Fullwidth characters (Unicode's EastAsianWidth W and F), a full em in
// the fonts that draw them.
constexpr CodeRange kEastAsianWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1AFF0, 0x1B2FF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Letters wider than a capital O: the ligatures, and the widest Cyrillic letters.
constexpr CodeRange kWideLetters[] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x00BC, 0x00BE}, {0x00C6, 0x00C6}, {0x00E6, 0x00E6},
    {0x0152, 0x0153}, {0x01C4, 0x01CC}, {0x01F1, 0x01F3}, {0x0409, 0x040A}, {0x0416, 0x0416},
    {0x0428, 0x0429}, {0x042B, 0x042B}, {0x042E, 0x042E}, {0x0436, 0x0436}, {0x0448, 0x0449},
    {0x0459, 0x045A}, {0x0460, 0x052F},
};

constexpr double kReplacementWidth = 1.05;  // U+FFFD is a little wider than an em
constexpr double kEllipsisWidth = 1.0;
constexpr double kRounding = 1e-9;

double AsciiWidth(char c) {
  std::string_view widest = "MWmw%@";
  std::string_view narrow = " \t\n\r.,:;'!|()[]-/\\ijlftrIJ";
  std::string_view broad = "#&+<=>^~";  // as wide as the capitals
  if (widest.find(c) != std::string_view::npos) return 1.0;
  if (narrow.find(c) != std::string_view::npos) return 0.45;
  if ((c >= 'A' && c <= 'Z') || broad.find(c) != std::string_view::npos) return 0.85;
  return 0.65;  // lower case, digits and the other signs
}

// The estimated width, in ems, of one character as the page shows it.
double ShownWidth(std::uint32_t c) {
  if (IsShownAsReplacement(c)) return kReplacementWidth;
  if (c < 0x80) return AsciiWidth(static_cast<char>(c));
  if (InRanges(c, kZeroWidth)) return 0;
  if (InRanges(c, kEastAsianWide)) return 1.0;
  if (c >= 0x1F000 && c <= 0x1FAFF) return 1.3;  // emoji, drawn wider than an em
  if (c >= 0x2100 && c <= 0x2BFF) return 1.2;    // symbols, arrows, mathematical signs
  if (c == 0xFFFD || InRanges(c, kWideLetters)) return 1.1;
  if (c >= 0x2000 && c <= 0x206F) return 1.0;  // spaces and dashes up to an em, the ellipsis
  return 0.85;
}

}  // namespace

void AppendEscapedMarkup(std::string& out, std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    Utf8Character c = DecodeUtf8At(bytes, at);
    AppendCharacter(out, bytes, at, c);
    at += c.length;
  }
}

std::string EscapedMarkup(std::string_view bytes) {
  std::string out;
  AppendEscapedMarkup(out, bytes);
  return out;
}

double EstimatedWidth(std::string_view bytes) {
  double width = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    Utf8Character c = DecodeUtf8At(bytes, at);
    width += ShownWidth(c.codePoint);
    at += c.length;
  }
  return width;
}

FittedLabel FitLabel(std::string_view bytes, double maxEms) {
  FittedLabel label;
  // Characters that take no room still take bytes: no label holds more characters than this.
  const double maxCharacters = std::max(maxEms, 0.0) * 4 + 1;
  const double room = maxEms - kEllipsisWidth;  // for the characters before an ellipsis
  double width = 0;
  std::size_t characters = 0;
  std::size_t cutOut = 0;  // the end of the characters that fit before an ellipsis
  for (std::size_t at = 0; at < bytes.size();) {
    Utf8Character c = DecodeUtf8At(bytes, at);
    double next = ShownWidth(c.codePoint);
    // A text that fits exactly is not cut for the rounding of the sum.
    if (width + next > maxEms + kRounding || static_cast<double>(characters) + 1 > maxCharacters) {
      label.markup.resize(cutOut);
      label.markup += kEllipsis;
      label.shortened = true;
      return label;
    }
    width += next;
    ++characters;
    AppendCharacter(label.markup, bytes, at, c);
    if (width <= room + kRounding) cutOut = label.markup.size();
    at += c.length;
  }
  return label;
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
