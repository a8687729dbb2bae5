/*
 * Reads values from ini files the way the Windows profile calls do. FindProfileValue reads the
 * whole file, decodes it to text, splits it into lines and scans for the first section whose name
 * matches, then for the key, comparing case-folded names. GetPrivateProfileStringA copies the
 * value or a default into the caller's buffer; GetPrivateProfileIntA parses it as a number with an
 * optional base prefix. Each call rereads the file, and nothing is cached between calls.
 */
#include "platform/profile_file.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_encoding.h"

namespace platform {
namespace {

// Line endings never reach these checks, since NextLine has already split them off.
bool IsLineSpace(char c) { return c == ' ' || c == '\t' || c == '\v'; }

std::string_view TrimLineSpace(std::string_view text) {
  while (!text.empty() && IsLineSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsLineSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Names passed in lose their blanks (not tabs) at both ends.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The next line of text (CR LF, LF and a lone CR end a line); false at the end.
bool NextLine(std::string_view& text, std::string_view& line) {
  if (text.empty()) return false;
  std::size_t end = text.find_first_of("\r\n");
  line = text.substr(0, end);
  if (end == std::string_view::npos) {
    // The last line has no ending; text is emptied so the next call returns false.
    text = {};
  } else {
    std::size_t next = end + 1;
    // CR LF counts as one ending, so no empty line appears between them; e.g. "a\r\nb\rc" gives
    // "a", "b", "c".
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    text.remove_prefix(next);
  }
  return true;
}

// The value of key in the first section named section, or none.
std::optional<std::string> FindProfileValue(const char* section, const char* key,
                                            const char* fileName) {
  if (section == nullptr || key == nullptr || fileName == nullptr) return std::nullopt;
  std::string bytes;
  if (!ReadWholeFile(fileName, bytes)) return std::nullopt;
  std::string text = DecodeTextFileBytes(bytes);
  // Both wanted names are folded once, so each line needs only one FoldCase to compare.
  std::string wantedSection = FoldCase(TrimBlanks(section));
  std::string wantedKey = FoldCase(TrimBlanks(key));

  bool inSection = false;
  std::string_view rest = text;
  std::string_view line;
  while (NextLine(rest, line)) {
    line = TrimLineSpace(line);
    // Blank and ';' comment lines are skipped, inside the wanted section too.
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      std::size_t close = line.find(']');
      if (close != std::string_view::npos) {
        // Only the first section of a name is searched.
        if (inSection) return std::nullopt;
        // Text after ']' is ignored; e.g. "[ Main ] x" matches a wanted section of "main" or
        // "MAIN".
        inSection = FoldCase(TrimLineSpace(line.substr(1, close - 1))) == wantedSection;
        continue;
      }
      // Without a closing bracket the line is read as a key line.
    }
    // Lines before the wanted section are passed over.
    if (!inSection) continue;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // The key ends at the first '=', so a value may itself hold '=' signs.
    if (FoldCase(TrimLineSpace(line.substr(0, equals))) != wantedKey) continue;
    std::string_view value = TrimLineSpace(line.substr(equals + 1));
    // One pair of quotes is removed, and only when both ends carry the same kind; e.g. "\"a b\""
    // gives a b, while "'a\"" is kept whole. Blanks inside the quotes stay.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    // The first matching key wins; later lines with the same key are never read.
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* defaultText, char* buffer,
                                       std::uint32_t size, const char* fileName) {
  // A size of 0 leaves no room even for the zero byte, so nothing is written.
  if (buffer == nullptr || size == 0) return 0;
  if (section == nullptr || key == nullptr) {
    // The listing forms, which Windows answers with names, are not served.
    buffer[0] = '\0';
    return 0;
  }
  std::optional<std::string> value = FindProfileValue(section, key, fileName);
  std::string_view text;
  if (value) {
    text = *value;
  } else if (defaultText != nullptr) {
    text = defaultText;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  }
  // At most size - 1 bytes are copied to leave room for the zero; e.g. size 4 and value "hello"
  // give "hel" and return 3.
  std::size_t count = text.size() < size - 1 ? text.size() : size - 1;
  if (count > 0) std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<std::uint32_t>(count);
}

std::uint32_t GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                                    const char* fileName) {
  std::optional<std::string> value = FindProfileValue(section, key, fileName);
  // An empty value counts as missing, whereas one without digits parses to 0.
  if (!value || value->empty()) return static_cast<std::uint32_t>(defaultValue);

  // Bytes up to 0x20, blanks and control characters, are skipped before the sign.
  std::string_view text = *value;
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::uint32_t base = 10;
  // The prefix needs a lowercase letter after the 0; e.g. "0X1f" stays decimal and stops at 'X',
  // giving 0.
  if (text.size() >= 2 && text[0] == '0') {
    if (text[1] == 'x') base = 16;
    if (text[1] == 'o') base = 8;
    if (text[1] == 'b') base = 2;
    if (base != 10) text.remove_prefix(2);
  }
  // Unsigned arithmetic wraps, which keeps exactly the low 32 bits.
  std::uint32_t number = 0;
  for (char c : text) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      break;
    }
    // A digit outside the base ends the number; e.g. "0b102" reads 1 and 0 in binary and stops at
    // '2', giving 2.
    if (digit >= base) break;
    number = number * base + digit;
  }
  // A minus sign gives the two's complement, so "-1" returns 0xFFFFFFFF.
  return negative ? 0u - number : number;
}

}  // namespace platform
