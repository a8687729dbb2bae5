// VtlRegistrySetup writes the registry file, and the settings come back from it; the tool
// without any settings stops at once.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "db/db_settings.h"
#include "platform/registry.h"
#include "test_config.h"
#include "tests/support/registry_file_aside.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"
#include "tests/support/tool_run.h"
#include "tests/support/tool_with_database.h"

namespace {

// Returns the permission bits of path, including the set-id and sticky bits, so a file at
// -rw------- gives 0600; a file that cannot be stat'ed gives 0, which no expected mode equals.
unsigned FileMode(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Each test gets a fresh folder, and ReadBack reads settings through process-wide state, which
// TearDown then resets.
class RegistrySetupTest : public ::testing::Test {
 protected:
  // The registry path override and DbSettings are shared by the whole test process; clearing both
  // keeps one test's file and settings from being read by the next.
  void TearDown() override {
    platform::SetRegistryFilePathForTesting("");
    DbSettings = DatabaseSettings{};
  }

  // Reads the settings back from file as the tool would.
  bool ReadBack(const std::string& file) {
    // DbSettings is cleared before reading, so a field left over from an earlier case cannot pass
    // a comparison that the file itself would fail.
    platform::SetRegistryFilePathForTesting(file);
    DbSettings = DatabaseSettings{};
    return ReadConfiguation();
  }

  TempDir folder;
};

TEST_F(RegistrySetupTest, WrittenFileReadsBackToTheSameSettings) {
  std::string longPassword;
  // Builds 511 printable characters that cycle through the 94 from '!' to '~': i = 0 gives '!', i
  // = 93 gives '~', and i = 94 wraps back to '!'. 511 is the longest password the tool takes; 512
  // is refused in RefusesWhatItCannotWriteSafely.
  for (int i = 0; i < 511; ++i) longPassword.push_back(static_cast<char>('!' + i % 94));
  struct Case {
    const char* name;
    std::string password;
    std::string server;
    std::string database;
    std::string user;
    std::string port;
  } cases[] = {
      {"quotes, backslashes and ';' everywhere", "pa\"ss;w\\rd #\xC3\xA9 ", "db\\host",
       "vtl \"reports\"", "DOMAIN\\reporter", "5433"},
      {"the longest password, over many hex lines", longPassword, "10.0.0.7", "v", "u", "65535"},
  };
  // Both cases write the same path, so the second case also replaces the file the first case left.
  for (const Case& c : cases) {
    std::string file = folder / "etc/vantrel/registry.reg";  // its folder does not exist yet
    // The arguments are the program, its arguments, no extra environment, and standard input; the
    // password comes only on standard input, ended by a line feed.
    ToolRun run = RunProgram(VTL_REGISTRY_SETUP_PATH,
                             {"--server", c.server, "-p", c.port, "--database", c.database, "-u",
                              c.user, file},
                             {}, c.password + "\n");
    ASSERT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.name;
    // The password must not be echoed on standard output, though the path of the written file is
    // printed.
    EXPECT_EQ(run.out.find(c.password), std::string::npos) << c.name;
    EXPECT_NE(run.out.find(file), std::string::npos) << c.name;
    EXPECT_EQ(FileMode(file), 0600u) << c.name;
    // The password never appears verbatim in the file's bytes, yet reading the file back still
    // yields it unchanged.
    EXPECT_EQ(ReadFileBytes(file).find(c.password), std::string::npos) << c.name;

    ASSERT_TRUE(ReadBack(file)) << c.name;
    EXPECT_EQ(DbSettings.password, c.password) << c.name;
    EXPECT_EQ(DbSettings.server, c.server) << c.name;
    EXPECT_EQ(DbSettings.databaseName, c.database) << c.name;
    EXPECT_EQ(DbSettings.userName, c.user) << c.name;
    // The port is compared as text, so "65535" also shows that the top of the range is kept.
    EXPECT_EQ(std::to_string(DbSettings.port), c.port) << c.name;
  }
}

// An existing file with mode 0644 is replaced by one with mode 0600. Only the first line of input
// is taken, up to its "\r\n", and leaving out -p gives port 5432.
TEST_F(RegistrySetupTest, ReplacesAnOpenFileWithAnOwnerOnlyOneAndTakesACrLfLine) {
  std::string file = folder / "registry.reg";
  ASSERT_TRUE(WriteFileBytes(file, "old"));
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  ToolRun run = RunProgram(VTL_REGISTRY_SETUP_PATH, {"-s", "h", "-d", "d", "-u", "u", file}, {},
                           "secret\r\nignored\n");
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(FileMode(file), 0600u);
  ASSERT_TRUE(ReadBack(file));
  EXPECT_EQ(DbSettings.password, "secret");
  EXPECT_EQ(DbSettings.port, 5432u);
  // The folder's first entry must be the registry file itself, not a temporary name.
  EXPECT_EQ(std::filesystem::directory_iterator(folder.path())->path().string(), file)
      << "a temporary file was left behind";
}

// A password file saved by Notepad as "UTF-8 with BOM" starts with the byte-order mark EF BB BF,
// which is no part of the password (it was stored with the password, which then never matched).
TEST_F(RegistrySetupTest, AByteOrderMarkBeforeThePasswordIsNotStored) {
  const std::string mark = "\xEF\xBB\xBF";
  const struct {
    const char* name;
    std::string input;
    std::string password;  // empty: refused as empty
  } cases[] = {
      {"Notepad's line end", mark + "secret\r\n", "secret"},
      {"a line feed", mark + "secret\n", "secret"},
      {"no line end", mark + "secret", "secret"},
      {"letters beyond ASCII", mark + "\xC3\xA9t\xC3\xA9\r\n", "\xC3\xA9t\xC3\xA9"},
      {"a mark inside the password is the password's", "pa" + mark + "ss\n", "pa" + mark + "ss"},
      {"the mark alone", mark + "\r\n", ""},
  };
  // The file is removed before each case, so the refused case can check that no file was made,
  // whatever earlier cases wrote.
  for (const auto& c : cases) {
    std::string file = folder / "registry.reg";
    std::filesystem::remove(file);
    ToolRun run = RunProgram(VTL_REGISTRY_SETUP_PATH, {"-s", "h", "-d", "d", "-u", "u", file}, {},
                             c.input);
    // A password that is empty once the mark and line end are dropped ends the run with status 1
    // and writes nothing.
    if (c.password.empty()) {
      EXPECT_EQ(run.exitStatus, 1) << c.name;
      EXPECT_EQ(run.err, "VtlRegistrySetup: the password is empty\n") << c.name;
      EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
      continue;
    }
    ASSERT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
    ASSERT_TRUE(ReadBack(file)) << c.name;
    EXPECT_EQ(DbSettings.password, c.password) << c.name;
  }
}

// A file that cannot be replaced keeps what it held and its mode, and nothing is left beside it.
TEST_F(RegistrySetupTest, AFailedReplacementKeepsTheEarlierFile) {
  // Two ways the write fails: every write is refused, or the target path is a folder. In each, the
  // earlier file and its 0644 mode must survive.
  std::string file = folder / "registry.reg";
  std::string taken = folder / "a folder.reg";
  ASSERT_TRUE(WriteFileBytes(file, "earlier"));
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  std::filesystem::create_directory(taken);
  // The program under a file size limit of 0 (and SIGXFSZ ignored): every write fails.
  const std::string underLimit = "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\"";
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"no room", "/bin/sh",
       {"-c", underLimit, VTL_REGISTRY_SETUP_PATH, "-s", "h", "-d", "d", "-u", "u", file},
       "VtlRegistrySetup: cannot write " + file + ": File too large\n"},
      {"a folder of that name", VTL_REGISTRY_SETUP_PATH,
       {"-s", "h", "-d", "d", "-u", "u", taken},
       "VtlRegistrySetup: cannot write " + taken + ": Is a directory\n"},
  };
  // After each failure: status 1, the system's reason on standard error, nothing on standard
  // output, the earlier file unchanged, and only the two original entries in the folder.
  for (const Case& c : cases) {
    ToolRun run = RunProgram(c.program, c.args, {}, "pw\n");
    EXPECT_EQ(run.exitStatus, 1) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(ReadFileBytes(file), "earlier") << c.name;
    EXPECT_EQ(FileMode(file), 0644u) << c.name;
    EXPECT_TRUE(std::filesystem::is_directory(taken)) << c.name;
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      entries.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string> {"a folder.reg", "registry.reg"})) << c.name;
  }
}

// The new file's name is short whatever the file's: a file of the longest name is written.
TEST_F(RegistrySetupTest, AFileOfTheLongestNameIsWritten) {
  // 251 'r' characters plus ".reg" make a 255-character name, the usual limit for one name
  // component. A temporary name longer than the file's own would therefore be refused.
  std::string file = folder / (std::string(251, 'r') + ".reg");
  ASSERT_TRUE(WriteFileBytes(file, "earlier"));
  ToolRun run = RunProgram(VTL_REGISTRY_SETUP_PATH, {"-s", "h", "-d", "d", "-u", "u", file}, {},
                           "secret\n");
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(FileMode(file), 0600u);
  ASSERT_TRUE(ReadBack(file));
  EXPECT_EQ(DbSettings.password, "secret");
  // Exactly one entry remains: the replaced file, with no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// Argument errors end with status 2, and problems with the password read from input end with
// status 1. In every case no file is created and "pw" never reaches standard error.
TEST_F(RegistrySetupTest, RefusesWhatItCannotWriteSafely) {
  std::string file = folder / "registry.reg";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int exitStatus;
    std::string errContains;
  } cases[] = {
      {"password on the command line", {"-s", "h", "-d", "d", "-u", "u", "--password=pw", file},
       "", 2, "not taken from the command line"},
      {"no server", {"-d", "d", "-u", "u", file}, "pw\n", 2, "server"},
      {"bad port", {"-s", "h", "-p", "70000", "-d", "d", "-u", "u", file}, "pw\n", 2, "port"},
      {"no password", {"-s", "h", "-d", "d", "-u", "u", file}, "", 1, "no password"},
      {"empty password", {"-s", "h", "-d", "d", "-u", "u", file}, "\n", 1, "empty"},
      {"password too long", {"-s", "h", "-d", "d", "-u", "u", file}, std::string(512, 'p'), 1,
       "511"},
  };
  for (const Case& c : cases) {
    ToolRun run = RunProgram(VTL_REGISTRY_SETUP_PATH, c.args, {}, c.input);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.name;
    EXPECT_NE(run.err.find(c.errContains), std::string::npos) << c.name << ": " << run.err;
    // This also covers the case where the password is passed as --password=pw.
    EXPECT_EQ(run.err.find("pw"), std::string::npos) << c.name;
    EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
  }
}

// The usage text names the built-in registry path.
TEST_F(RegistrySetupTest, HelpShowsTheUsage) {
  ToolRun run = RunProgram(VTL_REGISTRY_SETUP_PATH, {"--help"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.out.find("Usage: VtlRegistrySetup"), std::string::npos);
  EXPECT_NE(run.out.find(VTL_TEST_REGISTRY_FILE), std::string::npos);
}

// Setup gets no file argument, so it writes at RegistryFileSetAside::kPath, whose mode is checked
// next.
TEST_F(RegistrySetupTest, TheToolConnectsWithTheFileAtItsBuiltInPath) {
  TestServer server;
  ASSERT_TRUE(LoadTestServer(server));
  ScratchDatabase database(server);
  RegistryFileSetAside aside;
  ToolRun setup = RunProgram(VTL_REGISTRY_SETUP_PATH,
                             {"-s", server.host, "-p", std::to_string(server.port), "-d",
                              database.name(), "-u", server.user},
                             {}, server.password + "\n");
  ASSERT_EQ(setup.exitStatus, 0) << setup.err;
  EXPECT_EQ(FileMode(RegistryFileSetAside::kPath), 0600u);

  // No vtlDB.ini beside the tool: the settings can only have come from the registry file.
  std::string tool = InstallToolInto(folder.path());
  // TZ is fixed to UTC so the date range means the same on every machine.
  ToolRun run = RunProgram(tool, {"-b", "2019-12-15", "-e", "2019-12-19"}, {{"TZ", "UTC"}});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  // "Failed" is the word printed when the settings cannot be read, so its absence means the
  // registry file's settings were used.
  EXPECT_EQ(run.out.find("Failed"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find(server.password), std::string::npos);
}


// With the registry file set aside and no vtlDB.ini, the tool stops with status 1 before it makes
// the Report folder. Its standard output is exactly the failure text, with no line feed.
TEST(ToolSettings, NoRegistryKeyAndNoIniFileEndTheRunWithStatus1) {
  RegistryFileSetAside aside;
  TempDir folder;
  std::string tool = InstallToolInto(folder.path());
  ToolRun run = RunProgram(tool, {"-b", "2019-12-15", "-e", "2019-12-19"}, {{"TZ", "UTC"}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "Failed to read database configuration");
  EXPECT_NE(run.err.find("vtlDB.ini does not exist"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "Report"));
}

// A registry file that only its owner may read, as "sudo VtlRegistrySetup" leaves it, seen by
// another user: the run falls back to vtlDB.ini, and says so first.
using UnreadableRegistryTest = ToolWithDatabase;

// The registry file names not_the_ini_database, so six report files can come only from the
// settings in vtlDB.ini, after the exact warning about the registry file.
TEST_F(UnreadableRegistryTest, IsReportedBeforeTheIniFileIsUsed) {
  RegistryFileSetAside aside;
  ToolRun setup = RunProgram(VTL_REGISTRY_SETUP_PATH,
                             {"-s", server.host, "-p", std::to_string(server.port), "-d",
                              "not_the_ini_database", "-u", server.user},
                             {}, server.password + "\n");
  ASSERT_EQ(setup.exitStatus, 0) << setup.err;
  std::vector<std::string> command;
  // Root is not held back by mode bits, so the tool runs as nobody through runuser. The folder,
  // the ini file and the report folder are opened to that user.
  if (geteuid() == 0) {
    // Permissions do not hold root back: the tool runs as nobody.
    std::string runuser = RunuserPath();
    if (runuser.empty()) GTEST_SKIP() << "root without runuser";
    command = {runuser, "-u", "nobody", "--"};
    chmod(folder.path().c_str(), 0755);
    chmod((folder / "vtlDB.ini").c_str(), 0644);
    std::filesystem::create_directory(reportFolder());
    chmod(reportFolder().c_str(), 0777);
  } else {
    // As an ordinary user, mode 0 is enough to make reading fail with "Permission denied".
    ASSERT_EQ(chmod(RegistryFileSetAside::kPath, 0), 0);
  }
  Insert({{"ann", "PC1", "North", "Chat", "2019-12-16 09:00:00"}});
  // The command is built as one list, optionally prefixed by runuser, then split into the program
  // and its arguments.
  command.insert(command.end(), {tool, "-b", "2019-12-15", "-e", "2019-12-19"});
  std::string program = command.front();
  command.erase(command.begin());
  ToolRun run = RunProgram(program, command, {{"TZ", "UTC"}});

  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, std::string("VtlDataQuery: warning: cannot read the registry file ") +
                         RegistryFileSetAside::kPath + ": Permission denied; trying " +
                         folder.path() + "/vtlDB.ini\n");
  EXPECT_EQ(ReportFiles().size(), 6u) << run.out;  // the five reports and the summary page
}

// "sudo VtlRegistrySetup ... --group G" and the tool run by a member of G, who reads the file.
using GroupReadableRegistryTest = ToolWithDatabase;

TEST_F(GroupReadableRegistryTest, AMemberOfTheGroupReadsTheSettings) {
  RegistryFileSetAside aside;
  bool root = geteuid() == 0;
  std::string runuser = RunuserPath();
  if (root && runuser.empty()) GTEST_SKIP() << "root without runuser";
  // As root the tool runs as nobody, whose group is nogroup; otherwise as this user.
  group* member = root ? getgrnam("nogroup") : getgrgid(getegid());
  ASSERT_NE(member, nullptr);
  std::string groupName = member->gr_name;
  gid_t gid = member->gr_gid;

  // An unknown group is an argument error, status 2, and no registry file is written at the
  // built-in path.
  ToolRun unknown = RunProgram(VTL_REGISTRY_SETUP_PATH,
                               {"-s", "h", "-d", "d", "-u", "u", "-g", "no-such-group-vtl"}, {},
                               "pw\n");
  EXPECT_EQ(unknown.exitStatus, 2);
  EXPECT_NE(unknown.err.find("no group named no-such-group-vtl"), std::string::npos) << unknown.err;
  EXPECT_FALSE(std::filesystem::exists(RegistryFileSetAside::kPath));

  ToolRun setup = RunProgram(VTL_REGISTRY_SETUP_PATH,
                             {"-s", server.host, "-p", std::to_string(server.port), "-d",
                              database->name(), "-u", server.user, "--group", groupName},
                             {}, server.password + "\n");
  ASSERT_EQ(setup.exitStatus, 0) << setup.err;
  struct stat info {};
  ASSERT_EQ(stat(RegistryFileSetAside::kPath, &info), 0);
  // With a group, the file is readable by that group (0640) and owned by its id.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_gid, gid);

  // No ini file to fall back on: the settings can only come from the registry file.
  std::filesystem::remove(folder / "vtlDB.ini");
  Insert({{"ann", "PC1", "North", "Chat", "2019-12-16 09:00:00"}});
  std::vector<std::string> command;
  if (root) {
    command = {runuser, "-u", "nobody", "--"};
    chmod(folder.path().c_str(), 0755);
    // The registry file's folder, made by the companion, must let the group through.
    std::filesystem::create_directory(reportFolder());
    chmod(reportFolder().c_str(), 0777);
  }
  command.insert(command.end(), {tool, "-b", "2019-12-15", "-e", "2019-12-19"});
  std::string program = command.front();
  command.erase(command.begin());
  ToolRun run = RunProgram(program, command, {{"TZ", "UTC"}});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // No warning at all: the group member read the registry file directly.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReportFiles().size(), 6u) << run.out;
}

// Settings that can never connect end the run at once, as settings that are missing do, with
// the setting and the reason on standard error.
TEST(ToolSettings, SettingsThatCanNeverConnectEndTheRunBeforeAnyAttempt) {
  // A password distinct enough that its absence from standard error can be checked in every case.
  const std::string password = "Pw-2b7f1-never-shown";
  const std::string bom = "\xEF\xBB\xBF";
  // Registry text in REGEDIT4 form with "\r\n" line ends. The cases append value lines after the
  // shared key and values.
  const std::string regKey =
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Vantrel\\RuzadidazuVurudiriz]\r\n";
  const std::string regValues =
      "\"DatabaseServer\"=\"127.0.0.1\"\r\n\"DatabaseName\"=\"vtl\"\r\n\"Username\"=\"u\"\r\n"
      "\"BlkkTydY\"=hex:70\r\n";
  const std::string iniValues = "[DBInfo]\r\nipAddress=127.0.0.1\r\nuserName=u\r\nDbname=vtl\r\n";
  const std::string inRegistry = std::string("VtlDataQuery: the database settings in the ") +
                                 "registry file " + RegistryFileSetAside::kPath +
                                 " cannot be used: ";
  // Each case gives either the registry file or vtlDB.ini, never both, and the exact standard
  // error it must produce.
  struct Case {
    const char* name;
    std::string registry;  // empty: no registry file
    std::string ini;       // empty: no vtlDB.ini
    std::string err;       // what standard error holds; <ini> stands for the ini file's path
  } cases[] = {
      {"registry port 0", regKey + regValues + "\"Port\"=dword:00000000\r\n", "",
       inRegistry + "the value Port gives port 0, which is not a TCP port (1 to 65535)\n"},
      {"registry port -1", regKey + regValues + "\"Port\"=dword:ffffffff\r\n", "",
       inRegistry +
           "the value Port gives port 4294967295 (-1), which is not a TCP port (1 to 65535)\n"},
      {"registry port 65536", regKey + regValues + "\"Port\"=dword:00010000\r\n", "",
       inRegistry + "the value Port gives port 65536, which is not a TCP port (1 to 65535)\n"},
      {"registry port as text and no server",
       regKey + regValues + "\"Port\"=\"26752\"\r\n\"DatabaseServer\"=-\r\n", "",
       "VtlDataQuery: warning: the registry value Port is not a dword (it is REG_SZ \"26752\"); "
       "using the default port 5432\n" +
           inRegistry + "the value DatabaseServer is missing or empty\n"},
      {"registry dword line with 0x, and a byte-order mark",
       bom + regKey + regValues + "\"Port\"=dword:0x6880\r\n\"DatabaseServer\"=\"\"\r\n", "",
       "VtlDataQuery: warning: the registry value Port is not a dword (its line in the registry "
       "file cannot be read as a value, or it has no data); using the default port 5432\n" +
           inRegistry + "the value DatabaseServer is missing or empty\n"},
      {"registry server of 600 bytes",
       regKey + regValues + "\"DatabaseServer\"=\"" + std::string(600, 'h') + "\"\r\n", "",
       inRegistry + "the value DatabaseServer is too long: 601 bytes, where at most 512 fit "
                    "(511 characters and the terminating zero)\n"},
      {"ini without port", "", iniValues + "password=" + password + "\r\n",
       "VtlDataQuery: the database settings in <ini> cannot be used: the key port is missing "
       "or reads as -1, which is not a TCP port (1 to 65535)\n"},
      {"ini port 70000 after a byte-order mark", "",
       bom + iniValues + "password=" + password + "\r\nport=70000\r\n",
       "VtlDataQuery: the database settings in <ini> cannot be used: the key port gives port "
       "70000, which is not a TCP port (1 to 65535)\n"},
      {"ini password of 300 characters", "",
       iniValues + "password=" + password + std::string(300 - password.size(), 'x') +
           "\r\nport=5432\r\n",
       "VtlDataQuery: the database settings in <ini> cannot be used: the key password is too "
       "long: more than 254 characters, the most that is read\n"},
  };
  // The registry file's folder is made once; each case then writes or removes only the files.
  RegistryFileSetAside aside;
  TempDir folder;
  std::string tool = InstallToolInto(folder.path());
  std::filesystem::create_directories(
      std::filesystem::path(RegistryFileSetAside::kPath).parent_path());
  for (const Case& c : cases) {
    // Both files are removed before each case, so a case with an empty string runs with that file
    // absent.
    std::filesystem::remove(RegistryFileSetAside::kPath);
    std::filesystem::remove(folder / "vtlDB.ini");
    if (!c.registry.empty()) {
      ASSERT_TRUE(WriteFileBytes(RegistryFileSetAside::kPath, c.registry));
    }
    if (!c.ini.empty()) {
      ASSERT_TRUE(WriteFileBytes(folder / "vtlDB.ini", c.ini));
    }
    // "<ini>" is five characters long and is replaced by the real path of vtlDB.ini, which is
    // known only at run time.
    std::string err = c.err;
    if (auto at = err.find("<ini>"); at != std::string::npos) {
      err.replace(at, 5, folder / "vtlDB.ini");
    }

    ToolRun run = RunProgram(tool, {"-b", "2019-12-15", "-e", "2019-12-19"}, {{"TZ", "UTC"}});

    // Every unusable setting ends the run like a missing one: status 1, the failure text, the
    // password never shown, and no Report folder.
    EXPECT_EQ(run.exitStatus, 1) << c.name;
    EXPECT_EQ(run.out, "Failed to read database configuration") << c.name;
    EXPECT_EQ(run.err, err) << c.name;
    EXPECT_EQ(run.err.find(password), std::string::npos) << c.name;
    EXPECT_FALSE(std::filesystem::exists(folder / "Report")) << c.name;
  }
}

}  // namespace
