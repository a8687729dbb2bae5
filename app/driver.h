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

// Where a run without -d writes its reports: the folder Report beside the executable for a
// copy in a folder of its own (a portable copy, run from its own folder); for an installed copy,
// whose folder (named bin: /usr/bin, /usr/local/bin, ~/bin; or inside programFilesFolder,
// Windows' Program Files) holds other programs and is not its users' to write, the folder
// "Vantrel Reports" in documentsFolder, the user's Documents folder where the system has one
// (Windows, where a task or an administrator's prompt starts in C:\Windows\System32), else
// Report in workingFolder. An empty programFilesFolder or documentsFolder is none.
std::string DefaultReportFolder(const std::string& executableFolder,
                                const std::string& workingFolder,
                                const std::string& programFilesFolder = "",
                                const std::string& documentsFolder = "");

// True when path is folder or lies inside it, names compared without regard to case (as Windows
// compares them); false for an empty folder.
bool IsInsideFolder(const std::string& path, const std::string& folder);
