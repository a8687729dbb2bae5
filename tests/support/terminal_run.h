// Runs a built executable on a pseudo-terminal, as an administrator at a terminal would.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct TerminalRun {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string screen;   // standard output and standard error together, as the terminal got them
};

// Runs program with args and the extra environment variables on a new pseudo-terminal of so
// many columns that is its standard input, output and error; waits at most timeoutSeconds.
TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& extraEnvironment = {},
                          int timeoutSeconds = 120, unsigned short columns = 120);
