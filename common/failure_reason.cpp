#include "common/failure_reason.h"

#include <cstdio>

#include "common/progress_line.h"
#include "platform/console_output.h"
#include "platform/platform.h"

void PrintFailureReason(const std::string& reason) {
  // A warning on a line of its own, not after the progress shown on a terminal.
  ClearProgress();
  std::fflush(stdout);
  platform::WriteText(stderr, "VtlDataQuery: " + reason + "\n");
  std::fflush(stderr);
}

void PrintUserMessage(const char* message) {
  std::fputs(message, stdout);
  if (platform::IsTerminal(stdout)) std::fputc('\n', stdout);
}

std::string TrimmedReason(std::string reason) {
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
    reason.pop_back();
  }
  return reason;
}
