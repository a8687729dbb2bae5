// What platform/console_input.cpp (shared) asks of each system's console_input.cpp.
#pragma once

#include <string>

namespace platform::console_input_detail {

// Per system: when standard input is a console that hands out text in a code page of its own
// (Windows), reads one line from it as UTF-8, without its line end, and sets read to whether
// anything came; false, reading nothing, when standard input is no such console.
bool ReadConsoleLine(std::string& line, bool& read);

}  // namespace platform::console_input_detail
