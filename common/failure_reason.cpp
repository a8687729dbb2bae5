#include "common/failure_reason.h"

#include <cstdio>

#include "common/progress_line.h"
#include "platform/console_output.h"
#include "platform/platform.h"

namespace {
std::string& KeptDetail() {
  static std::string detail;
  return detail;
}
}  // namespace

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

void NoteFailureDetail(const std::string& detail) {
  std::string text = detail;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  KeptDetail() = text;
}

std::string TakeFailureDetail() {
  std::string detail;
  detail.swap(KeptDetail());
  return detail;
}
