// Reading a line from standard input, also a secret from the console without echo (when
// platform::IsTerminal(stdin)).
#pragma once

#include <string>

namespace platform {

// One line of standard input without its line end (LF or CR LF), and the first line without a
// UTF-8 byte-order mark (EF BB BF) before it; false at the end of input with nothing read.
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
