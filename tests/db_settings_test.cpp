/*
 * Checks how the database settings reach the global DbSettings: from a .reg text file standing in
 * for the registry, from vtlDB.ini, or from libpq's environment, along with the scrambling of the
 * stored password. Most fixtures reset DbSettings, open the diagnostic log in a temporary folder,
 * point the registry reader at a file they write, call a read, and compare the fields, the console
 * copy of the log, warnings or failure texts. Later checks such as UnusableSettingsReason,
 * TakeSettingsWarnings and LibpqVariablesLeftUnused are called after a read and report on what
 * that read stored. LibpqVariables pins the PG* environment for each case and restores it
 * afterwards.
 */
#include "db/db_settings.h"

#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/diagnostic_log.h"
#include "db/settings_checks.h"
#include "platform/debugger_output.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_checks.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Runs DescramblePassword into a buffer one byte longer than the input. It checks that exactly
// source.size() bytes were written and returns them without the guard byte. An empty source still
// gets a one-byte buffer, so the call is made with a count of zero.
Bytes Descrambled(const Bytes& source) {
  // 0xEE is only a marker: if the function wrote a count+1'th byte, the guard would almost surely
  // differ.
  Bytes result(source.size() + 1, 0xEE);  // one guard byte past the end
  DescramblePassword(source.data(), result.data(), static_cast<std::uint32_t>(source.size()));
  EXPECT_EQ(result.back(), 0xEE) << "wrote past the count";
  result.pop_back();
  return result;
}

// Worked out by hand from the step table. Positions 0 and 3 come out as the identity, position
// 1 as a left rotation by two then xor 0x33, position 2 as a right rotation by two then xor 0xC0.
TEST(DescramblePassword, BytesWorkedOutByHand) {
  // Each case is scrambled input and the bytes the step table gives for it. Example for 0x41 at
  // position 1: rotate left by two gives 0x05, and xor 0x33 gives 0x36. Example for 0xCC at
  // position 1: the rotation gives 0x33, and the xor gives 0x00.
  struct Case {
    const char* name;
    Bytes source;
    Bytes expected;
  } cases[] = {
      {"one byte per position, the fifth uses position 0 again",
       {0x41, 0x41, 0x41, 0x41, 0x41},
       {0x41, 0x36, 0x90, 0x41, 0x41}},
      {"zero bytes are transformed too", {0x00, 0x00, 0x00, 0x00}, {0x00, 0x33, 0xC0, 0x00}},
      {"all bits set", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xCC, 0x3F, 0xFF, 0xFF, 0xCC}},
      {"bytes that descramble to zero", {0x12, 0xCC, 0x03, 0x7E}, {0x12, 0x00, 0x00, 0x7E}},
      {"nothing", {}, {}},
  };
  // The name is streamed into the failure message so a failing row can be told apart.
  for (const Case& c : cases) EXPECT_EQ(Descrambled(c.source), c.expected) << c.name;
}

// The byte under test is placed at index position, and every earlier byte stays zero, so each of
// the four positions in the cycle sees all 256 values. Because the fifth byte reuses position 0,
// these four positions cover every index.
TEST(DescramblePassword, ScramblePasswordIsItsInverseForEveryByteAtEveryPosition) {
  for (std::uint32_t position = 0; position < 4; ++position) {
    // The length is position+1 so that the last byte, the one that varies, falls on the position
    // being tested.
    Bytes plain(position + 1, 0);
    Bytes scrambled(plain.size());
    Bytes back(plain.size());
    for (int value = 0; value < 256; ++value) {
      plain[position] = static_cast<unsigned char>(value);
      ScramblePassword(plain.data(), scrambled.data(), position + 1);
      DescramblePassword(scrambled.data(), back.data(), position + 1);
      // ASSERT stops at the first mismatch instead of reporting up to 1024 failures.
      ASSERT_EQ(back[position], value) << "position " << position;
    }
  }
}

// Settings tests start from fresh DbSettings with the diagnostic log open, and look at the
// console copy of what was logged.
class SettingsTest : public ::testing::Test {
 protected:
  // DbSettings is a global, so it is reset here. Otherwise a value left by an earlier test could
  // make a field that a read failed to set look correct.
  void SetUp() override {
    DbSettings = DatabaseSettings{};
    // The log is opened inside the temporary folder, so each test writes its own diagnostic.log
    // and the console copy holds only that test's lines.
    ASSERT_TRUE(OpenLogForTesting(folder / "diagnostic.log"));
  }
  // The registry path goes back to empty and DbSettings to defaults, so that tests without this
  // fixture do not read this test's file or values.
  void TearDown() override {
    CloseLog();
    platform::SetRegistryFilePathForTesting("");
    DbSettings = DatabaseSettings{};
  }

  // TempDir supplies the folder for the log, the .reg file and vtlDB.ini. It is assumed to remove
  // them when the fixture is destroyed.
  TempDir folder;
};

// The header and key line of a regedit export, with CRLF line ends. Cases append value lines below
// it.
const std::string kRegHeader =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Vantrel\\RuzadidazuVurudiriz]\r\n";

class RegistrySettingsTest : public SettingsTest {
 protected:
  // Overwrites the same registry.reg each time, so a loop can call it once per case and each read
  // sees only that case's text.
  void UseRegistry(const std::string& contents) {
    ASSERT_TRUE(WriteFileBytes(folder / "registry.reg", contents));
    platform::SetRegistryFilePathForTesting(folder / "registry.reg");
  }
};

// Builds a REG_BINARY value line. For example, name "X" with bytes {0x00, 0x33} gives
// "X"=hex:00,33 followed by CRLF. An empty vector gives "X"=hex: with no pairs.
std::string HexValue(const std::string& name, const Bytes& bytes) {
  std::string line = "\"" + name + "\"=hex:";
  // Four chars hold the longest piece written, ",xx", plus snprintf's terminating zero.
  char pair[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only the first pair lacks the leading comma, which is the separator regedit expects between
    // bytes.
    std::snprintf(pair, sizeof pair, i == 0 ? "%02x" : ",%02x", bytes[i]);
    line += pair;
  }
  return line + "\r\n";
}

// The password's value line as the registry holds it: scrambled.
std::string PasswordValue(const std::string& password) {
  // ScramblePassword writes exactly size() bytes, so the output needs no room for a terminator.
  Bytes scrambled(password.size());
  ScramblePassword(reinterpret_cast<const unsigned char*>(password.data()), scrambled.data(),
                   static_cast<std::uint32_t>(password.size()));
  return HexValue("BlkkTydY", scrambled);
}

// Every value of the key, all usable; a case's lines after them win.
std::string CompleteValues(const std::string& password) {
  // 0x1538 is 5432. The password line comes last, so a test can append a line that replaces any of
  // these values.
  return "\"DatabaseServer\"=\"db\"\r\n\"Port\"=dword:00001538\r\n"
         "\"DatabaseName\"=\"vtl\"\r\n\"Username\"=\"u\"\r\n" +
         PasswordValue(password);
}

TEST_F(RegistrySettingsTest, AllValuesAreRead) {
  // Semicolons, blanks and quotes would need escaping in a REG_SZ line. In the scrambled hex form
  // they travel as plain bytes.
  std::string password = "S3cr;t \"pw\"";
  UseRegistry(kRegHeader + "\"DatabaseServer\"=\"db.example.org\"\r\n" +
              "\"Port\"=dword:00001539\r\n\"DatabaseName\"=\"vantrel\"\r\n" +
              "\"Username\"=\"reporter\"\r\n" + PasswordValue(password));
  // Starts false so that a read that never ran, or returned false, fails EXPECT_TRUE below.
  bool read = false;
  // CapturedOutput returns what the call sent to the console, which is the console copy of the
  // log.
  EXPECT_EQ(CapturedOutput([&] { read = ReadConfiguation(); }),
            "ReadConfiguation called\nConfiguration read\n");
  EXPECT_TRUE(read);
  EXPECT_EQ(DbSettings.server, "db.example.org");
  // dword 00001539 is 0x1539, which is 5433.
  EXPECT_EQ(DbSettings.port, 5433u);
  EXPECT_EQ(DbSettings.databaseName, "vantrel");
  EXPECT_EQ(DbSettings.userName, "reporter");
  EXPECT_EQ(DbSettings.password, password);
}

TEST_F(RegistrySettingsTest, WrittenSettingsReadBackTheSame) {
  // i % 255 runs from 0 to 254, so the bytes run from 1 to 255 and never include zero. A zero byte
  // would end the descrambled password early, as the reject cases below show.
  std::string longest;  // every non-zero byte, over many hex lines
  for (int i = 0; i < 511; ++i) longest.push_back(static_cast<char>(1 + i % 255));
  struct Case {
    const char* what;
    DatabaseSettings settings;  // userName, password, server, port, databaseName
  } cases[] = {
      {"quotes and backslashes",
       {"DOMAIN\\reporter", "pa\"ss\\w;rd\\", "db\\host \"x\"", 5433, "vtl \"reports\"\\"}},
      {"non-ASCII bytes", {"\xC3\xA9l\xE8ve", "\xFF\x80\xE9\xC3\xA9", "h\xF6st", 65535, "d\xFC"}},
      {"empty password and texts, port 0", {"", "", "", 0, ""}},
      {"lowest port the setup takes", {"u", "p", "h", 1, "d"}},
      {"longest password, highest port", {"u", longest, "h", 0xFFFFFFFF, "d"}},
  };
  for (const Case& c : cases) {
    std::string text;
    // A false return leaves no file to read, so the rest of the case is skipped.
    ASSERT_TRUE(FormatSettingsRegFile(c.settings, text)) << c.what;
    // An empty password is skipped because find("") returns 0 on any text.
    if (!c.settings.password.empty()) {
      // The plain password must not appear in the file, because only its scrambled bytes are
      // written.
      EXPECT_EQ(text.find(c.settings.password), std::string::npos) << c.what;
    }
    UseRegistry(text);
    // Every field is set to a value that no case uses, so each field the read fails to overwrite
    // shows up as a mismatch.
    DbSettings = {"before", "before", "before", 7, "before"};
    ASSERT_TRUE(ReadConfiguation()) << c.what;
    EXPECT_EQ(DbSettings.userName, c.settings.userName) << c.what;
    EXPECT_EQ(DbSettings.password, c.settings.password) << c.what;
    EXPECT_EQ(DbSettings.server, c.settings.server) << c.what;
    EXPECT_EQ(DbSettings.port, c.settings.port) << c.what;
    EXPECT_EQ(DbSettings.databaseName, c.settings.databaseName) << c.what;
  }
}

TEST(FormatSettingsRegFile, RefusesATextWithALineFeed) {
  std::string text;
  // A line feed in a REG_SZ text would break the value's line, so the formatter returns false
  // instead of writing it.
  EXPECT_FALSE(FormatSettingsRegFile({"u", "p", "two\nlines", 5432, "d"}, text));
  // After a refusal the output stays empty, with no partial text.
  EXPECT_EQ(text, "");
}

TEST_F(RegistrySettingsTest, KeyWithoutValuesIsReadAsDefaults) {
  UseRegistry(kRegHeader);
  EXPECT_TRUE(ReadConfiguation());
  // A key with no values still counts as a successful read. The port comes out as 5432, and every
  // text comes out empty.
  EXPECT_EQ(DbSettings.port, 5432u);
  EXPECT_EQ(DbSettings.server, "");
  EXPECT_EQ(DbSettings.databaseName, "");
  EXPECT_EQ(DbSettings.userName, "");
  EXPECT_EQ(DbSettings.password, "");
}

TEST_F(RegistrySettingsTest, KeyUnder6432NodeIsReadWhenThePlainOneIsAbsent) {
  // REGEDIT4 with LF line ends and SOFTWARE in upper case must also parse. The key is found only
  // under Wow6432Node.
  UseRegistry("REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Vantrel\\"
              "RuzadidazuVurudiriz]\n\"DatabaseName\"=\"wow\"\n");
  EXPECT_TRUE(ReadConfiguation());
  EXPECT_EQ(DbSettings.databaseName, "wow");
}

// Each case sets the key to a single value line and checks the port, the password and the database
// name. A port value that is not four bytes leaves port 5432, not the 7 set before. A password or
// database name that cannot be stored keeps "before".
TEST_F(RegistrySettingsTest, ValuesThatTheQueriesReject) {
  std::string longest(511, 'n');
  struct Case {
    const char* name;
    std::string values;
    std::uint32_t port;
    std::string password;
    std::string databaseName;
  } cases[] = {
      {"REG_DWORD port", "\"Port\"=dword:00001539\r\n", 5433, "before", "before"},
      {"REG_SZ \"5432\" is 5 bytes, too large: default", "\"Port\"=\"5432\"\r\n", 5432, "before",
       "before"},
      {"REG_SZ \"5433\" gives the default too", "\"Port\"=\"5433\"\r\n", 5432, "before",
       "before"},
      {"4 bytes of any type are the port", "\"Port\"=hex:39,15,00,00\r\n", 5433, "before",
       "before"},
      {"0-byte password", "\"BlkkTydY\"=hex:\r\n", 5432, "", "before"},
      {"password cut at the byte that descrambles to zero", "\"BlkkTydY\"=hex:61,54,03,64\r\n",
       5432, "ab", "before"},
      {"511 characters and the zero fit", "\"DatabaseName\"=\"" + longest + "\"\r\n", 5432,
       "before", longest},
      {"512 characters and the zero do not", "\"DatabaseName\"=\"" + longest + "n\"\r\n", 5432,
       "before", "before"},
  };
  // The fields are reset to "before" for each case, so that a field the read did not store stays
  // visible.
  for (const Case& c : cases) {
    DbSettings = DatabaseSettings{"before", "before", "before", 7, "before"};
    UseRegistry(kRegHeader + c.values);
    EXPECT_TRUE(ReadConfiguation()) << c.name;
    EXPECT_EQ(DbSettings.port, c.port) << c.name;
    EXPECT_EQ(DbSettings.password, c.password) << c.name;
    EXPECT_EQ(DbSettings.databaseName, c.databaseName) << c.name;
  }
}

// One byte is given for a four-byte port. The test expects only the first byte in memory of the
// old value to be replaced, which on a little-endian host is the low byte: 0x11223344 becomes
// 0x11223355.
TEST_F(RegistrySettingsTest, AShortPortValueWritesOnlyItsOwnBytes) {
  UseRegistry(kRegHeader + "\"Port\"=hex:55\r\n");
  DbSettings.port = 0x11223344;
  EXPECT_TRUE(ReadConfiguation());
  EXPECT_EQ(DbSettings.port, 0x11223355u);
}

TEST_F(RegistrySettingsTest, MissingKeyLeavesTheSettingsAlone) {
  // The file holds only a parent of the key the reader opens, so the key itself is absent.
  UseRegistry("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Vantrel]\n\"DatabaseName\"=\"x\"\n");
  DbSettings = DatabaseSettings{"u", "p", "s", 1, "d"};
  bool read = true;
  std::string failure;
  // The console shows the call line followed by the failure, and the second form of
  // ReadConfiguation stores a reason text in failure.
  EXPECT_EQ(CapturedOutput([&] { read = ReadConfiguation(failure); }),
            "ReadConfiguation called\nFailed to open registry key\n");
  EXPECT_FALSE(read);
  // On failure no field is written, so all five still hold the values set before the call.
  EXPECT_EQ(DbSettings.userName, "u");
  EXPECT_EQ(DbSettings.password, "p");
  EXPECT_EQ(DbSettings.server, "s");
  EXPECT_EQ(DbSettings.port, 1u);
  EXPECT_EQ(DbSettings.databaseName, "d");
  EXPECT_EQ(failure, "the registry file lacks the key");
}

TEST_F(RegistrySettingsTest, AFileThatCannotBeReadIsToldApartFromAMissingOne) {
  // A folder in place of the file cannot be read, whoever runs the test.
  platform::SetRegistryFilePathForTesting(folder.path());
  std::string unreadable, absent;
  EXPECT_FALSE(ReadConfiguation(unreadable));
  // RegistryFileReadError carries the system's text for the last read error. It stays empty when
  // the file simply does not exist.
  EXPECT_EQ(RegistryFileReadError(), "Is a directory");
  EXPECT_EQ(unreadable, "the registry file cannot be read (Is a directory)");

  // The same fixture then points at a file that does not exist, which gives a different failure
  // text.
  platform::SetRegistryFilePathForTesting(folder / "absent.reg");
  EXPECT_FALSE(ReadConfiguation(absent));
  EXPECT_EQ(RegistryFileReadError(), "");
  EXPECT_EQ(absent, "the registry file does not exist");
}

TEST_F(RegistrySettingsTest, APortInAnotherFormThanADwordIsUsedWithAWarning) {
  // This is the warning text when the Port line does not parse as a value, or parses with no data.
  // The default 5432 is then used.
  const std::string unreadable =
      "the registry value Port is not a dword (its line in the registry file cannot be read as "
      "a value, or it has no data); using the default port 5432";
  // Only a four-byte value sets the port, and any other type or size falls back to 5432. A warning
  // is expected unless the value is a real dword or is absent. Examples: hex:39,15,00,00 is
  // 0x1539, which is 5433. Port 0x6880 is 26752.
  struct Case {
    const char* name;
    std::string values;
    std::uint32_t port;
    std::string warning;  // empty: none
  } cases[] = {
      {"dword", "\"Port\"=dword:00006880\r\n", 26752, ""},
      {"missing", "", 5432, ""},
      {"dword written as hex(4)", "\"Port\"=hex(4):80,68,00,00\r\n", 26752, ""},
      {"text", "\"Port\"=\"26752\"\r\n", 5432,
       "the registry value Port is not a dword (it is REG_SZ \"26752\"); using the default port "
       "5432"},
      {"dword line with 0x", "\"Port\"=dword:0x6880\r\n", 5432, unreadable},
      {"number without a type", "\"Port\"=26752\r\n", 5432, unreadable},
      {"empty binary", "\"Port\"=hex:\r\n", 5432,
       "the registry value Port is not a dword (it is REG_BINARY of 0 bytes); using the default "
       "port 5432"},
      {"qword", "\"Port\"=hex(b):80,68,00,00,00,00,00,00\r\n", 5432,
       "the registry value Port is not a dword (it is REG_QWORD of 8 bytes); using the default "
       "port 5432"},
      {"4 bytes of binary", "\"Port\"=hex:39,15,00,00\r\n", 5433,
       "the registry value Port is not a dword (it is REG_BINARY of 4 bytes); using port 5433"},
      {"2 bytes typed as a dword", "\"Port\"=hex(4):39,15\r\n", 5433,
       "the registry value Port is not a dword (it is REG_DWORD of 2 bytes); using port 5433"},
  };
  for (const Case& c : cases) {
    DbSettings = DatabaseSettings{};
    UseRegistry(kRegHeader + c.values);
    EXPECT_TRUE(ReadConfiguation()) << c.name;
    EXPECT_EQ(DbSettings.port, c.port) << c.name;
    std::vector<std::string> expected;
    // An empty warning in a case means no warnings at all are expected.
    if (!c.warning.empty()) expected.push_back(c.warning);
    // TakeSettingsWarnings returns the warnings from the last read and clears them, so a second
    // call returns nothing.
    EXPECT_EQ(TakeSettingsWarnings(), expected) << c.name;
    EXPECT_TRUE(TakeSettingsWarnings().empty()) << c.name << ": taken twice";
  }
}

TEST_F(RegistrySettingsTest, SettingsThatCanNeverConnectAreNamedWithTheirReason) {
  // Starts from values that are all usable, so each case changes a single thing.
  const std::string complete = CompleteValues("Pw-4e1d0-unusable");
  struct Case {
    const char* name;
    // In a .reg file, "name"=- removes the value, so a case can make one value absent.
    std::string values;  // after the complete ones: a later line wins
    std::string reason;
  } cases[] = {
      // Whether the server wants one, and where libpq finds it, only libpq can tell.
      {"no password: libpq's to find", "\"BlkkTydY\"=-\r\n", ""},
      {"a password of blanks", PasswordValue("  "),
       "the value BlkkTydY (the password) is blank"},
      {"complete", "", ""},
      {"port 0", "\"Port\"=dword:0\r\n",
       "the value Port gives port 0, which is not a TCP port (1 to 65535)"},
      {"port -1", "\"Port\"=dword:ffffffff\r\n",
       "the value Port gives port 4294967295 (-1), which is not a TCP port (1 to 65535)"},
      {"port 65536", "\"Port\"=dword:00010000\r\n",
       "the value Port gives port 65536, which is not a TCP port (1 to 65535)"},
      {"port 65535", "\"Port\"=dword:0000ffff\r\n", ""},
      {"no server", "\"DatabaseServer\"=-\r\n", "the value DatabaseServer is missing or empty"},
      {"empty server", "\"DatabaseServer\"=\"\"\r\n",
       "the value DatabaseServer is missing or empty"},
      {"server of blanks", "\"DatabaseServer\"=\" \t \"\r\n",
       "the value DatabaseServer is missing or empty"},
      {"no database name", "\"DatabaseName\"=-\r\n", "the value DatabaseName is missing or empty"},
      {"server of 600 bytes", "\"DatabaseServer\"=\"" + std::string(600, 's') + "\"\r\n",
       "the value DatabaseServer is too long: 601 bytes, where at most 512 fit (511 characters "
       "and the terminating zero)"},
      {"server of 511 bytes", "\"DatabaseServer\"=\"" + std::string(511, 's') + "\"\r\n", ""},
      {"password of 600 bytes", HexValue("BlkkTydY", Bytes(600, 0x41)),
       "the value BlkkTydY (the password) is too long: 600 bytes, where at most 512 fit"},
      {"the first unusable setting is named", "\"DatabaseServer\"=-\r\n\"Port\"=dword:0\r\n",
       "the value DatabaseServer is missing or empty"},
  };
  for (const Case& c : cases) {
    DbSettings = DatabaseSettings{};
    UseRegistry(kRegHeader + complete + c.values);
    EXPECT_TRUE(ReadConfiguation()) << c.name;
    EXPECT_EQ(UnusableSettingsReason(), c.reason) << c.name;
  }
}

// Sets the variables of libpq's environment that name a server or a database as a case wants
// them, unset when not given, and puts back what the process had.
class LibpqVariables {
 public:
  // All six names are saved and unset before the case's values are set. This way a variable the
  // case leaves out is unset even if the process running the test has it.
  explicit LibpqVariables(const std::vector<std::pair<const char*, std::string>>& values) {
    for (const char* name : kNames) {
      const char* old = std::getenv(name);
      // A variable that was unset is stored as nullopt, which is kept apart from a variable that
      // was set but empty.
      saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
      unsetenv(name);
    }
    // setenv with overwrite 1 replaces the values unset above. An empty string leaves the variable
    // set but empty.
    for (const auto& [name, value] : values) setenv(name, value.c_str(), 1);
  }
  // Puts every saved variable back, or unsets it, so the next case or test sees the process's own
  // environment.
  ~LibpqVariables() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  // Copying is blocked so that only one object restores the environment, and it does so only once.
  LibpqVariables(const LibpqVariables&) = delete;
  LibpqVariables& operator=(const LibpqVariables&) = delete;

 private:
  // These are the libpq variables that name a server, a port, a database, a user or a service, and
  // the only ones this class touches.
  static constexpr const char* kNames[] = {"PGHOST",     "PGHOSTADDR", "PGPORT",
                                           "PGDATABASE", "PGUSER",     "PGSERVICE"};
  // Pairs each name with its earlier value.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Per the cases, a variable counts as unused only if it is set to a non-empty value and the key
// supplies what it would give. An empty user frees PGUSER and PGSERVICE. An empty password frees
// PGSERVICE. An empty server and database free PGHOST, PGHOSTADDR, PGDATABASE and PGSERVICE.
TEST_F(RegistrySettingsTest, TheVariablesLeftUnusedAreThoseWhoseSettingsTheKeyGives) {
  const std::string complete = CompleteValues("Pw-unused-vars");
  const std::vector<std::pair<const char*, std::string>> all = {
      {"PGHOST", "standby"}, {"PGHOSTADDR", "10.0.0.9"}, {"PGPORT", "5433"},
      {"PGDATABASE", "other"}, {"PGUSER", "dba"},       {"PGSERVICE", "replica"}};
  struct Case {
    const char* name;
    std::string values;  // after the complete ones: a later line wins
    std::vector<std::pair<const char*, std::string>> environment;
    std::vector<std::string> unused;
  } cases[] = {
      {"every setting given, every variable set", "", all,
       {"PGHOST", "PGHOSTADDR", "PGPORT", "PGDATABASE", "PGUSER", "PGSERVICE"}},
      {"only the variables set, and an empty one is not", "",
       {{"PGHOST", ""}, {"PGPORT", "5433"}, {"PGUSER", "dba"}}, {"PGPORT", "PGUSER"}},
      {"no variable set", "", {}, {}},
      {"an empty user is PGUSER's or the service's", "\"Username\"=-\r\n", all,
       {"PGHOST", "PGHOSTADDR", "PGPORT", "PGDATABASE"}},
      {"an empty password may be the service's", "\"BlkkTydY\"=-\r\n", all,
       {"PGHOST", "PGHOSTADDR", "PGPORT", "PGDATABASE", "PGUSER"}},
      {"an empty server and database are libpq's",
       "\"DatabaseServer\"=-\r\n\"DatabaseName\"=-\r\n", all, {"PGPORT", "PGUSER"}},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so each case's environment is restored at the end of its
    // iteration.
    LibpqVariables variables(c.environment);
    DbSettings = DatabaseSettings{};
    UseRegistry(kRegHeader + complete + c.values);
    ASSERT_TRUE(ReadConfiguation()) << c.name;
    EXPECT_EQ(LibpqVariablesLeftUnused(), c.unused) << c.name;
  }
  // Settings that are libpq's environment leave none of it unused.
  LibpqVariables variables(all);
  std::string failure;
  ASSERT_TRUE(ReadLibpqEnvironment(failure));
  EXPECT_EQ(LibpqVariablesLeftUnused(), std::vector<std::string>{});
}

// The one rule behind the ini file's read, UnusableSettingsReason and the connector's check.
TEST(SettingsChecksTest, EachSettingsFaultWithAndWithoutLibpqsUser) {
  // FaultOf checks a single setting at a time. Port 0 counts as missing, and a port above 65535,
  // including 0xFFFFFFFF, is not a port. An empty user is not a fault when PGUSER or PGSERVICE is
  // set to a non-empty value, but a blank user still is. An empty password is never a fault, and a
  // password made only of blanks is one.
  struct Case {
    const char* name;
    DbSetting setting;
    DatabaseSettings settings;  // user name, password, server, port, database name
    std::vector<std::pair<const char*, std::string>> environment;
    SettingFault fault;
  } cases[] = {
      {"server given", kServerSetting, {"u", "p", "h", 1, "d"}, {}, SettingFault::kNone},
      {"server empty", kServerSetting, {"u", "p", "", 1, "d"}, {}, SettingFault::kMissing},
      {"server blank", kServerSetting, {"u", "p", " \t", 1, "d"}, {}, SettingFault::kBlank},
      {"database empty", kDatabaseNameSetting, {"u", "p", "h", 1, ""}, {},
       SettingFault::kMissing},
      {"database blank", kDatabaseNameSetting, {"u", "p", "h", 1, " "}, {},
       SettingFault::kBlank},
      {"port 0", kPortSetting, {"u", "p", "h", 0, "d"}, {}, SettingFault::kMissing},
      {"port 1", kPortSetting, {"u", "p", "h", 1, "d"}, {}, SettingFault::kNone},
      {"port 65535", kPortSetting, {"u", "p", "h", 65535, "d"}, {}, SettingFault::kNone},
      {"port 65536", kPortSetting, {"u", "p", "h", 65536, "d"}, {}, SettingFault::kNotAPort},
      {"port -1", kPortSetting, {"u", "p", "h", 0xFFFFFFFFu, "d"}, {}, SettingFault::kNotAPort},
      {"user empty", kUserNameSetting, {"", "p", "h", 1, "d"}, {}, SettingFault::kMissing},
      {"user empty, PGUSER set", kUserNameSetting, {"", "p", "h", 1, "d"}, {{"PGUSER", "dba"}},
       SettingFault::kNone},
      {"user empty, PGSERVICE set", kUserNameSetting, {"", "p", "h", 1, "d"},
       {{"PGSERVICE", "replica"}}, SettingFault::kNone},
      {"user empty, PGUSER empty", kUserNameSetting, {"", "p", "h", 1, "d"}, {{"PGUSER", ""}},
       SettingFault::kMissing},
      {"user blank, PGUSER set", kUserNameSetting, {" ", "p", "h", 1, "d"}, {{"PGUSER", "dba"}},
       SettingFault::kBlank},
      {"password empty", kPasswordSetting, {"u", "", "h", 1, "d"}, {}, SettingFault::kNone},
      {"password blank", kPasswordSetting, {"u", "  ", "h", 1, "d"}, {}, SettingFault::kBlank},
      {"password with blanks", kPasswordSetting, {"u", " x ", "h", 1, "d"}, {},
       SettingFault::kNone},
  };
  for (const Case& c : cases) {
    // Every case starts with only its own variables set, which keeps PGUSER and PGSERVICE on the
    // test machine from changing the result.
    LibpqVariables variables(c.environment);
    EXPECT_EQ(FaultOf(c.settings, c.setting), c.fault) << c.name;
  }
}

TEST(SettingsChecksTest, TheConnectorNamesTheFirstMissingOfDatabaseServerAndUser) {
  // No PG* variable is set, so a missing user cannot be covered by the environment.
  LibpqVariables variables({});
  // An empty password and port 0 still give no missing setting, since this check looks only at the
  // texts.
  const DatabaseSettings complete {"u", "", "h", 0, "d"};
  // The order is database name, then server, then user name. For example, with no server and no
  // user, "server" is named. Blank texts count as present. A source of libpq's environment gives
  // none.
  struct Case {
    const char* name;
    DatabaseSettings settings;
    SettingsSource source;
    const char* missing;  // null for none
  } cases[] = {
      {"complete but password and port", complete, SettingsSource::kRegistry, nullptr},
      {"nothing", {}, SettingsSource::kIniFile, "database name"},
      {"no server nor user", {"", "", "", 0, "d"}, SettingsSource::kRegistry, "server"},
      {"no user", {"", "", "h", 0, "d"}, SettingsSource::kRegistry, "user name"},
      {"blank texts are not missing", {" ", "", " ", 0, " "}, SettingsSource::kRegistry,
       nullptr},
      {"libpq's environment is libpq's to check", {}, SettingsSource::kLibpqEnvironment,
       nullptr},
  };
  for (const Case& c : cases) {
    const char* missing = FirstMissingSetting(c.settings, c.source);
    EXPECT_EQ(missing == nullptr ? std::string("<none>") : std::string(missing),
              c.missing == nullptr ? std::string("<none>") : std::string(c.missing))
        << c.name;
  }
}

TEST_F(RegistrySettingsTest, AByteOrderMarkDoesNotHideTheHeader) {
  // The three bytes before the header are the UTF-8 byte order mark. The reader must skip them to
  // find the header.
  UseRegistry("\xEF\xBB\xBF" + kRegHeader + "\"DatabaseName\"=\"vtl\"\r\n");
  EXPECT_TRUE(ReadConfiguation());
  EXPECT_EQ(DbSettings.databaseName, "vtl");
}

// What a process sent to standard error while a debugger was attached to it: the child makes
// the parent its tracer and reads the registry. Empty optional when tracing is not allowed here.
std::optional<std::string> StandardErrorUnderDebugger(const std::string& registryFile) {
  // The child writes standard error into the pipe, and the parent reads the other end once the
  // child has ended.
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return std::nullopt;
  pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDERR_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    // Exit code 3 means this system refused tracing, and the caller turns that into a skip.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
    // The child stops itself until the parent continues it, so the tracer is in place before the
    // registry is read.
    raise(SIGSTOP);
    platform::SetRegistryFilePathForTesting(registryFile);
    // Exit code 0 requires that the read succeeded and that the child saw a debugger. Any other
    // outcome gives 4.
    _exit(ReadConfiguation() && platform::IsDebuggerAttached() ? 0 : 4);
  }
  // The parent closes its write end so that read returns 0 once the child's end is closed.
  close(pipeEnds[1]);
  int status = 0;
  // The loop continues the child after each stop and ends when it exits. A SIGSTOP is dropped so
  // the child runs on. Any other signal is passed on to the child.
  while (waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
    int signal = WSTOPSIG(status) == SIGSTOP ? 0 : WSTOPSIG(status);
    ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }
  std::string err;
  char buffer[256];
  ssize_t count;
  while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0) err.append(buffer, count);
  close(pipeEnds[0]);
  // Only a refusal to trace gives nullopt. Any other failed exit is reported with what the child
  // wrote.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return std::nullopt;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
  return err;
}

TEST_F(RegistrySettingsTest, DatabaseNameGoesToAnAttachedDebuggerOnly) {
  CloseLog();  // only the debugger output is wanted on the streams
  // The key holds a database name and a one-byte password. The traced child must print only the
  // name.
  UseRegistry(kRegHeader + "\"DatabaseName\"=\"vantrel_reports\"\r\n\"BlkkTydY\"=hex:61\r\n");
  std::optional<std::string> traced = StandardErrorUnderDebugger(folder / "registry.reg");
  if (!traced) GTEST_SKIP() << "this machine does not allow tracing";
  // The output is exactly the name, with no line feed and nothing else.
  EXPECT_EQ(*traced, "vantrel_reports");

  // The second half needs this process to be untraced, which is why TracerPid must read 0.
  ASSERT_EQ(platform::TracerPidOf(ReadFileBytes("/proc/self/status")), 0)
      << "run without a debugger";
  testing::internal::CaptureStderr();
  // Without a debugger the same read must leave standard error empty.
  EXPECT_TRUE(ReadConfiguation());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(TracerPid, IsReadFromTheStatusText) {
  // TracerPidOf takes the number on the TracerPid: line. If there is no such line, it gives 0, the
  // same as not traced.
  EXPECT_EQ(platform::TracerPidOf("Name:\tx\nTracerPid:\t0\nUid:\t0\n"), 0);
  EXPECT_EQ(platform::TracerPidOf("Name:\tx\nTracerPid:\t4711\nUid:\t0\n"), 4711);
  EXPECT_EQ(platform::TracerPidOf("Name:\tx\n"), 0);
}

class IniSettingsTest : public SettingsTest {
 protected:
  // failure: why the read failed.
  bool ReadIni(const std::string& contents, std::string* console = nullptr,
               std::string* failure = nullptr) {
    // The file is always named vtlDB.ini, in the temporary folder passed to ReadIniConfiguration.
    EXPECT_TRUE(WriteFileBytes(folder / "vtlDB.ini", contents));
    bool read = false;
    std::string reason;
    // The console text and the failure reason are captured every time. They are copied out only
    // when the caller asks for them.
    std::string logged =
        CapturedOutput([&] { read = ReadIniConfiguration(folder.path(), reason); });
    if (console != nullptr) *console = logged;
    if (failure != nullptr) *failure = reason;
    return read;
  }
};

TEST_F(IniSettingsTest, CompleteFileIsRead) {
  // Blanks around the = are dropped, and one pair of double or single quotes is removed. Inside
  // the quotes, leading and trailing blanks and ; and # are kept.
  EXPECT_TRUE(ReadIni("[DBInfo]\r\nipAddress = db.example.org\r\nuserName=\"reporter\"\r\n"
                      "password=' se;cr#et '\r\nDbname=vantrel\r\nport=5433\r\n"));
  EXPECT_EQ(DbSettings.server, "db.example.org");
  EXPECT_EQ(DbSettings.userName, "reporter");
  EXPECT_EQ(DbSettings.password, " se;cr#et ");
  EXPECT_EQ(DbSettings.databaseName, "vantrel");
  EXPECT_EQ(DbSettings.port, 5433u);
  // A successful read leaves the diagnostic log open.
  EXPECT_TRUE(IsLogOpen());
}

TEST_F(IniSettingsTest, MissingPortKeyReadsAsMinusOne) {
  EXPECT_TRUE(ReadIni("[DBInfo]\nipAddress=h\nuserName=u\npassword=p\nDbname=d\n"));
  // 4294967295 is -1 held in the unsigned 32-bit port.
  EXPECT_EQ(DbSettings.port, 4294967295u);
}

TEST_F(IniSettingsTest, TheFirstMissingFieldEndsTheRead) {
  // The fields are read in the order ipAddress, userName, Dbname, port, and the password is not
  // required. Each field read before the failing one is stored, and the rest keep "keep" and 9.
  // For example, when Dbname is missing, port=1 is never stored, so the port stays 9.
  struct Case {
    const char* name;
    std::string file;
    std::string message;
    std::string detail;
    DatabaseSettings expected;
  } cases[] = {
      {"ipAddress and userName missing", "[DBInfo]\npassword=p\nDbname=d\nport=1\n",
       "The config file format is not correct. It is missing the ipAddress.\n",
       "vtlDB.ini has no ipAddress", {"keep", "keep", "", 9, "keep"}},
      {"userName empty", "[DBInfo]\nipAddress=h\nuserName=\npassword=p\n",
       "The config file is missing the userName field.\n", "vtlDB.ini has no userName, and PGUSER is not set",
       {"", "keep", "h", 9, "keep"}},
      {"Dbname missing", "[DBInfo]\nipAddress=h\nuserName=u\npassword=p\nport=1\n",
       "The config file is missing the dbName field.\n", "vtlDB.ini has no Dbname",
       {"u", "p", "h", 9, ""}},
      {"port 0", "[DBInfo]\nipAddress=h\nuserName=u\npassword=p\nDbname=d\nport=0\n",
       "The config file is missing the port field.\n", "vtlDB.ini has port 0",
       {"u", "p", "h", 0, "d"}},
      {"port without digits",
       "[DBInfo]\nipAddress=h\nuserName=u\npassword=p\nDbname=d\nport=x\n",
       "The config file is missing the port field.\n", "vtlDB.ini has port 0",
       {"u", "p", "h", 0, "d"}},
      {"keys in another section", "[Other]\nipAddress=h\n",
       "The config file format is not correct. It is missing the ipAddress.\n",
       "vtlDB.ini has no ipAddress", {"keep", "keep", "", 9, "keep"}},
  };
  for (const Case& c : cases) {
    DbSettings = DatabaseSettings{"keep", "keep", "keep", 9, "keep"};
    std::string console, failure;
    EXPECT_FALSE(ReadIni(c.file, &console, &failure)) << c.name;
    // Each console message gets a second line feed after the one it ends with.
    EXPECT_EQ(console, c.message + "\n") << c.name;
    EXPECT_EQ(failure, c.detail) << c.name;
    EXPECT_EQ(DbSettings.userName, c.expected.userName) << c.name;
    EXPECT_EQ(DbSettings.password, c.expected.password) << c.name;
    EXPECT_EQ(DbSettings.server, c.expected.server) << c.name;
    EXPECT_EQ(DbSettings.port, c.expected.port) << c.name;
    EXPECT_EQ(DbSettings.databaseName, c.expected.databaseName) << c.name;
    // The log stays open after a failed ini read too.
    EXPECT_TRUE(IsLogOpen()) << c.name;
  }
}

TEST_F(IniSettingsTest, AMissingPasswordIsLeftToLibpq) {
  EXPECT_TRUE(ReadIni("[DBInfo]\nipAddress=h\nuserName=u\nDbname=d\nport=5433\n"));
  EXPECT_TRUE(IsLogOpen());
  EXPECT_EQ(DbSettings.password, "");
  EXPECT_EQ(DbSettings.databaseName, "d");
  EXPECT_EQ(UnusableSettingsReason(), "");
  // A blank password read from the file is accepted, but it makes the settings unusable.
  EXPECT_TRUE(ReadIni("[DBInfo]\nipAddress=h\nuserName=u\npassword=\"  \"\nDbname=d\nport=5433\n"));
  EXPECT_EQ(UnusableSettingsReason(), "the key password is blank");
}

TEST_F(IniSettingsTest, MissingFileAddsToTheRegistryReason) {
  platform::SetRegistryFilePathForTesting(folder / "absent.reg");
  std::string failure;
  std::string console = CapturedOutput([&failure] {
    // Both reads write to the same failure string. The ini read adds its reason after the
    // registry's, separated by "; ".
    EXPECT_FALSE(ReadConfiguation(failure));
    EXPECT_FALSE(ReadIniConfiguration("/nonexistent-folder", failure));
  });
  EXPECT_EQ(console,
            "ReadConfiguation called\nFailed to open registry key\n"
            "Unable to open the config file vtlDB.ini\n\n");
  EXPECT_EQ(failure, "the registry file does not exist; vtlDB.ini does not exist");
}

TEST_F(IniSettingsTest, TextValuesAreCutTo254Characters) {
  std::string longPassword(300, 'p');
  EXPECT_TRUE(ReadIni("[DBInfo]\nipAddress=h\nuserName=u\npassword=" + longPassword +
                      "\nDbname=d\nport=5432\n"));
  // Only the first 254 of the 300 characters are kept.
  EXPECT_EQ(DbSettings.password, std::string(254, 'p'));
}

TEST_F(IniSettingsTest, SettingsThatCanNeverConnectAreNamedWithTheirReason) {
  // The password is 19 characters. Adding 281 characters gives 300, which is over the limit, and
  // adding 235 gives 254, which is exactly the most that is read.
  const std::string password = "Pw-7a3c9-ini-secret";
  struct Case {
    const char* name;
    std::string file;
    std::string reason;
  } cases[] = {
      {"complete", "ipAddress=h\nuserName=u\npassword=" + password + "\nDbname=d\nport=5433\n",
       ""},
      {"no port key", "ipAddress=h\nuserName=u\npassword=" + password + "\nDbname=d\n",
       "the key port is missing or reads as -1, which is not a TCP port (1 to 65535)"},
      {"port -1", "ipAddress=h\nuserName=u\npassword=" + password + "\nDbname=d\nport=-1\n",
       "the key port is missing or reads as -1, which is not a TCP port (1 to 65535)"},
      {"port 70000", "ipAddress=h\nuserName=u\npassword=" + password + "\nDbname=d\nport=70000\n",
       "the key port gives port 70000, which is not a TCP port (1 to 65535)"},
      {"password of 300 characters",
       "ipAddress=h\nuserName=u\npassword=" + password + std::string(281, 'x') +
           "\nDbname=d\nport=1\n",
       "the key password is too long: more than 254 characters, the most that is read"},
      {"password of 254 characters fits",
       "ipAddress=h\nuserName=u\npassword=" + password + std::string(235, 'x') +
           "\nDbname=d\nport=1\n",
       ""},
      {"server of 255 characters", "ipAddress=" + std::string(255, 'h') +
                                       "\nuserName=u\npassword=p\nDbname=d\nport=1\n",
       "the key ipAddress is too long: more than 254 characters, the most that is read"},
  };
  for (const Case& c : cases) {
    DbSettings = DatabaseSettings{};
    // Each file starts with the section line, so the keys are found.
    EXPECT_TRUE(ReadIni("[DBInfo]\n" + c.file)) << c.name;
    EXPECT_EQ(UnusableSettingsReason(), c.reason) << c.name;
  }
}

TEST_F(IniSettingsTest, AByteOrderMarkDoesNotHideTheFirstLine) {
  EXPECT_TRUE(ReadIni("\xEF\xBB\xBF[DBInfo]\r\nipAddress=h\r\nuserName=u\r\npassword=p\r\n"
                      "Dbname=d\r\nport=5433\r\n"));
  EXPECT_EQ(DbSettings.server, "h");
  EXPECT_EQ(DbSettings.port, 5433u);
}

TEST(ReadIniValue, ReadsSectionDBInfoOnly) {
  TempDir folder;
  // Only the [DBInfo] section is read, and section and key names match in any case. The Dbname in
  // [Other] is ignored.
  ASSERT_TRUE(WriteFileBytes(folder / "vtlDB.ini", "[Other]\nDbname=x\n[dbinfo]\nDBNAME=y\n"));
  EXPECT_EQ(ReadIniValue((folder / "vtlDB.ini").c_str(), "Dbname"), "y");
  // A key that is absent gives an empty string, and so does a file that does not exist.
  EXPECT_EQ(ReadIniValue((folder / "vtlDB.ini").c_str(), "port"), "");
  EXPECT_EQ(ReadIniValue((folder / "absent.ini").c_str(), "Dbname"), "");
}

}  // namespace
