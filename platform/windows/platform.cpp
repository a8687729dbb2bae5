#include "platform/platform.h"

#include <io.h>
#include <stdlib.h>
#include <windows.h>
#include <shlobj.h>

#include "platform/windows/wide_text.h"
#include "platform/windows/windows_error.h"

namespace platform {

std::string WindowsErrorText(unsigned long code) {
  wchar_t* message = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text = length > 0 && message != nullptr ? Utf8FromWide({message, length}) : "";
  if (message != nullptr) LocalFree(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  std::string number = "(error " + std::to_string(code) + ")";
  return text.empty() ? number : text + " " + number;
}

// Nothing to do: the C runtime keeps the slot of a stream the process was started without as
// taken (with no handle behind it), so no descriptor opened later can take its number, and the
// connection and the report files are Windows handles, not descriptors, in any case.
void OpenMissingStandardStreams() {}

std::string GetExecutablePath() {
  // The path is cut without a word when the buffer is too small, so grow it until it fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return Utf8FromWide(path);
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

bool IsExistingDirectory(const std::string& path) {
  if (path.empty()) return false;
  DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
  return !path.empty() && GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string GetProgramFilesFolder() {
  wchar_t* folder = nullptr;
  std::string text;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &folder))) {
    text = Utf8FromWide(folder);
  }
  CoTaskMemFree(folder);
  return text;
}

std::string GetWorkingFolder() {
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring folder(size, L'\0');
  DWORD length = GetCurrentDirectoryW(size, folder.data());
  if (length == 0 || length >= size) return {};
  folder.resize(length);
  return Utf8FromWide(folder);
}

std::filesystem::path FileSystemPath(const std::string& path) { return WideFromUtf8(path); }

bool CreateDirectoryWithParents(const std::string& path, std::string* reason) {
  int status = SHCreateDirectoryExW(nullptr, WideFromUtf8(path).c_str(), nullptr);
  if (IsExistingDirectory(path)) return true;
  if (reason != nullptr) {
    *reason = status == ERROR_SUCCESS || status == ERROR_ALREADY_EXISTS ||
                      status == ERROR_FILE_EXISTS
                  ? "a file of that name is in the way"
                  : WindowsErrorText(static_cast<unsigned long>(status));
  }
  return false;
}

LocalTime GetLocalTimeNow() {
  SYSTEMTIME now {};
  GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

// A console, not any character device: _isatty is also true of NUL.
bool IsTerminal(std::FILE* stream) {
  DWORD mode = 0;
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != FALSE;
}

// The console wraps a line at the width of its screen buffer.
std::size_t TerminalColumns(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO info {};
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (handle == INVALID_HANDLE_VALUE || GetConsoleScreenBufferInfo(handle, &info) == FALSE ||
      info.dwSize.X <= 0) {
    return 0;
  }
  return static_cast<std::size_t>(info.dwSize.X);
}

unsigned long GetCurrentThreadNumber() { return GetCurrentThreadId(); }

std::size_t FormatTime(char* buffer, std::size_t size, const char* format, const std::tm& time) {
  // msvcrt knows the C89 conversions only; spell the C99 ones the tool uses in those.
  std::string expanded;
  for (const char* c = format; *c != '\0'; ++c) {
    if (c[0] == '%' && c[1] == 'F') {
      expanded += "%Y-%m-%d";
      ++c;
    } else if (c[0] == '%' && c[1] != '\0') {
      expanded += c[0];
      expanded += c[1];
      ++c;
    } else {
      expanded += *c;
    }
  }
  return std::strftime(buffer, size, expanded.c_str(), &time);
}

void WipeBytes(void* data, std::size_t size) { SecureZeroMemory(data, size); }

// "NAME=" removes the variable from the C library's environment, which libpq reads.
void UnsetEnvironmentVariable(const char* name) { _putenv((std::string(name) + "=").c_str()); }

// The system heap gives blocks of half a megabyte and more back when freed.
void ReturnFreedLargeBlocks() {}

}  // namespace platform
