#include "common/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VisibleTextTest, ControlCharactersAreShownAsTheirHexadecimalCode) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"North", "North"},
      {"\x1b[31mRed\x1b[0m", "\\x1b[31mRed\\x1b[0m"},
      {"Bell\a", "Bell\\x07"},
      {"\tTab\r\n", "\\x09Tab\\x0d\\x0a"},
      {std::string("\0\x1f\x7f", 3), "\\x00\\x1f\\x7f"},
      // Blanks, printable characters, a backslash and bytes beyond ASCII stay as they are.
      {" a\\x1b ~", " a\\x1b ~"},
      {"\xC3\xA9" "cole \xFF\x80", "\xC3\xA9" "cole \xFF\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleText(c.text), c.shown) << c.shown;
}

}  // namespace
