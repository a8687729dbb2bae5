#include "platform/debugger_output.h"

#include <windows.h>

namespace platform {

bool IsDebuggerAttached() { return IsDebuggerPresent() != FALSE; }

void OutputDebugStringA(const char* text) {
  if (text != nullptr) ::OutputDebugStringA(text);
}

}  // namespace platform
