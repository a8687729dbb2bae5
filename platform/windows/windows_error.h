// The text of a Windows error code, for messages. Internal to the Windows platform files.
#pragma once

#include <string>

namespace platform {

// The system's message for code (GetLastError or an LSTATUS), without its line end, followed
// by the code: "Access is denied. (error 5)".
std::string WindowsErrorText(unsigned long code);

}  // namespace platform
