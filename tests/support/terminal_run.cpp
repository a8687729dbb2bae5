/*
 * Starts a program on a new pseudo-terminal of a given width and records everything it writes
 * there until the output ends or a deadline passes. It then reaps the child to get its exit code.
 */
#include "tests/support/terminal_run.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& extraEnvironment,
                          int timeoutSeconds, unsigned short columns) {
  TerminalRun run;
  int terminal = -1;
  winsize size {};
  size.ws_row = 24;
  size.ws_col = columns;
  // forkpty hands the parent the master side in terminal and makes the slave side the child's
  // standard input, output and error; size sets the columns the program sees.
  pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child < 0) return run;
  if (child == 0) {
    for (const auto& [name, value] : extraEnvironment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails, and gives exit status 127.
    _exit(127);
  }

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The remaining time also bounds each poll, so a silent child is killed no later than the
    // deadline; exitStatus then stays -1 because a killed child did not exit normally.
    if (left.count() <= 0) {
      kill(child, SIGKILL);
      break;
    }
    pollfd wait {terminal, POLLIN, 0};
    int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll timeout loops back to the deadline check above.
    if (ready <= 0) continue;
    ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got > 0) {
      run.screen.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: the child and every holder of the terminal are gone
    }
  }
  close(terminal);
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.exitStatus = WEXITSTATUS(status);
  }
  return run;
}
