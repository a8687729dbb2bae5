// The parts of console_input.h that every system shares; the echo is per system.
#include "platform/console_input.h"

#include <unistd.h>  // read(); on Windows the C runtime's, through io.h

#include <cerrno>

#include "platform/console_input_detail.h"

namespace platform {
namespace {

// Whether the next byte read is the first of standard input.
bool atStartOfInput = true;

}  // namespace

bool ReadInputLine(std::string& line) {
  line.clear();
  bool any = false;
  if (console_input_detail::ReadConsoleLine(line, any)) return any;
  char c;
  // Byte by byte, so that nothing after the line is taken from a pipe.
  for (;;) {
    auto count = read(0, &c, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    any = true;
    if (c == '\n') break;
    line.push_back(c);
  }
  // Notepad and others save UTF-8 with a byte-order mark; it is no part of the first line.
  if (atStartOfInput && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
  if (any) atStartOfInput = false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

}  // namespace platform
