#include "platform/console_input.h"

#include "platform/console_input_detail.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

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

// A terminal hands out the bytes typed, in the locale's encoding: read as any other input.
bool console_input_detail::ReadConsoleLine(std::string&, bool&) { return false; }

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
