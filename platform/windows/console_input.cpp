#include "platform/console_input.h"

#include <windows.h>

#include <cstdio>

#include "platform/console_input_detail.h"
#include "platform/platform.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

// The console mode to give back when the prompt ends, also on Ctrl+C or a closed window.
HANDLE input = nullptr;
DWORD savedMode = 0;
volatile LONG echoIsOff = 0;

BOOL WINAPI RestoreEcho(DWORD) {
  if (InterlockedExchange(&echoIsOff, 0) != 0) SetConsoleMode(input, savedMode);
  return FALSE;  // the default handling goes on: the program ends
}

}  // namespace

// A console hands out bytes in its input code page, which holds few letters; its wide call
// gives them all. One character at a time, so that nothing after the line is taken.
bool console_input_detail::ReadConsoleLine(std::string& line, bool& read) {
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == FALSE) return false;
  std::wstring wide;
  read = false;
  wchar_t unit = 0;
  DWORD count = 0;
  while (ReadConsoleW(handle, &unit, 1, &count, nullptr) != FALSE && count == 1) {
    read = true;
    if (unit == L'\n') break;
    wide.push_back(unit);
  }
  if (!wide.empty() && wide.back() == L'\r') wide.pop_back();
  line = Utf8FromWide(wide);
  // It may be the password.
  WipeBytes(wide.data(), wide.size() * sizeof(wchar_t));
  return true;
}

HiddenInput::HiddenInput() {
  input = GetStdHandle(STD_INPUT_HANDLE);
  if (!GetConsoleMode(input, &savedMode)) return;
  SetConsoleCtrlHandler(RestoreEcho, TRUE);
  if (SetConsoleMode(input, savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) {
    InterlockedExchange(&echoIsOff, 1);
  }
}

HiddenInput::~HiddenInput() {
  if (InterlockedExchange(&echoIsOff, 0) != 0) {
    SetConsoleMode(input, savedMode);
    // The console showed nothing of the line, its end included.
    std::fputs("\n", stderr);
  }
  SetConsoleCtrlHandler(RestoreEcho, FALSE);
}

}  // namespace platform
