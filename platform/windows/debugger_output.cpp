#include "platform/debugger_output.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace platform {

bool IsDebuggerAttached() { return IsDebuggerPresent() != FALSE; }

void OutputDebugStringA(const char* text) {
  // The wide call, so that the debugger shows every letter of a name whatever the code page.
  if (text != nullptr) ::OutputDebugStringW(WideFromUtf8(text).c_str());
}

}  // namespace platform
