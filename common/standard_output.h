// Whether what a program printed reached standard output: -h and --version have done their
// job only when it took all of their text.
#pragma once

#include <functional>
#include <string>

// Runs print, which writes to standard output, and flushes it; empty when every byte was
// taken, otherwise the reason (a full device, a closed pipe).
std::string PrintToStandardOutput(const std::function<void()>& print);
