// Fuzzes the reader of the server's binary COPY output: any message is read or refused without
// a fault, with every field it hands over inside the message, and any rows written as the
// server writes them come back as they were.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "db/copy_row_reader.h"

namespace {

std::string BigEndian(std::uint32_t value, int bytes) {
  std::string text;
  for (int i = bytes - 1; i >= 0; --i) text += static_cast<char>((value >> (8 * i)) & 0xFF);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the fields of a row (0 to 7); the rest is read as messages, cut
  // where its bytes 0x1E stand.
  const std::size_t fieldCount = data[0] % 8;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string_view> fields(fieldCount);
  BinaryCopyState state;
  std::size_t begin = 0;
  for (;;) {
    std::size_t end = input.find('\x1e', begin);
    std::string_view message =
        input.substr(begin, end == std::string_view::npos ? end : end - begin);
    // Copied, so that a read beyond the message is one beyond what AddressSanitizer guards.
    std::vector<char> copy(message.begin(), message.end());
    bool read = ReadBinaryCopyMessage(copy.data(), copy.size(), state, fields,
                                      [&](std::span<std::string_view> row) {
                                        if (row.size() != fieldCount) std::abort();
                                        for (std::string_view field : row) {
                                          const char* first = field.data();
                                          if (!field.empty() &&
                                              (first < copy.data() ||
                                               first + field.size() > copy.data() + copy.size())) {
                                            std::abort();
                                          }
                                        }
                                      });
    if (!read || end == std::string_view::npos) break;
    begin = end + 1;
  }

  // The input's bytes as the fields of rows, written as the server writes them and read back.
  std::string stream = std::string("PGCOPY\n\377\r\n\0", 11) + BigEndian(0, 4) + BigEndian(0, 4);
  std::vector<std::string> written, got;
  if (fieldCount > 0) {
    for (std::size_t at = 0; at < input.size(); at += 3) {
      std::string field(input.substr(at, 3));
      written.push_back(field);
    }
    while (written.size() % fieldCount != 0) written.emplace_back();
    for (std::size_t at = 0; at < written.size(); at += fieldCount) {
      stream += BigEndian(static_cast<std::uint32_t>(fieldCount), 2);
      for (std::size_t f = at; f < at + fieldCount; ++f) {
        stream += BigEndian(static_cast<std::uint32_t>(written[f].size()), 4) + written[f];
      }
    }
  }
  stream += BigEndian(0xFFFFu, 2);
  BinaryCopyState fresh;
  if (!ReadBinaryCopyMessage(stream.data(), stream.size(), fresh, fields,
                             [&](std::span<std::string_view> row) {
                               for (std::string_view field : row) got.emplace_back(field);
                             }) ||
      !fresh.ended || got != written) {
    std::abort();
  }
  return 0;
}
