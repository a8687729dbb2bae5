// The few system calls the tool needs: paths, folders, pauses, clock, thread. On Windows they
// are the Windows calls (platform/windows/); elsewhere our stand-ins for them (platform/posix/).
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Separator between a folder and a name inside it.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Opens the null device as each of standard input, output and error that the process was started
// without, before anything else is opened: a file or a connection would otherwise take the
// stream's number, and what is written to the stream would go into it.
void OpenMissingStandardStreams();

// Full path of the running executable; empty when it cannot be read.
std::string GetExecutablePath();

// True when path names an existing directory (links followed).
bool IsExistingDirectory(const std::string& path);

// True when path names an existing file or folder (links followed).
bool PathExists(const std::string& path);

// Where installed programs live that only administrators may change, apart from folders named
// bin: on Windows the Program Files folder (FOLDERID_ProgramFiles, %ProgramFiles%); empty
// elsewhere.
std::string GetProgramFilesFolder();

// The user's Documents folder (FOLDERID_Documents, made when missing) on Windows; empty elsewhere
// or when Windows cannot tell it.
std::string GetDocumentsFolder();

// The Windows folder (FOLDERID_Windows, C:\Windows), which holds the system and where no report
// belongs; empty elsewhere.
std::string GetWindowsFolder();

// The working directory as an absolute path; empty when it cannot be read.
std::string GetWorkingFolder();

// The report folder path as the system will name the folder, to be used for every call and
// message from here on. On Windows: the full path that Windows makes of it (from the working
// folder, with backslashes, "." and ".." resolved), without the separators and the blanks and
// dots that Windows drops from the end of a path; empty, with the reason in reason, when Windows
// cannot hold it: a part inside it that ends in a blank or a dot (which Windows would drop from
// the folder it creates but not from the paths of the files in it), a part longer than 255
// characters, or a path that leaves no room for a name of 255 characters within the 32,767 of a
// path. Elsewhere the path itself.
std::string ResolveFolderPath(const std::string& path, std::string& reason);

// The names of the files and links in folder (not its folders); false when the folder cannot be
// listed.
bool ListFolderFiles(const std::string& folder, std::vector<std::string>& names);

// On Windows OpenSSL, inside libpq, would read its configuration file from a folder compiled
// into it (C:\Program Files\...), which any user may create where Program Files is not on C:;
// unless OPENSSL_CONF names a file, it is pointed at ssl\openssl.cnf in the program's own folder.
// Elsewhere nothing: the system's OpenSSL reads the system's file. Call before libpq starts.
void ChooseTlsConfigurationFile();

// A path of ours as the C++ file system library takes it: on Windows our texts are UTF-8, which
// the library would read as the C locale's bytes.
std::filesystem::path FileSystemPath(const std::string& path);

// Creates path and every missing parent; true when the directory exists afterwards. On
// failure the system's reason goes to *reason when given.
bool CreateDirectoryWithParents(const std::string& path, std::string* reason = nullptr);

// Blocks the calling thread for the given time, through the installed pause handler.
void Pause(unsigned milliseconds);

// Replaces what Pause does (tests record pauses instead of waiting); an empty handler
// restores the real sleep.
void SetPauseHandler(std::function<void(unsigned)> handler);

struct LocalTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The machine's local date and time, to the second.
LocalTime GetLocalTimeNow();

// True when stream is connected to a terminal.
bool IsTerminal(std::FILE* stream);

// The width in columns of the terminal (or console) that stream is connected to; 0 when it is
// none or does not tell.
std::size_t TerminalColumns(std::FILE* stream);

// Numeric identifier of the calling thread.
unsigned long GetCurrentThreadNumber();

// strftime with the C99 conversions also where the C library lacks some (Windows' msvcrt has
// no %F): the same text on every platform.
std::size_t FormatTime(char* buffer, std::size_t size, const char* format, const std::tm& time);

// Overwrites bytes that held a secret so that the compiler cannot leave the write out.
void WipeBytes(void* data, std::size_t size);

// Large blocks of memory go back to the system as soon as they are freed, so that what the
// process holds follows what it uses: the C library would otherwise keep big freed blocks for
// later, up to tens of megabytes, scattered among the blocks still in use.
void ReturnFreedLargeBlocks();

// Removes name from this process's environment, so that libraries read later do not see it.
void UnsetEnvironmentVariable(const char* name);

}  // namespace platform
