#include "platform/platform.h"

#include <io.h>
#include <stdlib.h>
#include <windows.h>
#include <shlobj.h>

#include <vector>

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

namespace {

DWORD AttributesOf(const std::wstring& longPath) { return GetFileAttributesW(longPath.c_str()); }

bool IsDirectoryAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string KnownFolder(REFKNOWNFOLDERID folder, DWORD flags) {
  wchar_t* path = nullptr;
  std::string text;
  if (SUCCEEDED(SHGetKnownFolderPath(folder, flags, nullptr, &path))) text = Utf8FromWide(path);
  CoTaskMemFree(path);
  return text;
}

// What Windows allows: a name of 255 UTF-16 units at most, a path of 32,767 with its long-path
// prefix.
constexpr std::size_t kLongestName = 255;
constexpr std::size_t kLongestPath = 32767;

// The length of the part of a full path that names its drive or share: "C:\", "\\server\share\".
std::size_t RootLength(const std::wstring& full) {
  if (!full.starts_with(L"\\\\")) return full.size() >= 3 && full[1] == L':' ? 3 : 0;
  std::size_t separators = 0;
  for (std::size_t i = 2; i < full.size(); ++i) {
    if (full[i] == L'\\' && ++separators == 2) return i + 1;
  }
  return full.size();
}

// A part of a path as it appears in a message: cut after 40 characters.
std::string PartText(std::wstring_view part) {
  std::string text(1, '"');
  text += Utf8FromWide(part.substr(0, 40));
  if (part.size() > 40) text += "...";
  text += '"';
  return text;
}

// Why Windows cannot hold the folder full (a full path without prefix) with names of up to
// kLongestName characters in it; empty when it can.
std::string FolderLimitReason(const std::wstring& full) {
  std::size_t root = RootLength(full);
  for (std::size_t start = root; start < full.size();) {
    std::size_t end = full.find(L'\\', start);
    if (end == std::wstring::npos) end = full.size();
    std::wstring_view part(full.data() + start, end - start);
    if (part.size() > kLongestName) {
      return "its part " + PartText(part) + " has " + std::to_string(part.size()) +
             " characters, more than the " + std::to_string(kLongestName) +
             " Windows allows in a file or folder name";
    }
    if (!part.empty() && (part.back() == L' ' || part.back() == L'.')) {
      return "its part " + PartText(part) + " ends in a " +
             (part.back() == L' ' ? "blank" : "dot") +
             ", which Windows drops from the folder it creates but not from the names of the "
             "files in it";
    }
    start = end + 1;
  }
  std::size_t longest = LongWidePath(Utf8FromWide(full)).size() + 1 + kLongestName;
  if (longest >= kLongestPath) {
    return "its path has " + std::to_string(full.size()) + " characters: with a file name of " +
           std::to_string(kLongestName) + " characters in it, it passes the " +
           std::to_string(kLongestPath) + " Windows allows in a path";
  }
  return {};
}

// A full path without its prefix, for messages.
std::string Shown(const std::wstring& longPath) { return Utf8FromWide(WithoutLongPathPrefix(longPath)); }

}  // namespace

bool IsExistingDirectory(const std::string& path) {
  return !path.empty() && IsDirectoryAttributes(AttributesOf(LongWidePath(path)));
}

bool PathExists(const std::string& path) {
  return !path.empty() && AttributesOf(LongWidePath(path)) != INVALID_FILE_ATTRIBUTES;
}

std::string GetProgramFilesFolder() { return KnownFolder(FOLDERID_ProgramFiles, 0); }

std::string GetDocumentsFolder() { return KnownFolder(FOLDERID_Documents, KF_FLAG_CREATE); }

std::string GetWindowsFolder() { return KnownFolder(FOLDERID_Windows, 0); }

std::string GetWorkingFolder() {
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring folder(size, L'\0');
  DWORD length = GetCurrentDirectoryW(size, folder.data());
  if (length == 0 || length >= size) return {};
  folder.resize(length);
  return Utf8FromWide(folder);
}

std::string ResolveFolderPath(const std::string& path, std::string& reason) {
  reason.clear();
  std::wstring full = WithoutLongPathPrefix(FullWidePath(path));
  // Windows drops them from the folder it creates ("C:\Rep." makes C:\Rep), and so the files
  // must go there too.
  std::size_t root = RootLength(full);
  while (full.size() > root &&
         (full.back() == L'\\' || full.back() == L' ' || full.back() == L'.')) {
    full.pop_back();
  }
  if (full.empty()) {
    reason = "Windows makes no path of it";
    return {};
  }
  reason = FolderLimitReason(full);
  return reason.empty() ? Utf8FromWide(full) : std::string();
}

std::filesystem::path FileSystemPath(const std::string& path) { return WideFromUtf8(path); }

// SHCreateDirectoryExW stops at MAX_PATH, and tells a folder that it made from one in the way
// only through its status: the missing folders are made one by one here, and those made are
// removed again when a later one cannot be.
bool CreateDirectoryWithParents(const std::string& path, std::string* reason) {
  std::string why;
  std::wstring target = LongWidePath(path);
  std::wstring full = WithoutLongPathPrefix(target);
  if (std::string limit = FolderLimitReason(full); !limit.empty()) why = limit;
  // The missing folders, the deepest first.
  std::vector<std::wstring> missing;
  std::size_t root = target.size() - full.size() + RootLength(full);
  for (std::wstring folder = target; why.empty();) {
    DWORD attributes = AttributesOf(folder);
    if (IsDirectoryAttributes(attributes)) break;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      why = folder == target ? "a file of that name is in the way"
                             : "the file " + Shown(folder) + " is in the way";
      break;
    }
    // Not there, or not to be looked at (a name Windows refuses): making it tells why.
    missing.push_back(folder);
    std::size_t separator = folder.rfind(L'\\');
    if (separator == std::wstring::npos || separator + 1 <= root) break;
    folder.resize(separator);
  }
  std::vector<std::wstring> made;
  for (auto folder = missing.rbegin(); why.empty() && folder != missing.rend(); ++folder) {
    if (CreateDirectoryW(folder->c_str(), nullptr) != FALSE) {
      made.push_back(*folder);
      continue;
    }
    DWORD error = GetLastError();
    // Made meanwhile by someone else, which is as good.
    if (error == ERROR_ALREADY_EXISTS && IsDirectoryAttributes(AttributesOf(*folder))) continue;
    why = error == ERROR_ALREADY_EXISTS ? "the file " + Shown(*folder) + " is in the way"
                                        : "cannot make " + Shown(*folder) + ": " +
                                              WindowsErrorText(error);
  }
  if (why.empty() && IsDirectoryAttributes(AttributesOf(target))) return true;
  // Nothing of a folder cut short stays behind.
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
    RemoveDirectoryW(folder->c_str());
  }
  if (reason != nullptr) *reason = why.empty() ? "it is not there after it was made" : why;
  return false;
}

bool ListFolderFiles(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW((LongWidePath(folder) + L"\\*").c_str(), FindExInfoBasic,
                                   &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    // A link to a folder is a link, to be treated as a file is.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      names.push_back(Utf8FromWide(found.cFileName));
    }
  } while (FindNextFileW(search, &found) != FALSE);
  bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  return complete;
}

// OpenSSL reads the C runtime's 8-bit environment (getenv), and opens a file whose name is valid
// UTF-8 through the wide call (_wfopen): the variable holds the UTF-8 path, whatever the code
// page. The null device, where the program's folder is unknown, is an empty configuration.
void ChooseTlsConfigurationFile() {
  if (std::getenv("OPENSSL_CONF") != nullptr) return;
  std::string program = GetExecutablePath();
  std::size_t separator = program.rfind('\\');
  std::string file = separator == std::string::npos
                         ? std::string("NUL")
                         : program.substr(0, separator) + "\\ssl\\openssl.cnf";
  _putenv(("OPENSSL_CONF=" + file).c_str());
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
