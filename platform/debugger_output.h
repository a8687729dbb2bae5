// OutputDebugStringA: text for an attached debugger, and for nobody else. On Windows the wide
// call, OutputDebugStringW, with the UTF-8 text converted; elsewhere a stand-in that writes to
// standard error while a tracer is attached.
#pragma once

#include <string_view>

namespace platform {

#ifndef _WIN32
// The TracerPid field of a /proc/<pid>/status text; 0 when it is missing or not a number.
long TracerPidOf(std::string_view statusText);
#endif

// True while a debugger (any tracer) is attached to this process.
bool IsDebuggerAttached();

// Hands text to an attached debugger; without one it goes nowhere.
void OutputDebugStringA(const char* text);

}  // namespace platform
