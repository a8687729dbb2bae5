// Reasons for failures, for standard error. The diagnostic log is normally closed, so these
// lines are what tells an administrator why a run failed. Never pass a password in here.
#pragma once

#include <string>

// Writes "VtlDataQuery: <reason>" and a line feed to standard error.
void PrintFailureReason(const std::string& reason);

// Keeps the detail of the latest failure (a server's error text, say) for the caller that
// decides to end the run; later notes replace earlier ones.
void NoteFailureDetail(const std::string& detail);

// The kept detail, and forgets it; empty when nothing was noted.
std::string TakeFailureDetail();
