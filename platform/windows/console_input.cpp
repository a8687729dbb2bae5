#include "platform/console_input.h"

#include <windows.h>

#include <cstdio>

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
