/*
 * Converts UTF-8 to and from UTF-16 with the system converters, and builds the path forms the wide
 * file calls take. LongWidePath builds on FullWidePath, which builds on WideFromUtf8.
 * WithoutLongPathPrefix strips the prefix again. A failed conversion gives an empty string, not an
 * error.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace platform {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongSharePrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

// Only a letter, a colon and a backslash qualify. C:\x does, while \\server\share does not.
bool IsDriveAbsolute(std::wstring_view path) {
  return path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
         ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

std::wstring FullWidePath(std::string_view path) {
  std::wstring wide = WideFromUtf8(path);
  if (wide.empty()) return wide;
  // The wide call makes full paths of any length; the size it asks for includes the zero.
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  // size counts the terminating zero and length does not. If length reaches size, the path grew
  // between the two calls, and the unresolved path is returned.
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return wide;
  full.resize(length);
  return full;
}

std::wstring LongWidePath(std::string_view path) {
  std::wstring wide = WideFromUtf8(path);
  // Windows takes a prefixed path as it is written, and so do we.
  if (wide.starts_with(kLongPrefix) || wide.starts_with(kDevicePrefix)) return wide;
  std::wstring full = FullWidePath(path);
  if (full.starts_with(kLongPrefix) || full.starts_with(kDevicePrefix)) return full;
  // A share path keeps everything after its two leading backslashes: \\server\share\f becomes
  // \\?\UNC\server\share\f.
  if (full.starts_with(L"\\\\")) return std::wstring(kLongSharePrefix) + full.substr(2);
  if (IsDriveAbsolute(full)) return std::wstring(kLongPrefix) + full;
  // A path that FullWidePath could not resolve, or any other form, comes back unprefixed.
  return full;
}

std::wstring WithoutLongPathPrefix(std::wstring_view path) {
  if (path.starts_with(kLongSharePrefix)) {
    // \\?\UNC\server\share\f becomes \\server\share\f.
    return L"\\\\" + std::wstring(path.substr(kLongSharePrefix.size()));
  }
  if (path.starts_with(kLongPrefix)) return std::wstring(path.substr(kLongPrefix.size()));
  return std::wstring(path);
}

}  // namespace platform
