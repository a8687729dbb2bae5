// A row of text COPY output split into its fields and decoded in place.
#include "db/copy_row_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(CopyRowReaderTest, FieldsAreSplitAtTabsAndTheirEscapesDecoded) {
  struct Case {
    const char* what;
    std::string row;
    std::size_t fieldCount;
    bool split;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"plain fields", "ann\tPC1\n", 2, true, {"ann", "PC1"}},
      {"no newline at the end", "ann\tPC1", 2, true, {"ann", "PC1"}},
      {"null values and an empty text", "\\N\t\t\\N\n", 3, true, {"", "", ""}},
      {"a backslash and N is a text", "\\\\N\n", 1, true, {"\\N"}},
      {"control escapes", "a\\tb\\nc\\rd\\be\\ff\\vg\n", 1, true, {"a\tb\nc\rd\be\ff\vg"}},
      {"octal and hexadecimal bytes", "\\101\\7\\x42\\x4\\xg\\303\\251\n", 1, true,
       {"A\x07" "B\x04xg\xc3\xa9"}},
      {"any other escaped byte stands for itself", "\\q\\\\\n", 1, true, {"q\\"}},
      {"a backslash at the end stays", "x\\", 1, true, {"x\\"}},
      {"more fields than selected", "a\tb\tc\n", 2, false, {}},
      {"fewer fields than selected", "a\n", 2, false, {}},
  };
  for (const Case& c : cases) {
    std::string buffer = c.row;
    std::vector<std::string_view> fields(c.fieldCount);
    ASSERT_EQ(SplitCopyRow(buffer.data(), buffer.size(), fields), c.split) << c.what;
    if (!c.split) continue;
    EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.end()), c.fields) << c.what;
  }
}

}  // namespace
