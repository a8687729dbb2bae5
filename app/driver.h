// The command line and the run sequence of VtlDataQuery.
#pragma once

#include <string>

// The whole run: options, period checks, settings, connection, query, reports. Returns the
// process exit status (see exit_status.h).
int RunVtlDataQuery(int argc, char** argv);

// Prints the usage text to standard output, once per process.
void PrintUsage();

// The folder of an executable path: everything before its last separator, or the whole path
// when it has none.
std::string ExecutableFolderOf(const std::string& executablePath);
