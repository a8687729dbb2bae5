/*
 * Converts between UTF-16LE bytes and UTF-8 text with the system converters, and reads a whole
 * file into bytes. Before converting to UTF-8, lone surrogates are replaced by hand. Conversion to
 * UTF-16LE refuses invalid UTF-8 instead of substituting. Failures to open or read a file are
 * reported through errno.
 */
#include "platform/text_encoding.h"

#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/wide_text.h"

#include <cerrno>
#include <vector>

namespace platform {

std::string Utf16LeToUtf8(std::string_view bytes) {
  // An odd last byte is dropped: five bytes give two units.
  std::vector<wchar_t> units(bytes.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  // A lone surrogate is one '?' per unit, as the POSIX conversion gives it.
  for (std::size_t i = 0; i < units.size(); ++i) {
    bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
    bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
    // A high unit followed by a low one is a valid pair: both are kept and the low one is skipped.
    // So D83D DE00 stays as it is, while D83D 0041 becomes ? 0041.
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      ++i;
    } else if (high || low) {
      units[i] = L'?';
    }
  }
  if (units.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, units.data(), static_cast<int>(units.size()),
                                 nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, units.data(), static_cast<int>(units.size()), text.data(), size,
                      nullptr, nullptr);
  return text;
}

bool Utf8ToUtf16Le(std::string_view text, std::string& bytes) {
  bytes.clear();
  if (text.empty()) return true;
  // MB_ERR_INVALID_CHARS makes any invalid byte fail the call, so bad input returns false with
  // bytes left empty.
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                 static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), size);
  for (wchar_t unit : wide) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
  }
  // The text may be a file that holds a secret.
  WipeBytes(wide.data(), wide.size() * sizeof(wchar_t));
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  HANDLE file = CreateFileW(LongWidePath(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Only access denied maps to EACCES; every other failure to open is reported as ENOENT.
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return false;
  }
  char chunk[65536];
  DWORD count = 0;
  bool read = true;
  // End of file is a successful read with count 0. A failed read leaves read false, with the bytes
  // read so far kept in bytes.
  while ((read = ReadFile(file, chunk, sizeof chunk, &count, nullptr) != FALSE) && count > 0) {
    bytes.append(chunk, count);
  }
  CloseHandle(file);
  if (!read) errno = EIO;
  return read;
}

}  // namespace platform
