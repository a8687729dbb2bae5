/*
 * ReadTextArray is tested through ElementsOf, which gathers each element the callback receives. A
 * false result from ReadTextArray becomes nullopt.
 */
#include "db/text_array.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The elements read, or nothing when the literal was refused.
std::optional<std::vector<std::string>> ElementsOf(std::string_view literal) {
  std::string buffer;
  std::vector<std::string> elements;
  if (!ReadTextArray(literal, buffer, [&](std::string_view e) { elements.emplace_back(e); })) {
    return std::nullopt;
  }
  return elements;
}

using Elements = std::vector<std::string>;

// Quoted elements keep commas, braces and whitespace, and their backslash escapes are undone. An
// unquoted NULL gives an empty element, while "NULL" in quotes and lowercase null stay text.
TEST(TextArrayTest, ElementsAreReadAsTheServerWroteThem) {
  struct Case {
    const char* literal;
    Elements elements;
  };
  const Case cases[] = {
      {"{}", {}},
      {"{Chat}", {"Chat"}},
      {"{Chat,Quiz,Chat}", {"Chat", "Quiz", "Chat"}},
      {R"({"Lock Screens",""})", {"Lock Screens", ""}},
      {R"({"a,b","{x}","say \"hi\"","back\\slash"})", {"a,b", "{x}", "say \"hi\"", "back\\slash"}},
      {R"({NULL,"NULL",null})", {"", "NULL", "null"}},
      {"{\"\ttab \",\xc3\xa9t\xc3\xa9}", {"\ttab ", "\xc3\xa9t\xc3\xa9"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ElementsOf(c.literal), c.elements) << c.literal;
  }
}

// Refused inputs include missing braces, empty elements, unterminated or trailing quotes, quotes
// or backslashes in unquoted elements, nested arrays and dimension prefixes.
TEST(TextArrayTest, WhatTheServerNeverWritesIsRefused) {
  for (const char* literal : {"", "{", "}", "Chat", "{Chat", "Chat}", "{,}", "{Chat,}", "{,Chat}",
                              R"({"Chat})", R"({"Chat\"})", R"({"Chat"x})", R"({a"b})",
                              R"({a\b})", "{{a},{b}}", "[0:1]={a,b}", R"({"a""b"})"}) {
    EXPECT_EQ(ElementsOf(literal), std::nullopt) << literal;
  }
}

}  // namespace
