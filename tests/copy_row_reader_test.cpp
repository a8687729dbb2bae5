// Messages of binary COPY output read into rows of fields.
#include "db/copy_row_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The length 11 is given because the signature holds a NUL byte, which would end a C string early.
const std::string kSignature("PGCOPY\n\377\r\n\0", 11);

// Writes the low `bytes` bytes of value, highest first; e.g. BigEndian(18262, 4) gives 00 00 47
// 56, since 18262 = 0x4756, and any higher bits beyond `bytes` are dropped.
std::string BigEndian(std::uint32_t value, int bytes) {
  std::string text;
  for (int i = bytes - 1; i >= 0; --i) text += static_cast<char>((value >> (8 * i)) & 0xFF);
  return text;
}

// The signature, then the flags in 4 bytes, the extension's length in 4 bytes, and the extension's
// own bytes.
std::string Header(std::uint32_t flags = 0, const std::string& extension = "") {
  return kSignature + BigEndian(flags, 4) +
         BigEndian(static_cast<std::uint32_t>(extension.size()), 4) + extension;
}

// A row as the server writes it; a field without a value is null.
std::string Row(const std::vector<std::optional<std::string>>& fields) {
  // A 2-byte field count, then each field as a 4-byte length and its bytes; a null is written as
  // length 0xFFFFFFFF, which is -1 as a signed 32-bit value, with no bytes after it.
  std::string row = BigEndian(static_cast<std::uint32_t>(fields.size()), 2);
  for (const std::optional<std::string>& field : fields) {
    if (!field) {
      row += BigEndian(0xFFFFFFFFu, 4);
      continue;
    }
    row += BigEndian(static_cast<std::uint32_t>(field->size()), 4) + *field;
  }
  return row;
}

// A field count of 0xFFFF, which is -1 as a signed 16-bit value, ends the stream.
const std::string kTrailer = BigEndian(0xFFFFu, 2);

TEST(BinaryCopyReaderTest, RowsOfAStreamAreReadAsTheServerWroteThem) {
  // The header comes with the first row, each row in a message of its own, the trailer last.
  const std::string bytes = std::string("a\tb\nc\\N\0d", 10);
  const std::vector<std::string> messages = {
      Header() + Row({"ann", "PC1"}), Row({std::nullopt, ""}), Row({bytes, "\xc3\xa9"}),
      kTrailer};
  // The state carries across calls whether the header was read and whether the trailer was seen,
  // so one state serves one stream.
  BinaryCopyState state;
  // Two views, one per selected column; a row with any other field count is refused.
  std::vector<std::string_view> fields(2);
  std::vector<std::vector<std::string>> rows;
  for (const std::string& message : messages) {
    EXPECT_FALSE(state.ended);
    ASSERT_TRUE(ReadBinaryCopyMessage(message.data(), message.size(), state, fields,
                                      [&](std::span<std::string_view> row) {
                                        // The views are copied into strings at once; a null field
                                        // compares equal to an empty text here, as the second
                                        // expected row shows.
                                        rows.emplace_back(row.begin(), row.end());
                                      }));
  }
  EXPECT_TRUE(state.ended);
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>> {
                      {"ann", "PC1"}, {"", ""}, {bytes, "\xc3\xa9"}}));

  // No rows: the header and the trailer in one message; a header extension is passed over,
  // as are the flags that a reader may ignore.
  for (const std::string& message :
       {Header() + kTrailer, Header(0x0000FFFFu, "more") + Row({"x", "y"}) + kTrailer}) {
    BinaryCopyState fresh;
    int visited = 0;
    ASSERT_TRUE(ReadBinaryCopyMessage(message.data(), message.size(), fresh, fields,
                                      [&](std::span<std::string_view>) { ++visited; }));
    EXPECT_TRUE(fresh.ended);
    // The first message holds no row and the second holds one, so neither may visit more.
    EXPECT_LE(visited, 1);
  }
}

TEST(BinaryCopyReaderTest, WhatBinaryCopyNeverWritesIsRefused) {
  struct Case {
    const char* what;
    std::string message;
  };
  const std::string row = Row({"ann", "PC1"});
  const Case cases[] = {
      {"no header", row},
      {"a signature cut short", kSignature.substr(0, 8)},
      {"another signature", "PGCOPY\n\377\r\n\1" + Header().substr(11) + row},
      {"the rows' OIDs", Header(0x00010000u) + row},
      {"an unknown critical flag", Header(0x80000000u) + row},
      {"an extension longer than the message", kSignature + BigEndian(0, 4) + BigEndian(99, 4)},
      {"a negative extension length", kSignature + BigEndian(0, 4) + BigEndian(0x80000000u, 4)},
      {"more fields than selected", Header() + Row({"a", "b", "c"})},
      {"fewer fields than selected", Header() + Row({"a"})},
      {"a negative field count", Header() + BigEndian(0xFFFEu, 2)},
      {"a field count cut short", Header() + std::string(1, '\0')},
      {"a field length cut short",
       Header() + BigEndian(2, 2) + BigEndian(3, 4) + std::string("ann\0\0", 5)},
      {"a field longer than the message", Header() + BigEndian(2, 2) + BigEndian(3, 4) + "ann" +
                                               BigEndian(4, 4) + "PC1"},
      {"a length below -1", Header() + BigEndian(2, 2) + BigEndian(0xFFFFFFFEu, 4)},
      {"a row after the trailer", Header() + kTrailer + row},
  };
  // Each case starts from a fresh state, so every refusal comes from the case's own bytes.
  for (const Case& c : cases) {
    BinaryCopyState state;
    std::vector<std::string_view> fields(2);
    EXPECT_FALSE(ReadBinaryCopyMessage(c.message.data(), c.message.size(), state, fields,
                                       [](std::span<std::string_view>) {}))
        << c.what;
  }
  // A header once is enough: a second one is no row.
  BinaryCopyState state;
  std::vector<std::string_view> fields(2);
  const std::string first = Header() + row, again = Header() + row;
  auto ignore = [](std::span<std::string_view>) {};
  ASSERT_TRUE(ReadBinaryCopyMessage(first.data(), first.size(), state, fields, ignore));
  // On a state that has already read its header, a second header is read as a row and refused.
  EXPECT_FALSE(ReadBinaryCopyMessage(again.data(), again.size(), state, fields, ignore));
}

TEST(BinaryCopyReaderTest, AFourByteIntegerIsReadHighestByteFirst) {
  std::int32_t value = 0;
  // The bytes are read highest first and as two's complement, so 0xFFFFFFFF gives -1 and
  // 0x80000000 gives INT32_MIN.
  EXPECT_TRUE(ReadBinaryInt32(BigEndian(18262, 4), value));
  EXPECT_EQ(value, 18262);
  EXPECT_TRUE(ReadBinaryInt32(BigEndian(0xFFFFFFFFu, 4), value));
  EXPECT_EQ(value, -1);
  EXPECT_TRUE(ReadBinaryInt32(BigEndian(0x80000000u, 4), value));
  EXPECT_EQ(value, INT32_MIN);
  // Only exactly four bytes are accepted: fields of 0, 2 and 5 bytes all fail.
  for (const std::string& field : {std::string(), BigEndian(1, 2), BigEndian(1, 4) + "x"}) {
    EXPECT_FALSE(ReadBinaryInt32(field, value)) << field.size() << " bytes";
  }
}

}  // namespace
