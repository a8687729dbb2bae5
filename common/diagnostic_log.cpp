/*
 * Keeps the diagnostic log's state in two module-level values: an open file, or a flag that sends
 * messages to standard error instead. IsLogOpen is true with either one. SendLogToStandardError
 * closes any file first, and OpenLogForTesting clears the flag before it opens, so at most one
 * target is set at a time. WriteLog formats into a fixed buffer and writes either one line to
 * standard error, or a console copy plus a timestamped, flushed record in the file.
 */
#include "common/diagnostic_log.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "platform/platform.h"

namespace {

std::FILE* diagnosticLog = nullptr;
bool toStandardError = false;

// Room for 1999 characters and the terminating zero; any longer message is cut.
constexpr std::size_t kMessageBufferSize = 2000;
// STRSAFE_E_INSUFFICIENT_BUFFER, the code a cut or unformattable message is logged with.
constexpr int kInsufficientBuffer = static_cast<int>(0x8007007Au);

}  // namespace

bool IsLogOpen() { return diagnosticLog != nullptr || toStandardError; }

void SendLogToStandardError() {
  CloseLog();
  toStandardError = true;
}

void WriteLog(const char* format, ...) {
  if (!IsLogOpen()) return;

  char message[kMessageBufferSize] = {};
  std::va_list values;
  va_start(values, format);
  int length = std::vsnprintf(message, sizeof message, format, values);
  va_end(values);
  // vsnprintf returns the length the whole text would need, so a result of 2000 or more means only
  // the first 1999 characters fit. For example, a 2500-character message is cut and failed is set.
  bool failed = length < 0 || static_cast<std::size_t>(length) >= sizeof message;
  // After an encoding error the buffer's contents are not specified, so an empty message is
  // written instead.
  if (length < 0) message[0] = '\0';

  if (toStandardError) {
    // A message's own line end is not doubled.
    std::string_view text(message);
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::fprintf(stderr, "VtlDataQuery: %.*s\n", static_cast<int>(text.size()), text.data());
    return;
  }
  std::fputs(message, stdout);
  std::fputc('\n', stdout);

  // The file record then holds a fixed failure line in place of the cut text. Standard output
  // above has already received what fit.
  if (failed) {
    std::snprintf(message, sizeof message, "Attempt to format message failed. HResult is %d",
                  kInsufficientBuffer);
  }
  platform::LocalTime now = platform::GetLocalTimeNow();
  std::fprintf(diagnosticLog, "%02d\\%02d\\%04d %02d:%02d.%02d (%lu) \"%s\"\n", now.month, now.day,
               now.year, now.hour, now.minute, now.second, platform::GetCurrentThreadNumber(),
               message);
  // Flushed after each record so that the file holds every message written so far.
  std::fflush(diagnosticLog);
}

void CloseLog() {
  if (diagnosticLog == nullptr) return;
  std::fflush(diagnosticLog);
  std::fclose(diagnosticLog);
  // Reset so that IsLogOpen turns false and a second CloseLog does nothing.
  diagnosticLog = nullptr;
}

bool OpenLogForTesting(const std::string& path) {
  CloseLog();
  toStandardError = false;
  diagnosticLog = std::fopen(path.c_str(), "w");
  return diagnosticLog != nullptr;
}
