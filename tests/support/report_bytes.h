// Expected report bytes, written as their lines.
#pragma once

#include <initializer_list>
#include <string>

// The bytes of a report file: every line followed by CR LF.
inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}
