// VtlRegistrySetup: writes the database settings of VtlDataQuery as the registry key that the
// tool reads, into the .reg file that stands in for the registry. The password is scrambled as
// the tool expects it and is taken from standard input or a prompt, never from the command line.
#include <fcntl.h>
#include <getopt.h>
#include <grp.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "db/db_settings.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/registry_key.h"

namespace {

constexpr const char* kProgram = "VtlRegistrySetup";
// Every text the tool reads must fit its 512-byte buffer with the terminating zero.
constexpr std::size_t kLongestText = 511;

constexpr const char* kOptionString = "s:p:d:u:g:h";
const option kLongOptions[] = {
    {"server", required_argument, nullptr, 's'},
    {"port", required_argument, nullptr, 'p'},
    {"database", required_argument, nullptr, 'd'},
    {"user", required_argument, nullptr, 'u'},
    {"group", required_argument, nullptr, 'g'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    // Accepted only to say why it is refused.
    {"password", optional_argument, nullptr, 'P'},
    {nullptr, 0, nullptr, 0},
};

void PrintUsage() {
  std::cout
      << "Usage: " << kProgram << " --server HOST --database NAME --user NAME [--port NUMBER]"
      << " [--group NAME] [FILE]\n"
      << "\n"
      << "Writes the database settings of VtlDataQuery as the registry key\n"
      << platform::SettingsKeyName() << "\n"
      << "into FILE, a registry export (.reg) readable by its owner only. FILE defaults to\n"
      << platform::RegistryFilePath() << ", the file VtlDataQuery reads; its folder is\n"
      << "created when missing and an existing file is replaced. With --group the file is\n"
      << "readable by that group too (mode 0640), so that VtlDataQuery may run as one of\n"
      << "its members.\n"
      << "\n"
      << "The password is read from standard input (one line), or asked for without echo\n"
      << "when standard input is a terminal. It is never taken from the command line.\n"
      << "\n"
      << "Options:\n"
      << "  -s, --server HOST      database server name or address\n"
      << "  -p, --port NUMBER      database server port, 1 to 65535 (default 5432)\n"
      << "  -d, --database NAME    database name\n"
      << "  -u, --user NAME        database user name\n"
      << "  -g, --group NAME       the group that may read the file (mode 0640)\n"
      << "  -h, --help             show this text\n"
      << "      --version          show the version\n"
      << "\n"
      << "Example:\n"
      << "  " << kProgram << " -s db.example.org -d vantrel -u reporter < password.txt\n";
}

void Complain(const std::string& reason) {
  std::cout.flush();
  std::cerr << kProgram << ": " << reason << "\n";
}

struct SetupOptions {
  std::string server;
  std::uint32_t port = 5432;
  std::string database;
  std::string user;
  std::string file;
  bool groupGiven = false;
  gid_t group = 0;
};

// The group's number; false with a reason when there is no such group.
bool FindGroup(const char* name, gid_t& group) {
  std::vector<char> buffer(16384);
  struct group entry;
  struct group* found = nullptr;
  int error = getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found);
  if (found == nullptr) {
    Complain(std::string("no group named ") + name +
             (error != 0 ? std::string(": ") + std::strerror(error) : ""));
    return false;
  }
  group = found->gr_gid;
  return true;
}

bool ParsePort(const char* text, std::uint32_t& port) {
  if (text[0] == '\0') return false;
  unsigned long value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || value > 65535) return false;
    value = value * 10 + static_cast<unsigned long>(*c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = static_cast<std::uint32_t>(value);
  return true;
}

// A setting the .reg file can carry on one line and the tool can read back whole.
bool CheckText(const std::string& name, const std::string& value) {
  if (value.empty()) {
    Complain("the " + name + " is missing");
    return false;
  }
  if (value.size() > kLongestText) {
    Complain("the " + name + " is longer than 511 bytes");
    return false;
  }
  if (value.find_first_of("\r\n") != std::string::npos) {
    Complain("the " + name + " holds a line break");
    return false;
  }
  return true;
}

// Returns -1 to go on, or the exit status.
int ParseArguments(int argc, char** argv, SetupOptions& options) {
  optind = 0;
  int letter;
  while ((letter = getopt_long(argc, argv, kOptionString, kLongOptions, nullptr)) != -1) {
    switch (letter) {
      case 's': options.server = optarg; break;
      case 'd': options.database = optarg; break;
      case 'u': options.user = optarg; break;
      case 'p':
        if (!ParsePort(optarg, options.port)) {
          Complain(std::string("the port must be a number from 1 to 65535, not ") + optarg);
          return kExitUsage;
        }
        break;
      case 'g':
        if (!FindGroup(optarg, options.group)) return kExitUsage;
        options.groupGiven = true;
        break;
      case 'h': PrintUsage(); return kExitSuccess;
      case 'V': std::cout << kProgram << " " << VTL_VERSION << "\n"; return kExitSuccess;
      case 'P':
        Complain("the password is not taken from the command line; give it on standard input "
                 "or at the prompt");
        return kExitUsage;
      default:
        Complain("see --help");
        return kExitUsage;
    }
  }
  if (argc - optind > 1) {
    Complain("more than one file given");
    return kExitUsage;
  }
  options.file = optind < argc ? argv[optind] : platform::RegistryFilePath();
  if (options.file.empty()) {
    Complain("the file name is empty");
    return kExitUsage;
  }
  if (!CheckText("server (--server)", options.server) ||
      !CheckText("database name (--database)", options.database) ||
      !CheckText("user name (--user)", options.user)) {
    return kExitUsage;
  }
  return -1;
}

// The terminal settings to give back when the prompt ends, also on an interrupt.
termios savedTerminal;
volatile sig_atomic_t echoIsOff = 0;

void RestoreEchoAndExit(int signalNumber) {
  if (echoIsOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Turns off echo on the terminal for its lifetime.
class EchoOff {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    signal(SIGINT, RestoreEchoAndExit);
    signal(SIGTERM, RestoreEchoAndExit);
    signal(SIGHUP, RestoreEchoAndExit);
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0) echoIsOff = 1;
  }
  ~EchoOff() {
    if (echoIsOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    echoIsOff = 0;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
};

// One line of standard input without its line end; false at the end of input with nothing read.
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

std::string PromptHidden(const char* prompt) {
  std::cerr << prompt << std::flush;
  EchoOff quiet;
  std::string line;
  ReadInputLine(line);
  return line;
}

// Clears a text that held the password before it is freed.
void Scrub(std::string& text) {
  explicit_bzero(text.data(), text.size());
  text.clear();
}

bool ReadPassword(std::string& password) {
  if (isatty(STDIN_FILENO)) {
    password = PromptHidden("Password: ");
    std::string again = PromptHidden("Password again: ");
    bool same = again == password;
    Scrub(again);
    if (!same) {
      Complain("the two passwords differ");
      return false;
    }
  } else if (!ReadInputLine(password)) {
    Complain("no password on standard input");
    return false;
  }
  if (password.empty()) {
    Complain("the password is empty");
    return false;
  }
  if (password.size() > kLongestText) {
    Complain("the password is longer than 511 bytes");
    return false;
  }
  if (password.find('\0') != std::string::npos) {
    Complain("the password holds a zero byte");
    return false;
  }
  return true;
}

// A temporary file beside the target, removed unless it was moved into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) : path_(target + ".XXXXXX") {
    fd_ = mkstemp(path_.data());
    created_ = fd_ >= 0;
  }
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (created_ && !committed_) unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // Writes the bytes to disk, readable by the owner only, or also by group when one is given;
  // false with errno on failure.
  bool Write(const std::string& bytes, const gid_t* group) {
    // The group is set before the group may read, so that no other group ever can.
    if (group != nullptr && fchown(fd_, static_cast<uid_t>(-1), *group) != 0) return false;
    mode_t mode = group != nullptr ? S_IRUSR | S_IWUSR | S_IRGRP : S_IRUSR | S_IWUSR;
    if (fchmod(fd_, mode) != 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t count = write(fd_, bytes.data() + done, bytes.size() - done);
      if (count < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<std::size_t>(count);
    }
    if (fsync(fd_) != 0) return false;
    int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

  // Moves the file to target in one step.
  bool MoveTo(const std::string& target) {
    if (rename(path_.c_str(), target.c_str()) != 0) return false;
    committed_ = true;
    return true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool committed_ = false;
};

bool WriteRegistryFile(const std::string& file, const std::string& contents,
                       const gid_t* group) {
  std::filesystem::path parent = std::filesystem::path(file).parent_path();
  std::string reason;
  if (!parent.empty() && !platform::IsExistingDirectory(parent.string()) &&
      !platform::CreateDirectoryWithParents(parent.string(), &reason)) {
    Complain("cannot create the folder " + parent.string() + ": " + reason);
    return false;
  }
  TemporaryFile temporary(file);
  if (!temporary.IsOpen()) {
    Complain("cannot create a file beside " + file + ": " + std::strerror(errno));
    return false;
  }
  if (!temporary.Write(contents, group) || !temporary.MoveTo(file)) {
    Complain("cannot write " + file + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

int Run(int argc, char** argv) {
  SetupOptions options;
  if (int status = ParseArguments(argc, argv, options); status >= 0) return status;

  std::string password;
  if (!ReadPassword(password)) {
    Scrub(password);
    return kExitFailure;
  }
  DatabaseSettings settings{options.user, password, options.server, options.port,
                            options.database};
  Scrub(password);
  std::string contents;
  bool formatted = FormatSettingsRegFile(settings, contents);
  Scrub(settings.password);
  // The texts were checked for line breaks, the only thing the file cannot hold.
  if (!formatted) Complain("a setting holds a line break");
  bool written = formatted && WriteRegistryFile(options.file, contents,
                                                options.groupGiven ? &options.group : nullptr);
  Scrub(contents);
  if (!written) return kExitFailure;
  std::cout << "Wrote " << platform::SettingsKeyName() << " to " << options.file << "\n";
  return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
