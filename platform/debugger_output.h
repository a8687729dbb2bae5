// A stand-in for OutputDebugStringA: text for an attached debugger, and for nobody else.
#pragma once

#include <string_view>

namespace platform {

// The TracerPid field of a /proc/<pid>/status text; 0 when it is missing or not a number.
long TracerPidOf(std::string_view statusText);

// True while a debugger (any tracer) is attached to this process.
bool IsDebuggerAttached();

// Writes text to standard error while a debugger is attached; otherwise it goes nowhere.
void OutputDebugStringA(const char* text);

}  // namespace platform
