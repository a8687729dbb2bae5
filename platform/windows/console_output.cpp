#include "platform/console_output.h"

#include <io.h>
#include <windows.h>

#include <string>

#include "platform/windows/wide_text.h"

namespace platform {

// GetConsoleMode tells a console from a file or a pipe: WriteConsoleW fails on those, and UTF-8
// bytes come out garbled on a console whatever its output code page.
bool WriteText(std::FILE* stream, std::string_view text) {
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == FALSE) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  }
  std::fflush(stream);
  std::wstring wide = WideFromUtf8(text);
  const wchar_t* next = wide.data();
  std::size_t left = wide.size();
  while (left > 0) {
    DWORD written = 0;
    if (WriteConsoleW(handle, next, static_cast<DWORD>(left), &written, nullptr) == FALSE ||
        written == 0) {
      return false;
    }
    next += written;
    left -= written;
  }
  return true;
}

}  // namespace platform
