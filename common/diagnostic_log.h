// The optional diagnostic log: a console copy of each message and a timestamped record in a
// file, or with --verbose each message on standard error. A normal run opens neither, so every
// caller tests IsLogOpen first (VTL_LOG does).
#pragma once

#include <string>

// True while the diagnostic log file is open, or its messages go to standard error.
bool IsLogOpen();

// From now on every message goes to standard error, one line each, and to no file: what
// --verbose asks for.
void SendLogToStandardError();

// Writes the formatted message (at most 1999 characters) to standard output followed by a line
// feed, and one record "MM\DD\YYYY hh:mm.ss (thread) "message"" to the log. Call only while
// the log is open.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Flushes and closes the log if it is open.
void CloseLog();

// Opens (truncates) the log file at path; for tests only. True when it opened.
bool OpenLogForTesting(const std::string& path);

// Logs a message only while the log is open.
#define VTL_LOG(...)                  \
  do {                                \
    if (IsLogOpen()) WriteLog(__VA_ARGS__); \
  } while (0)
