// Fuzzes the reader of the server's arrays of texts: any input is read or refused without a
// fault, and any list of texts written as the server writes an array comes back as it was.
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "db/text_array.h"

namespace {

// The elements as the server writes an array of texts: quoted when empty, when NULL in any
// letter case, or when holding a brace, a quote, a comma, a backslash or white space; inside
// quotes a quote or a backslash follows a backslash.
std::string ServerLiteral(const std::vector<std::string>& elements) {
  std::string literal = "{";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) literal += ',';
    const std::string& element = elements[i];
    bool quoted = element.empty() || strcasecmp(element.c_str(), "NULL") == 0 ||
                  element.find_first_of("{}\",\\ \t\n\r\v\f") != std::string::npos;
    if (!quoted) {
      literal += element;
      continue;
    }
    literal += '"';
    for (char byte : element) {
      if (byte == '"' || byte == '\\') literal += '\\';
      literal += byte;
    }
    literal += '"';
  }
  return literal + "}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string buffer;
  std::size_t seen = 0;
  ReadTextArray(input, buffer, [&](std::string_view) { ++seen; });

  // The input as texts parted at zero bytes (a zero byte stands for none in the server's
  // texts), written and read back.
  std::vector<std::string> elements;
  if (!input.empty()) {
    std::size_t begin = 0;
    for (std::size_t end; (end = input.find('\0', begin)) != std::string_view::npos;
         begin = end + 1) {
      elements.emplace_back(input.substr(begin, end - begin));
    }
    elements.emplace_back(input.substr(begin));
  }
  std::vector<std::string> read;
  if (!ReadTextArray(ServerLiteral(elements), buffer,
                     [&](std::string_view element) { read.emplace_back(element); }) ||
      read != elements) {
    std::abort();
  }
  return 0;
}
