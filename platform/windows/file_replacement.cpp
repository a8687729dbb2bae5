#include "platform/file_replacement.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
// windows.h spells its ReplaceFile as a macro for ReplaceFileA; ours is another function.
#undef ReplaceFile

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file_replacement_detail.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

// The errno that callers read for the last Windows error.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EIO;
  }
}

bool Failed() {
  errno = ErrnoOf(GetLastError());
  return false;
}

BOOL WINAPI RemoveRegisteredFilesAndEnd(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  file_replacement_detail::RemoveRegisteredFiles();
  // As the default handler ends a program on Ctrl+C.
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

// True when the full path has no forward slash and no part "." or "..", which Windows resolves
// in a path without the prefix \\?\ but takes as names in one with it.
bool IsNormalisedPath(const char* path) {
  const char* part = path;
  for (const char* c = path;; ++c) {
    if (*c == '/') return false;
    if (*c == '\\' || *c == '\0') {
      std::size_t length = static_cast<std::size_t>(c - part);
      if ((length == 1 && part[0] == '.') || (length == 2 && part[0] == '.' && part[1] == '.')) {
        return false;
      }
      if (*c == '\0') return true;
      part = c + 1;
    }
  }
}

}  // namespace

// Converted on the stack: the handler allocates nothing. A report's path is a full path (the
// driver resolves the folder), which takes the prefix \\?\ (\\?\UNC\ for a share) that lets the
// call go beyond MAX_PATH, as LongWidePath would give it.
void file_replacement_detail::RemovePath(const char* path) {
  constexpr int kSize = 32768;
  wchar_t wide[kSize + 8];
  int start = 0;
  if (IsNormalisedPath(path) && std::isalpha(static_cast<unsigned char>(path[0])) &&
      path[1] == ':' && path[2] == '\\') {
    std::memcpy(wide, L"\\\\?\\", 4 * sizeof(wchar_t));
    start = 4;
  } else if (IsNormalisedPath(path) && path[0] == '\\' && path[1] == '\\' && path[2] != '?' &&
             path[2] != '.') {
    std::memcpy(wide, L"\\\\?\\UNC", 7 * sizeof(wchar_t));
    start = 7;
    ++path;  // the share's first backslash is the prefix's last
  }
  if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide + start, kSize) > 0) DeleteFileW(wide);
}

void file_replacement_detail::WaitBriefly() { Sleep(0); }

void file_replacement_detail::WaitForEnd() {
  for (;;) Sleep(INFINITE);
}

void file_replacement_detail::CloseLockHandle(std::intptr_t handle) {
  CloseHandle(reinterpret_cast<HANDLE>(handle));  // closing the handle releases the lock
}

// CREATE_NEW fails on any existing name, a link included. Windows has no file modes: the file
// takes the folder's access rules, ownerOnly or not.
std::FILE* CreateExclusiveFile(const std::string& path, bool) {
  std::wstring widePath = LongWidePath(path);
  HANDLE handle = CreateFileW(widePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Failed();
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    DeleteFileW(widePath.c_str());
    errno = EMFILE;
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) {
    int error = errno;
    _close(fd);
    DeleteFileW(widePath.c_str());
    errno = error;
  }
  return file;
}

// CreateDirectory fails on any existing name, a link or a junction included.
bool CreatePrivateFolder(const std::string& path) {
  return CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr) != FALSE || Failed();
}

bool SyncFile(std::FILE* file) {
  if (std::fflush(file) != 0 || std::ferror(file)) return false;
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return FlushFileBuffers(handle) != FALSE || Failed();
}

// Windows flushes a file only by waiting for it (FlushFileBuffers).
void StartWritingBack(std::FILE*, std::uint64_t, std::uint64_t) {}

bool SyncClosedFile(const std::string& path) {
  // FlushFileBuffers needs a handle that may write.
  HANDLE handle = CreateFileW(LongWidePath(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  bool flushed = FlushFileBuffers(handle) != FALSE || Failed();
  CloseHandle(handle);
  return flushed;
}

// The move replaces a file or a link of that name, never what a link points to.
// Over a file, ReplaceFileW gives the new file the replaced one's attributes and access rules
// (its ACL), so that a report its administrator made private stays so; the new file is then
// flushed, its name with it, as MOVEFILE_WRITE_THROUGH flushes a move. Where nothing is there
// yet, or a link, a plain move.
bool ReplaceFile(const std::string& from, const std::string& to) {
  const std::wstring wideFrom = LongWidePath(from), wideTo = LongWidePath(to);
  DWORD attributes = GetFileAttributesW(wideTo.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE ||
           Failed();
  }
  // The attributes also by hand: not every implementation of ReplaceFileW carries them over.
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if ((attributes & kKept) != 0) SetFileAttributesW(wideFrom.c_str(), attributes & kKept);
  if (!ReplaceFileW(wideTo.c_str(), wideFrom.c_str(), nullptr,
                    REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                    nullptr)) {
    return Failed();
  }
  HANDLE placed = CreateFileW(wideTo.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (placed != INVALID_HANDLE_VALUE) {
    FlushFileBuffers(placed);
    CloseHandle(placed);
  }
  return true;
}

// ReplaceFile keeps the replaced file's attributes and access rules itself.
void KeepAccessOfReplaced(const std::string&, const std::string&) {}

bool RemoveFile(const std::string& path) {
  return DeleteFileW(LongWidePath(path).c_str()) != FALSE || Failed();
}

// MoveFileEx refuses to replace a folder, a read-only file, and a file that a program holds
// open without sharing its deletion (a spreadsheet program with the report open, say); the
// last shows when the file is opened for deletion beside every other user.
bool CanReplaceFile(const std::string& path) {
  std::wstring widePath = LongWidePath(path);
  DWORD attributes = GetFileAttributesW(widePath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;
    errno = ErrnoOf(error);
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    errno = EISDIR;
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    errno = EACCES;
    return false;
  }
  HANDLE handle = CreateFileW(widePath.c_str(), DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  CloseHandle(handle);
  return true;
}

// MOVEFILE_WRITE_THROUGH has each move on the disk when ReplaceFile returns.
bool SyncFolder(const std::string&) { return true; }

long CurrentProcessNumber() { return static_cast<long>(GetCurrentProcessId()); }

// A folder handle cannot be locked, so the lock is on a hidden file in the folder; it stays, since
// removing it would let a waiter hold a lock on a file that a newcomer no longer sees.
FolderLock LockFolder(const std::string& folder, const std::function<void()>& onWait) {
  FolderLock lock;
  std::string path = folder + '\\' + kFolderLockName;
  HANDLE handle = CreateFileW(LongWidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Failed();
    return lock;
  }
  OVERLAPPED whole {};
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                 MAXDWORD, &whole) == FALSE) {
    DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      if (onWait) onWait();
      whole = OVERLAPPED {};
      if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) == FALSE) {
        error = GetLastError();
      } else {
        error = ERROR_SUCCESS;
      }
    }
    if (error != ERROR_SUCCESS) {
      CloseHandle(handle);
      errno = ErrnoOf(error);
      return lock;
    }
  }
  lock.handle_ = reinterpret_cast<std::intptr_t>(handle);
  return lock;
}

// The console control handler runs on a thread of its own, which waits for the hold to end.
InterruptHold::InterruptHold() { file_replacement_detail::CountInterruptHold(+1); }

InterruptHold::~InterruptHold() { file_replacement_detail::CountInterruptHold(-1); }

// Ctrl+C, Ctrl+Break and closing the console window; Windows has no SIGTERM or SIGHUP to catch.
void InstallInterruptCleanup() { SetConsoleCtrlHandler(RemoveRegisteredFilesAndEnd, TRUE); }

// Windows files have access lists, not an owning group that may read.
bool FindUserGroup(const std::string&, long&, std::string& reason) {
  reason = "Windows decides who may read a file by its access rights, not by a group";
  return false;
}

bool LetGroupRead(std::FILE*, long) {
  errno = ENOTSUP;
  return false;
}

}  // namespace platform
