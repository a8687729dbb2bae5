#include "platform/reg_file.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

constexpr std::string_view kRegedit4Header = "REGEDIT4";
constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return text.substr(start);
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// True when only blanks and a ;comment are left on the line.
bool IsLineEnd(std::string_view rest) {
  rest = SkipBlanks(rest);
  return rest.empty() || rest.front() == ';';
}

// Lines end in LF or CR LF.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads 1 to 8 hex digits from the front of text; false when there are none or more than 8.
bool ReadHexNumber(std::string_view& text, std::uint32_t& number) {
  std::size_t count = 0;
  number = 0;
  while (count < text.size() && HexDigitValue(text[count]) >= 0) {
    number = number * 16 + static_cast<std::uint32_t>(HexDigitValue(text[count]));
    ++count;
  }
  if (count == 0 || count > 8) return false;
  text.remove_prefix(count);
  return true;
}

// Reads a quoted text whose opening quote is already consumed, up to its closing quote; only
// \\ and \" are escapes. False when the closing quote is missing.
bool ReadQuoted(std::string_view& rest, std::string& text) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '"') {
      rest.remove_prefix(i + 1);
      return true;
    }
    if (c == '\\' && i + 1 < rest.size() && (rest[i + 1] == '\\' || rest[i + 1] == '"')) {
      ++i;
      c = rest[i];
    }
    text.push_back(c);
  }
  return false;
}

// Comma-separated pairs of hex digits; a trailing comma and no data at all are allowed.
bool ParseHexBytes(std::string_view text, std::string& bytes) {
  text = TrimTrailingBlanks(SkipBlanks(text));
  if (text.empty()) return true;
  for (;;) {
    std::size_t comma = text.find(',');
    std::string_view token = TrimTrailingBlanks(SkipBlanks(text.substr(0, comma)));
    if (token.size() != 2 || HexDigitValue(token[0]) < 0 || HexDigitValue(token[1]) < 0) {
      return false;
    }
    bytes.push_back(static_cast<char>(HexDigitValue(token[0]) * 16 + HexDigitValue(token[1])));
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
    if (SkipBlanks(text).empty()) return true;  // the trailing comma
  }
}

void CreateKey(RegistryHive& hive, const std::string& path) {
  for (std::size_t separator = path.find('\\'); separator != std::string::npos;
       separator = path.find('\\', separator + 1)) {
    hive[path.substr(0, separator)];
  }
  hive[path];
}

void DeleteKeyTree(RegistryHive& hive, const std::string& path) {
  hive.erase(path);
  std::string prefix = path + "\\";
  auto it = hive.lower_bound(prefix);
  while (it != hive.end() && it->first.compare(0, prefix.size(), prefix) == 0) {
    it = hive.erase(it);
  }
}

class RegTextParser {
 public:
  RegTextParser(std::vector<std::string_view> lines, bool unicodeData)
      : lines_(std::move(lines)), unicodeData_(unicodeData) {}

  // Applies every line after the header, in order.
  RegistryHive Parse() {
    for (index_ = 1; index_ < lines_.size(); ++index_) {
      std::string_view line = SkipBlanks(lines_[index_]);
      if (line.empty()) continue;
      if (line.front() == '[') {
        ApplyKeyLine(line);
      } else if (line.front() == '@' || line.front() == '"') {
        ApplyValueLine(line);
      }
      // Anything else (comments, junk) says nothing.
    }
    return std::move(hive_);
  }

 private:
  void ApplyKeyLine(std::string_view line) {
    // Values after a rejected key line, a deleted key or another root go nowhere.
    currentKey_.reset();
    std::size_t close = line.rfind(']');
    if (close == std::string_view::npos) return;
    std::string_view name = line.substr(1, close - 1);
    bool remove = !name.empty() && name.front() == '-';
    if (remove) name.remove_prefix(1);
    std::size_t separator = name.find('\\');
    std::string root = FoldCase(name.substr(0, separator));
    if (root != "hkey_local_machine" && root != "hklm") return;
    std::string path =
        NormaliseKeyPath(separator == std::string_view::npos ? "" : name.substr(separator + 1));
    if (remove) {
      if (!path.empty()) DeleteKeyTree(hive_, path);
      return;
    }
    CreateKey(hive_, path);
    currentKey_ = path;
  }

  void ApplyValueLine(std::string_view line) {
    std::string name;
    std::string_view rest = line.substr(1);
    if (line.front() == '"' && !ReadQuoted(rest, name)) return;
    rest = SkipBlanks(rest);
    if (rest.empty() || rest.front() != '=') return;
    rest = SkipBlanks(rest.substr(1));

    std::optional<RegistryValue> value;  // none: delete the value
    if (!ReadValueData(rest, value)) {
      // The value is there, only its data cannot be read: kept without type or data, so that a
      // reader can tell it apart from a value that is missing.
      value = RegistryValue{REG_NONE, ""};
    }

    if (!currentKey_) return;
    auto& values = hive_[*currentKey_].values;
    if (value) {
      values[FoldCase(name)] = std::move(*value);
    } else {
      values.erase(FoldCase(name));
    }
  }

  // Reads the data after the '=' of a value line into value (none for the deletion form);
  // false when the format rejects it.
  bool ReadValueData(std::string_view rest, std::optional<RegistryValue>& value) {
    value.reset();
    if (rest.starts_with('-')) return IsLineEnd(rest.substr(1));
    if (rest.starts_with('"')) {
      std::string text;
      rest.remove_prefix(1);
      if (!ReadQuoted(rest, text) || !IsLineEnd(rest)) return false;
      text.push_back('\0');
      value = RegistryValue{REG_SZ, std::move(text)};
      return true;
    }
    if (rest.starts_with("dword:")) {
      rest.remove_prefix(6);
      std::uint32_t number = 0;
      if (!ReadHexNumber(rest, number) || !IsLineEnd(rest)) return false;
      std::string bytes;
      for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((number >> shift) & 0xFF));
      }
      value = RegistryValue{REG_DWORD, std::move(bytes)};
      return true;
    }
    if (!rest.starts_with("hex")) return false;
    // Read the continued lines first, so that they are used up even when the value is bad.
    std::string_view afterHex = rest.substr(3);
    std::string data = CollectContinuedData(afterHex);
    std::uint32_t type = REG_BINARY;
    std::string_view header = afterHex;
    if (header.starts_with('(')) {
      header.remove_prefix(1);
      if (!ReadHexNumber(header, type) || !header.starts_with(')')) return false;
      header.remove_prefix(1);
    }
    if (!header.starts_with(':')) return false;
    std::string bytes;
    std::size_t headerLength = afterHex.size() - header.size() + 1;
    if (headerLength > data.size() ||
        !ParseHexBytes(std::string_view(data).substr(headerLength), bytes)) {
      return false;
    }
    // A version 5.00 file holds texts in UTF-16LE; a query of the A form gets them 8-bit.
    if (unicodeData_ && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) &&
        bytes.size() % 2 == 0) {
      bytes = Utf16LeToUtf8(bytes);
    }
    value = RegistryValue{type, std::move(bytes)};
    return true;
  }

  // The text of a hex value from its first line on: a line ending in a backslash goes on in
  // the next line that is not blank or a comment. A ;comment ends a line's data.
  std::string CollectContinuedData(std::string_view chunk) {
    std::string joined;
    for (;;) {
      chunk = TrimTrailingBlanks(chunk.substr(0, chunk.find(';')));
      bool continues = chunk.ends_with('\\');
      if (continues) chunk.remove_suffix(1);
      joined.append(chunk);
      if (!continues) return joined;
      std::size_t next = index_ + 1;
      while (next < lines_.size()) {
        std::string_view line = SkipBlanks(lines_[next]);
        if (!line.empty() && line.front() != ';') break;
        ++next;
      }
      if (next >= lines_.size()) {
        index_ = lines_.size();
        return joined;
      }
      index_ = next;
      chunk = SkipBlanks(lines_[next]);
    }
  }

  std::vector<std::string_view> lines_;
  bool unicodeData_;
  std::size_t index_ = 0;
  RegistryHive hive_;
  std::optional<std::string> currentKey_;
};

std::string QuoteRegText(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

// The data of a hex value: comma-separated pairs of digits after the "name"=hex: head that
// starts at lineStart, a line wrapped with a backslash once it holds more than 74 characters,
// as the registry editor wraps them.
void AppendHexBytes(std::string_view bytes, std::size_t lineStart, std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
    if (i + 1 == bytes.size()) break;
    text.push_back(',');
    if (text.size() - lineStart > 74) {
      text += "\\\n";
      lineStart = text.size();
      text += "  ";
    }
  }
}

// Appends one value's line (or wrapped lines); false when the format cannot carry it.
bool AppendValueLine(const NamedRegistryValue& named, std::string& text) {
  const std::string& data = named.value.data;
  if (named.name.find('\n') != std::string::npos) return false;
  std::size_t lineStart = text.size();
  text += named.name.empty() ? "@" : QuoteRegText(named.name);
  text.push_back('=');
  switch (named.value.type) {
    case REG_SZ:
      if (data.empty() || data.back() != '\0' || data.find('\n') != std::string::npos) {
        return false;
      }
      text += QuoteRegText(std::string_view(data).substr(0, data.size() - 1));
      break;
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ:
      return false;
    case REG_DWORD:
      if (data.size() == 4) {
        std::uint32_t number = 0;
        for (int i = 0; i < 4; ++i) {
          number |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
        }
        char dword[16];
        std::snprintf(dword, sizeof dword, "dword:%08x", static_cast<unsigned>(number));
        text += dword;
        break;
      }
      [[fallthrough]];
    default: {
      char head[16] = "hex:";
      if (named.value.type != REG_BINARY) {
        std::snprintf(head, sizeof head, "hex(%x):", static_cast<unsigned>(named.value.type));
      }
      text += head;
      AppendHexBytes(data, lineStart, text);
    }
  }
  text.push_back('\n');
  return true;
}

}  // namespace

RegistryValue TextValue(std::string_view text) {
  std::string data(text);
  data.push_back('\0');
  return RegistryValue{REG_SZ, std::move(data)};
}

RegistryValue DwordValue(std::uint32_t number) {
  std::string data;
  for (int shift = 0; shift < 32; shift += 8) {
    data.push_back(static_cast<char>((number >> shift) & 0xFF));
  }
  return RegistryValue{REG_DWORD, std::move(data)};
}

RegistryValue BinaryValue(std::string_view bytes) {
  return RegistryValue{REG_BINARY, std::string(bytes)};
}

bool FormatRegFile(std::string_view keyPath, const std::vector<NamedRegistryValue>& values,
                   std::string& text) {
  text = std::string(kVersion5Header) + "\n\n[HKEY_LOCAL_MACHINE\\";
  text.append(keyPath);
  text += "]\n";
  for (const NamedRegistryValue& value : values) {
    if (!AppendValueLine(value, text)) {
      text.clear();
      return false;
    }
  }
  text.push_back('\n');
  return true;
}

bool RegeditFileBytes(std::string_view text, std::string& bytes) {
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  std::string units;
  bool converted = Utf8ToUtf16Le(crlf, units);
  bytes = converted ? "\xFF\xFE" + units : std::string();
  // The settings' file holds the scrambled password.
  WipeBytes(crlf.data(), crlf.size());
  WipeBytes(units.data(), units.size());
  return converted;
}

std::string NormaliseKeyPath(std::string_view path) {
  std::string normalised;
  std::string folded = FoldCase(path);
  std::string_view rest = folded;
  while (!rest.empty()) {
    std::size_t separator = rest.find('\\');
    std::string_view part = rest.substr(0, separator);
    if (!part.empty()) {
      if (!normalised.empty()) normalised.push_back('\\');
      normalised.append(part);
    }
    if (separator == std::string_view::npos) break;
    rest.remove_prefix(separator + 1);
  }
  return normalised;
}

RegistryHive ParseRegFile(std::string_view bytes) {
  std::string text = DecodeTextFileBytes(bytes);
  std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty()) return {};
  std::string_view header = SkipBlanks(lines.front());
  if (header != kVersion5Header && header != kRegedit4Header) return {};
  return RegTextParser(std::move(lines), header == kVersion5Header).Parse();
}

}  // namespace platform
