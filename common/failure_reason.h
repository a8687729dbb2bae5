// Reasons for failures, for standard error. The diagnostic log is normally closed, so these
// lines are what tells an administrator why a run failed. Never pass a password in here.
#pragma once

#include <string>

// Writes "VtlDataQuery: <reason>" and a line feed to standard error.
void PrintFailureReason(const std::string& reason);

// Writes a message for the user to standard output as the tool always has, without a line end,
// unless standard output is a terminal, where the line is ended so that the next prompt or
// standard error line does not run into it.
void PrintUserMessage(const char* message);

// reason without the line ends and blanks at its end (libpq ends its messages with a line
// feed), as a reason handed back for that one line is kept.
std::string TrimmedReason(std::string reason);
