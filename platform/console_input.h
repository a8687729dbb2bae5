// Reading a line from standard input, also a secret from the console without echo.
#pragma once

#include <string>

namespace platform {

// True when standard input is a terminal (a console window on Windows).
bool IsInputTerminal();

// One line of standard input without its line end (LF or CR LF); false at the end of input with
// nothing read.
bool ReadInputLine(std::string& line);

// Turns off the echo of typed characters on the terminal for its lifetime; the echo comes back
// also when the program is interrupted. The line end the user types is still shown.
class HiddenInput {
 public:
  HiddenInput();
  ~HiddenInput();
  HiddenInput(const HiddenInput&) = delete;
  HiddenInput& operator=(const HiddenInput&) = delete;
};

}  // namespace platform
