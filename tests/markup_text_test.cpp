// Names as they stand in the summary page: escaped, invalid UTF-8 replaced, labels cut short.
#include "reports/markup_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

const std::string kR = "\xEF\xBF\xBD";  // U+FFFD as UTF-8

struct Case {
  const char* what;
  std::string bytes;
  std::string markup;
};

TEST(MarkupTextTest, EscapesMarkupAndReplacesWhatIsNotText) {
  const Case cases[] = {
      {"plain", "Oak Hill", "Oak Hill"},
      {"markup", "<script>a&b\"c'd</script>",
       "&lt;script&gt;a&amp;b&quot;c&#39;d&lt;/script&gt;"},
      {"a reference stays text", "&amp;", "&amp;amp;"},
      {"CDATA end", "]]>", "]]&gt;"},
      {"two, three and four bytes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"white space as references", "a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
      {"other control characters", "\x01x\x1F", kR + "x" + kR},
      {"delete and C1 stay", "\x7F\xC2\x85", "\x7F\xC2\x85"},
      {"lone bytes", "\xFF\xFE\x80", kR + kR + kR},
      {"lead byte without its follower", "\xC3(", kR + "("},
      {"three-byte sequence cut short", "\xE2\x82(", kR + "("},
      {"cut short at the end", "x\xF0\x9F\x98", "x" + kR},
      {"overlong slash", "\xC0\xAF", kR + kR},
      {"overlong three bytes", "\xE0\x80\xAF", kR + kR + kR},
      {"surrogate", "\xED\xA0\x80", kR + kR + kR},
      {"past U+10FFFF", "\xF4\x90\x80\x80", kR + kR + kR + kR},
      {"largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"noncharacters U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", kR + kR},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapedMarkup(c.bytes), c.markup) << c.what;
}

TEST(MarkupTextTest, LabelsAreCutToTheirCharactersWithAnEllipsis) {
  const std::string ellipsis = "\xE2\x80\xA6";
  struct LabelCase {
    std::string bytes;
    std::size_t max;
    std::string label;
  } cases[] = {
      {"abcd", 4, "abcd"},
      {"abcde", 4, "abc" + ellipsis},
      {"a<b<c", 3, "a&lt;" + ellipsis},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\xC3\xA9" + ellipsis},
      {"\xFF\xFF" "abc", 3, kR + kR + ellipsis},
      {"x", 0, ""},
      {"", 5, ""},
  };
  for (const LabelCase& c : cases) {
    EXPECT_EQ(EscapedLabel(c.bytes, c.max), c.label) << c.bytes << " " << c.max;
  }
}

TEST(MarkupTextTest, NumbersAreGroupedByThousands) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {200000, "200,000"},
      {1234567, "1,234,567"},
      {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(GroupedNumber(value), text);
}

}  // namespace
