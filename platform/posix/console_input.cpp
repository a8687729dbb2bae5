#include "platform/console_input.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// The terminal settings to give back when the prompt ends, also on an interrupt.
termios savedTerminal;
volatile sig_atomic_t echoIsOff = 0;

void RestoreEchoAndRaise(int signalNumber) {
  if (echoIsOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace

bool ReadInputLine(std::string& line) {
  line.clear();
  bool any = false;
  char c;
  for (;;) {
    ssize_t count = read(STDIN_FILENO, &c, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    any = true;
    if (c == '\n') break;
    line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

HiddenInput::HiddenInput() {
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
  termios quiet = savedTerminal;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  signal(SIGINT, RestoreEchoAndRaise);
  signal(SIGTERM, RestoreEchoAndRaise);
  signal(SIGHUP, RestoreEchoAndRaise);
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0) echoIsOff = 1;
}

HiddenInput::~HiddenInput() {
  if (echoIsOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  echoIsOff = 0;
}

}  // namespace platform
