#include "db/text_array.h"

bool ReadTextArrayElement(std::string_view literal, std::size_t& at, std::string& buffer,
                          std::string_view& value, bool& last) {
  // The closing brace is the literal's last byte; elements end before it.
  const std::size_t end = literal.size() - 1;
  if (at >= end) return false;
  if (literal[at] == '"') {
    // Quoted: a backslash takes the byte after it as it is.
    buffer.clear();
    for (++at; at < end && literal[at] != '"'; ++at) {
      if (literal[at] == '\\' && ++at == end) return false;
      buffer.push_back(literal[at]);
    }
    if (at == end) return false;
    ++at;
    value = buffer;
  } else {
    // Unquoted: never empty, never holding a quote, a backslash or a brace; NULL is a null.
    std::size_t begin = at;
    while (at < end && literal[at] != ',') {
      char byte = literal[at];
      if (byte == '"' || byte == '\\' || byte == '{' || byte == '}') return false;
      ++at;
    }
    if (at == begin) return false;
    value = literal.substr(begin, at - begin);
    if (value == "NULL") value = {};
  }
  if (at == end) {
    last = true;
    return true;
  }
  if (literal[at] != ',') return false;
  ++at;
  return at < end;
}
