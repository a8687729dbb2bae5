#include "reports/workbook_text.h"

#include "reports/report_names.h"
#include "reports/utf8_characters.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";     // U+2026
constexpr std::string_view kEscapedUnderscore = "_x005F_";
// What a cut text ends with: the ellipsis, "~" and eight hexadecimal digits.
constexpr std::size_t kCutEndUnits = 1 + 1 + 8;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True when the underscore at at begins _xHHHH_, which Excel reads as the character HHHH.
bool BeginsEscape(std::string_view text, std::size_t at) {
  if (text.size() - at < 7 || text[at + 1] != 'x' || text[at + 6] != '_') return false;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    if (!IsHexDigit(text[i])) return false;
  }
  return true;
}

// Most names are short printable ASCII: they are stored as they are.
bool IsPlain(std::string_view text) {
  if (text.size() > kMostCellCharacters) return false;
  unsigned char any = 0;
  bool underscore = false;
  for (char c : text) {
    any |= static_cast<unsigned char>(c);
    underscore |= c == '_';
  }
  return any < 0x80 && !underscore && text.find('\0') == std::string_view::npos;
}

}  // namespace

void AppendCellText(std::string& out, std::string_view text) {
  if (IsPlain(text)) {
    out.append(text);
    return;
  }
  const std::size_t start = out.size();
  std::size_t units = 0;
  // Where the text is cut when it is too long: after the last character that leaves room for
  // the end of a cut text.
  std::size_t cutAt = start;
  for (std::size_t at = 0; at < text.size();) {
    Utf8Character c = DecodeUtf8At(text, at);
    if (c.codePoint == kInvalidCharacter || c.codePoint == 0 || c.codePoint == 0xFFFE ||
        c.codePoint == 0xFFFF) {
      out += kReplacement;
      units += 1;
    } else if (c.codePoint == '_' && BeginsEscape(text, at)) {
      out += kEscapedUnderscore;
      units += kEscapedUnderscore.size();
    } else {
      out.append(text.substr(at, c.length));
      units += c.codePoint > 0xFFFF ? 2 : 1;
    }
    at += c.length;
    if (units + kCutEndUnits <= kMostCellCharacters) cutAt = out.size();
    if (units > kMostCellCharacters) {
      out.resize(cutAt);
      out += kEllipsis;
      out += '~';
      out += NameDigest(text);
      return;
    }
  }
}

std::string CellText(std::string_view text) {
  std::string cell;
  AppendCellText(cell, text);
  return cell;
}

std::size_t CellWidth(std::string_view text, std::size_t most) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size() && width < most; ++at) {
    auto byte = static_cast<unsigned char>(text[at]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    width += byte >= 0xE0 ? 2 : 1;
  }
  return width < most ? width : most;
}
