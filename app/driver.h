// The command line and the run sequence of VtlDataQuery.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The whole run: options, period checks, settings, connection, query, reports. Returns the
// process exit status (see exit_status.h).
int RunVtlDataQuery(int argc, char** argv);

// Prints the usage text to standard output, once per process.
void PrintUsage();

// The folder of an executable path: everything before its last separator, or the whole path
// when it has none.
std::string ExecutableFolderOf(const std::string& executablePath);

// The calendar-year segments (begin text, end text) of a period, in ascending order of years.
std::vector<std::pair<std::string, std::string>> MakeYearSegments(const std::string& begin,
                                                                  const std::string& end);
