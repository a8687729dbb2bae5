// The text form in which the server writes a one-dimensional array of texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reads literal, as the server writes an array of texts ({Chat,"Lock Screens","a \"b\"",NULL}),
// calling element with each element in order (a null element as the empty text, as the tool
// reads null values); buffer holds an element whose quotes and escapes were removed. False,
// after calling element for those before, when literal is not such an array.
template <typename Element>
bool ReadTextArray(std::string_view literal, std::string& buffer, Element&& element);

// One element of literal, from at on: its text in value (in buffer when it was quoted), at moved
// past it and the comma after it, last set when the closing brace follows it. False when no
// element followed by a comma or the closing brace begins at at.
bool ReadTextArrayElement(std::string_view literal, std::size_t& at, std::string& buffer,
                          std::string_view& value, bool& last);

template <typename Element>
bool ReadTextArray(std::string_view literal, std::string& buffer, Element&& element) {
  if (literal.size() < 2 || literal.front() != '{' || literal.back() != '}') return false;
  if (literal.size() == 2) return true;
  std::size_t at = 1;
  for (bool last = false; !last;) {
    std::string_view value;
    if (!ReadTextArrayElement(literal, at, buffer, value, last)) return false;
    element(value);
  }
  return true;
}
