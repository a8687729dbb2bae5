/*
 * On POSIX, main's arguments are kept byte for byte.
 */
#include "platform/command_line.h"

namespace platform {

std::vector<std::string> ArgumentTexts(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace platform
