// VtlRegistrySetup: writes the database settings of VtlDataQuery as the registry key that the
// tool reads: on Windows into the registry itself, elsewhere into the .reg file that stands in
// for it, and anywhere into a .reg file that is named on the command line. The password is
// scrambled as the tool expects it and is taken from standard input or a prompt, never from the
// command line.
#include <getopt.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "app/exit_status.h"
#include "common/standard_output.h"
#include "db/db_settings.h"
#include "platform/command_line.h"
#include "platform/console_input.h"
#include "platform/console_output.h"
#include "platform/file_replacement.h"
#include "platform/platform.h"
#include "platform/reg_file.h"
#include "platform/registry.h"
#include "platform/registry_key.h"
#include "platform/replacing_file.h"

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
  // Windows files have no owning group: --group is Linux's.
  bool groups = !platform::HasSystemRegistry();
  std::cout
      << "Usage: " << kProgram << " --server HOST --database NAME --user NAME [--port NUMBER]"
      << (groups ? " [--group NAME]" : "") << " [FILE]\n"
      << "\n"
      << "Writes the database settings of VtlDataQuery as the registry key\n"
      << platform::SettingsKeyName() << "\n";
  if (platform::HasSystemRegistry()) {
    std::cout << "into the registry (which needs an administrator), or, when FILE is given, into\n"
              << "FILE as a registry export (.reg) that the registry editor can import.\n";
  } else {
    std::cout << "into FILE, a registry export (.reg) readable by its owner only. FILE defaults to\n"
              << platform::RegistryFilePath() << ", the file VtlDataQuery reads; its folder is\n"
              << "created when missing and an existing file is replaced. With --group the file is\n"
              << "readable by that group too (mode 0640), so that VtlDataQuery may run as one of\n"
              << "its members.\n";
  }
  std::cout
      << "\n"
      << "The password is read from standard input (one line), or asked for without echo\n"
      << "when standard input is a terminal. It is never taken from the command line.\n"
      << "\n"
      << "Options:\n"
      << "  -s, --server HOST      database server name or address\n"
      << "  -p, --port NUMBER      database server port, 1 to 65535 (default 5432)\n"
      << "  -d, --database NAME    database name\n"
      << "  -u, --user NAME        database user name\n";
  if (groups) std::cout << "  -g, --group NAME       the group that may read the file (mode 0640)\n";
  std::cout
      << "  -h, --help             show this text\n"
      << "      --version          show the version\n"
      << "\n"
      << "Example:\n"
      << "  " << kProgram << " -s db.example.org -d vantrel -u reporter < password.txt\n";
}

void Complain(const std::string& reason) {
  std::cout.flush();
  platform::WriteText(stderr, std::string(kProgram) + ": " + reason + "\n");
}

// -h and --version have done their job only when standard output took all of their text.
int EndOfPrinting(const char* what, const std::function<void()>& print) {
  std::string reason = PrintToStandardOutput(print);
  if (reason.empty()) return kExitSuccess;
  Complain(std::string("cannot write ") + what + " to standard output: " + reason);
  return kExitFailure;
}

struct SetupOptions {
  std::string server;
  std::uint32_t port = 5432;
  std::string database;
  std::string user;
  std::string file;
  bool toRegistry = false;
  bool groupGiven = false;
  long group = 0;
};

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
      case 'g': {
        if (platform::HasSystemRegistry()) {
          Complain("--group (-g) is an option of the Linux version: on Windows the access rights "
                   "of the registry key, or of the .reg file's folder, decide who reads the "
                   "settings");
          return kExitUsage;
        }
        std::string reason;
        if (!platform::FindUserGroup(optarg, options.group, reason)) {
          Complain(std::string("no group named ") + optarg + (reason.empty() ? "" : ": " + reason));
          return kExitUsage;
        }
        options.groupGiven = true;
        break;
      }
      case 'h': return EndOfPrinting("the usage", PrintUsage);
      case 'V':
        return EndOfPrinting("the version",
                             [] { std::cout << kProgram << " " << VTL_VERSION << "\n"; });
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
  // Where the registry is the system's, no FILE means the registry itself.
  options.toRegistry = optind == argc && platform::HasSystemRegistry();
  options.file = optind < argc ? argv[optind] : platform::RegistryFilePath();
  if (!options.toRegistry && options.file.empty()) {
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

std::string PromptHidden(const char* prompt) {
  std::cerr << prompt << std::flush;
  platform::HiddenInput quiet;
  std::string line;
  platform::ReadInputLine(line);
  return line;
}

// Clears a text that held the password before it is freed.
void Scrub(std::string& text) {
  platform::WipeBytes(text.data(), text.size());
  text.clear();
}

bool ReadPassword(std::string& password) {
  if (platform::IsTerminal(stdin)) {
    password = PromptHidden("Password: ");
    std::string again = PromptHidden("Password again: ");
    bool same = again == password;
    Scrub(again);
    if (!same) {
      Complain("the two passwords differ");
      return false;
    }
  } else if (!platform::ReadInputLine(password)) {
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


// Writes contents to file, readable by its owner only, or also by group when one is given.
bool WriteRegistryFile(const std::string& file, const std::string& contents, const long* group) {
  std::filesystem::path parent = platform::FileSystemPath(file).parent_path();
  std::string reason;
  if (!parent.empty() && !platform::IsExistingDirectory(parent.string()) &&
      !platform::CreateDirectoryWithParents(parent.string(), &reason)) {
    Complain("cannot create the folder " + parent.string() + ": " + reason);
    return false;
  }
  // Owner-only from the start; a group is given the file before it holds anything.
  platform::NewFileReaders readers {.ownerOnly = true, .group = std::nullopt};
  if (group != nullptr) readers.group = *group;
  platform::FileFailure failure;
  if (platform::WriteFileWhole(file, contents, readers, failure)) return true;
  std::string why = failure.Reason(std::strerror(EIO));
  Complain(failure.step == platform::FileFailure::Step::kCreate
               ? "cannot create a file beside " + file + ": " + why
               : "cannot write " + file + ": " + why);
  return false;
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
  if (options.toRegistry) {
    std::string reason;
    bool written = WriteSettingsRegistryKey(settings, reason);
    Scrub(settings.password);
    if (!written) {
      Complain("cannot write the registry key " + platform::SettingsKeyName() + ": " + reason);
      return kExitFailure;
    }
    std::cout << "Wrote " << platform::SettingsKeyName() << " to the registry\n";
    return kExitSuccess;
  }
  std::string contents;
  bool formatted = FormatSettingsRegFile(settings, contents);
  Scrub(settings.password);
  // The texts were checked for line breaks, the only thing the file cannot hold.
  if (!formatted) Complain("a setting holds a line break");
  // Where the registry is the system's, the file is for the Registry Editor, which reads an
  // 8-bit file in the ANSI code page ("Écoles" as "Ã‰coles"): it gets the form regedit writes.
  if (formatted && platform::HasSystemRegistry()) {
    std::string text = std::move(contents);
    formatted = platform::RegeditFileBytes(text, contents);
    Scrub(text);
    if (!formatted) Complain("a setting is not valid UTF-8");
  }
  bool written = formatted && WriteRegistryFile(options.file, contents,
                                                options.groupGiven ? &options.group : nullptr);
  Scrub(contents);
  if (!written) return kExitFailure;
  std::cout.flush();
  platform::WriteText(stdout, "Wrote " + platform::SettingsKeyName() + " to " + options.file + "\n");
  return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  platform::OpenMissingStandardStreams();
  platform::Utf8Arguments arguments(argc, argv);
  return Run(arguments.count(), arguments.values());
}
