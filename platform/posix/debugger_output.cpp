/*
 * Reports whether a tracer is attached by reading the TracerPid field of /proc/self/status, and
 * writes debug text to stderr only while one is.
 */
#include "platform/debugger_output.h"

#include <cstdio>
#include <string>

#include "platform/text_encoding.h"

namespace platform {

// The leading newline lets "\nTracerPid:" match a field on the first line too, yet never inside a
// longer field name; e.g. "Name:\tx\nTracerPid:\t1234\n" gives 1234, while a missing field or no
// digits gives 0.
long TracerPidOf(std::string_view statusText) {
  constexpr std::string_view kField = "\nTracerPid:";
  std::string text;
  text.reserve(statusText.size() + 1);
  text += '\n';  // so that the first line matches like the others
  text += statusText;
  std::size_t at = text.find(kField);
  if (at == std::string::npos) return 0;
  std::size_t position = at + kField.size();
  while (position < text.size() && (text[position] == ' ' || text[position] == '\t')) ++position;
  unsigned long pid = 0;
  while (position < text.size() && text[position] >= '0' && text[position] <= '9' &&
         pid < 100000000ul) {  // process numbers are far smaller; this keeps junk from overflowing
    pid = pid * 10 + static_cast<unsigned long>(text[position] - '0');
    ++position;
  }
  return static_cast<long>(pid);
}

bool IsDebuggerAttached() {
  std::string status;
  return ReadWholeFile("/proc/self/status", status) && TracerPidOf(status) != 0;
}

// Without a tracer the text is dropped, so ordinary runs write nothing to stderr; the flush sends
// it at once.
void OutputDebugStringA(const char* text) {
  if (text == nullptr || !IsDebuggerAttached()) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
}

}  // namespace platform
