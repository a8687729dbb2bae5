/*
 * Provides the POSIX versions of the platform helpers: filesystem queries through stat and
 * std::filesystem, process and thread facts from /proc and system calls, local time, terminal size
 * and memory wiping. The Windows folder lookups return the empty text, and ResolveFolderPath hands
 * back its input unchanged. The functions keep no shared state, except that ReturnFreedLargeBlocks
 * changes the allocator for the whole process.
 */
#include "platform/platform.h"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

namespace platform {

void OpenMissingStandardStreams() {
  // A new descriptor takes the lowest free number, so going up from 0 fills each gap in turn.
  for (int stream = 0; stream <= 2; ++stream) {
    // A descriptor that is open, or a failure other than EBADF, leaves the stream alone; only a
    // closed one is filled.
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
    // Without /dev/null nothing can stand in; the stream stays closed.
    if (opened < 0 || opened == stream) continue;
    // If the new descriptor did not land on stream, dup2 copies it there and the extra one is
    // closed.
    dup2(opened, stream);
    close(opened);
  }
}

std::string GetExecutablePath() {
  std::error_code error;
  // /proc/self/exe is a link to the running program; any failure gives the empty text.
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return path.string();
}

bool IsExistingDirectory(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link to a folder counts as a folder; an empty path is false without a
  // call.
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

std::string GetProgramFilesFolder() { return {}; }

std::string GetDocumentsFolder() { return {}; }

std::string GetWindowsFolder() { return {}; }

std::string ResolveFolderPath(const std::string& path, std::string& reason) {
  reason.clear();
  return path;
}

bool ListFolderFiles(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  std::error_code error;
  for (std::filesystem::directory_iterator entries(folder, error), end;
       !error && entries != end; entries.increment(error)) {
    // symlink_status does not follow links, so a link is listed whatever it points to, while
    // folders and other special files are skipped.
    std::filesystem::file_status status = entries->symlink_status(error);
    if (error) break;
    if (std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status)) {
      // Only the name is kept, without the folder part.
      names.push_back(entries->path().filename());
    }
  }
  // An error on any entry ends the listing and gives false, leaving the names found so far in
  // names.
  return !error;
}

void ChooseTlsConfigurationFile() {}

std::string GetWorkingFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

std::filesystem::path FileSystemPath(const std::string& path) { return path; }

bool CreateDirectoryWithParents(const std::string& path, std::string* reason) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  // Success is judged by the outcome: a path that is a folder after the call counts, even one that
  // already existed or that another process made meanwhile.
  if (IsExistingDirectory(path)) return true;
  if (reason != nullptr) *reason = error ? error.message() : "a file of that name is in the way";
  return false;
}

LocalTime GetLocalTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm fields {};
  localtime_r(&now, &fields);
  // tm counts years from 1900 and months from 0; e.g. tm_year 124 and tm_mon 0 become 2024 and 1.
  return LocalTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                   fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

// The kernel's number for the calling thread, which differs between threads of one process, unlike
// getpid.
unsigned long GetCurrentThreadNumber() { return static_cast<unsigned long>(syscall(SYS_gettid)); }

std::size_t FormatTime(char* buffer, std::size_t size, const char* format, const std::tm& time) {
  // Returns the length written without the zero byte, or 0 when the result does not fit in size.
  return std::strftime(buffer, size, format, &time);
}

// explicit_bzero is not removed by the compiler even when data is never read again.
void WipeBytes(void* data, std::size_t size) { explicit_bzero(data, size); }

void UnsetEnvironmentVariable(const char* name) { unsetenv(name); }

void ReturnFreedLargeBlocks() {
#if defined(M_MMAP_THRESHOLD)
  // A fixed threshold: glibc raises its own after each large free, up to 32 MB.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

std::size_t TerminalColumns(std::FILE* stream) {
  winsize size {};
  // 0 when the stream is not a terminal or its size cannot be read.
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace platform
