// Names as they stand in the summary page: escaped, invalid UTF-8 and controls replaced, labels
// fitted to their width.
#include "reports/markup_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// An invalid sequence cut short, even at the end of the text, becomes one replacement, while
// overlong forms, surrogates and code points past U+10FFFF become one replacement per byte, as the
// cases below expect.
const std::string kR = "\xEF\xBF\xBD";  // U+FFFD as UTF-8

// One escaping case: what names it in failure messages, bytes is the input, and markup is the
// exact output expected.
struct Case {
  const char* what;
  std::string bytes;
  std::string markup;
};

// Tab, line feed and carriage return become numeric references. Other C0 controls, delete, C1
// controls, bidirectional embeddings, overrides, isolates and marks become U+FFFD. Joiners,
// no-break space and right-to-left letters stay as they are.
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
      {"delete and C1 controls", "a\x7F" "b\xC2\x80\xC2\x85\xC2\x9F" "c",
       "a" + kR + "b" + kR + kR + kR + "c"},
      {"the characters around C1 stay", "~\xC2\xA0\xC2\xA9", "~\xC2\xA0\xC2\xA9"},
      {"right-to-left override", "ann\xE2\x80\xAE/PC1", "ann" + kR + "/PC1"},
      {"embeddings, overrides and their end", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD",
       kR + kR + kR + kR},
      {"isolates", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", kR + kR + kR + kR},
      {"marks", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", kR + kR + kR},
      {"joiners and Hebrew stay", "\xE2\x80\x8D\xD7\xA9", "\xE2\x80\x8D\xD7\xA9"},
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
  // Each case runs on its own, so one failure still lets the others report.
  for (const Case& c : cases) EXPECT_EQ(EscapedMarkup(c.bytes), c.markup) << c.what;
}

// Widths are in ems per character class. A byte or control shown as U+FFFD counts 1.05, while a
// real U+FFFD in the input counts 1.1. Combining marks and zero width space add nothing, so "e"
// with an acute counts 0.65, the same as "e".
TEST(MarkupTextTest, WidthsAreEstimatedByTheClassOfEachCharacter) {
  const std::pair<std::string, double> cases[] = {
      {"W", 1.0},           {"M", 1.0},          {"m", 1.0},          {"A", 0.85},
      {"O", 0.85},          {"a", 0.65},         {"0", 0.65},         {"i", 0.45},
      {" ", 0.45},          {"I", 0.45},         {"&", 0.85},         {"@", 1.0},
      {"\xE4\xB8\xAD", 1.0} /* U+4E2D */,   {"\xEF\xBC\xA1", 1.0} /* fullwidth A */,
      {"\xED\x95\x9C", 1.0} /* Hangul */,    {"\xE3\x81\x82", 1.0} /* Hiragana */,
      {"\xF0\xA0\x80\x80", 1.0} /* U+20000 */, {"\xF0\x9F\x98\x80", 1.3} /* emoji */,
      {"\xC3\xA9", 0.85} /* e acute */,       {"\xC3\x86", 1.1} /* AE */,
      {"\xD0\x96", 1.1} /* Cyrillic Zhe */,  {"\xD0\xB0", 0.85} /* Cyrillic a */,
      {"e\xCC\x81", 0.65} /* e and a combining acute */,
      {"\xE2\x80\x8B", 0} /* zero width space */,
      {"\xFF", 1.05},       {"\x7F", 1.05},      {"\xE2\x80\xAE", 1.05} /* shown as U+FFFD */,
      {"\xEF\xBF\xBD", 1.1}, {"", 0},
  };
  // Printing the bytes with a failure names the case, since each input is a single character.
  for (const auto& [bytes, width] : cases) EXPECT_DOUBLE_EQ(EstimatedWidth(bytes), width) << bytes;
  // Capitals are wider than lower case, wide East Asian characters wider still.
  EXPECT_GT(EstimatedWidth("WASHINGTON MEMORIAL"), EstimatedWidth("washington memorial"));
  // Two CJK ideographs of 1.0 each make 2.0, against 0.85 each for A and B, or 1.7.
  EXPECT_GT(EstimatedWidth("\xE4\xB8\xAD\xE4\xB8\xAD"), EstimatedWidth("AB"));
}

TEST(MarkupTextTest, LabelsKeepTheirStartAndAreCutAtTheirEndToFitTheirWidth) {
  const std::string ellipsis = "\xE2\x80\xA6";
  auto repeat = [](const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
  };
  const std::string wide = "\xE4\xB8\xAD";       // U+4E2D, a CJK ideograph
  const std::string emoji = "\xF0\x9F\x98\x80";  // four bytes
  const std::string acute = "\xCC\x81";           // a combining mark
  // maxEms is the width the label may take. label is the expected markup, ending in the ellipsis
  // only when the name was cut.
  struct LabelCase {
    const char* what;
    std::string bytes;
    double maxEms;
    std::string label;
  } cases[] = {
      {"capitals", "WASHINGTON MEMORIAL MIDDLE SCHOOL (WMMS)", 22,
       "WASHINGTON MEMORIAL MIDDLE" + ellipsis},
      {"the same in lower case keeps more", "washington memorial middle school (wmms)", 22,
       "washington memorial middle school" + ellipsis},
      {"a short name is whole", "Oak Hill", 22, "Oak Hill"},
      {"40 wide characters", repeat(wide, 40), 22, repeat(wide, 21) + ellipsis},
      {"22 wide characters fit 22 ems", repeat(wide, 22), 22, repeat(wide, 22)},
      {"fullwidth capitals", repeat("\xEF\xBC\xB7", 30), 10, repeat("\xEF\xBC\xB7", 9) + ellipsis},
      {"emoji stay whole", repeat(emoji, 30), 10, repeat(emoji, 6) + ellipsis},
      {"a combining mark stays with its letter", repeat("e" + acute, 20), 5,
       repeat("e" + acute, 6) + ellipsis},
      {"a reference is not cut", "a<b<c<d<e", 3.2, "a&lt;b" + ellipsis},
      {"bidirectional control", "ann\xE2\x80\xAE", 20, "ann" + kR},
      {"delete and C1 controls", "x\x7F\xC2\x85", 20, "x" + kR + kR},
      {"invalid bytes", "\xFF\xFF" "abc", 3, kR + ellipsis},
      {"a 100 kB name", std::string(100000, 'x'), 22, std::string(32, 'x') + ellipsis},
      {"nothing fits", "x", 0, ellipsis},
      {"empty", "", 5, ""},
  };
  for (const LabelCase& c : cases) {
    // The cut falls between whole characters: a four-byte emoji, a letter with its combining mark,
    // or an escaped reference such as "&lt;" is kept or dropped as one.
    FittedLabel fitted = FitLabel(c.bytes, c.maxEms);
    EXPECT_EQ(fitted.markup, c.label) << c.what;
    // shortened must agree with the ellipsis. "nothing fits" yields the ellipsis alone and is
    // shortened, while "empty" yields nothing and is not.
    EXPECT_EQ(fitted.shortened, c.label.ends_with(ellipsis)) << c.what;
  }
}

// Marks of zero width never fill the width, so only a separate bound keeps 50,000 of them (100,000
// bytes) out of the label.
TEST(MarkupTextTest, LabelsOfCharactersThatTakeNoRoomAreBoundedToo) {
  const std::string name = "a" + [] {
    std::string marks;
    for (int i = 0; i < 50000; ++i) marks += "\xCC\x81";
    return marks;
  }();
  FittedLabel fitted = FitLabel(name, 22);
  EXPECT_TRUE(fitted.shortened);
  // 4 * 22 * 2 + 8 is 184 bytes, far below the name's 100,001.
  EXPECT_LE(fitted.markup.size(), 4 * 22 * 2 + 8u);
  EXPECT_TRUE(fitted.markup.starts_with("a\xCC\x81"));
}

// The largest 64-bit value has 20 digits, so it gets six separators.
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
