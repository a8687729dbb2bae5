/*
 * Runs a program as a child process, with standard input fed from a string and output and error
 * read through pipes. It also provides the steps that place the built tool and its vtlDB.ini in a
 * folder. In the child, the streams go to the pipes first, then ConnectStream may swap them for a
 * file or close them, then the extra variables are set.
 */
#include "tests/support/tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "test_config.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// In the child: descriptor as target says, or left as the pipe it already is.
void ConnectStream(int descriptor, const StreamTarget& target) {
  if (target.closed) {
    close(descriptor);
  } else if (!target.file.empty()) {
    int file = open(target.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit status 126 tells a target file that could not be opened apart from a failed execv,
    // which exits with 127.
    if (file < 0) _exit(126);
    dup2(file, descriptor);
    close(file);
  }
}

}  // namespace

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::pair<std::string, std::string>>& extraEnvironment,
                   const std::string& stdinText, int timeoutSeconds,
                   const ProgramStreams& streams) {
  ToolRun run;
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) return run;

  pid_t child = fork();
  if (child == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The child needs none of the original pipe ends after dup2; a write end of the input pipe
    // left open would keep the program from ever seeing end of input.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    ConnectStream(1, streams.out);
    ConnectStream(2, streams.err);
    // setenv runs only in the child, so the test process's environment stays unchanged, while
    // execv hands the child's environment, with these additions, to the program.
    for (const auto& [name, value] : extraEnvironment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent closes the ends it does not use, so reads on the output pipes end once the child
  // closes its ends.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);

  // Feed standard input, then close it so that a prompt sees the end.
  signal(SIGPIPE, SIG_IGN);
  // With SIGPIPE ignored, writing to a program that has already exited fails with an error instead
  // of killing the test process.
  if (!stdinText.empty()) {
    ssize_t ignored = write(inPipe[1], stdinText.data(), stdinText.size());
    (void)ignored;
  }
  close(inPipe[1]);

  SetNonBlocking(outPipe[0]);
  SetNonBlocking(errPipe[0]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool outOpen = true, errOpen = true;
  char buffer[65536];
  while (outOpen || errOpen) {
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    // Polling in 200 ms slices lets the deadline be checked even while the program prints nothing,
    // so a run can overrun timeoutSeconds by about that much.
    int ready = poll(fds, 2, 200);
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      bool& open = i == 0 ? outOpen : errOpen;
      std::string& target = i == 0 ? run.out : run.err;
      if (!open || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        target.append(buffer, static_cast<size_t>(count));
      } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
        open = false;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      run.err += "\n<killed: timeout>";
      break;
    }
  }
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A program killed at the deadline or by any signal reports -1.
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string RunuserPath() {
  for (const char* path : {"/usr/sbin/runuser", "/sbin/runuser"}) {
    if (std::filesystem::exists(path)) return path;
  }
  return {};
}

std::string InstallToolInto(const std::string& folder) {
  std::string target = folder + "/VtlDataQuery";
  // copy_file without an error_code throws when the copy fails.
  std::filesystem::copy_file(VTL_TOOL_PATH, target,
                             std::filesystem::copy_options::overwrite_existing);
  return target;
}

bool WriteIniFile(const std::string& folder, const std::string& server, int port,
                  const std::string& user, const std::string& password,
                  const std::string& database) {
  // Each line ends in CR LF, and the values are written as they are, without quoting.
  std::string text = "[DBInfo]\r\nipAddress=" + server + "\r\nport=" + std::to_string(port) +
                     "\r\nuserName=" + user + "\r\npassword=" + password + "\r\nDbname=" +
                     database + "\r\n";
  return WriteFileBytes(folder + "/vtlDB.ini", text);
}
