/*
 * Loads the database connection settings into the global DbSettings from one of three sources: a
 * registry key, the file vtlDB.ini in a given folder, or the libpq environment variables. Each
 * read first resets a shared ReadNotes that records the source, warnings, a registry open error
 * and the sizes of values too long for their buffers. LastSettingsSource, TakeSettingsWarnings,
 * RegistryFileReadError and UnusableSettingsReason all answer from those notes, so they describe
 * the latest read. The registry password is stored scrambled byte by byte. ScramblePassword undoes
 * DescramblePassword step for step, which lets the settings be written back as a key or as a .reg
 * file.
 */
#include "db/db_settings.h"

#include <string.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "common/diagnostic_log.h"
#include "common/failure_reason.h"
#include "db/settings_checks.h"
#include "platform/debugger_output.h"
#include "platform/platform.h"
#include "platform/profile_file.h"
#include "platform/reg_file.h"
#include "platform/registry.h"
#include "platform/registry_key.h"

// The settings every reader fills and the connector uses; a failed read can leave fields from an
// earlier source in place.
DatabaseSettings DbSettings;

namespace {

constexpr const char* kIniFileName = "vtlDB.ini";
constexpr const char* kIniSection = "DBInfo";
// Both buffer sizes count the terminating zero, so a registry text keeps at most 511 characters
// and an ini value at most 254.
constexpr std::uint32_t kTextBufferSize = 512;
constexpr std::uint32_t kIniBufferSize = 255;
constexpr std::uint32_t kDefaultPort = 5432;

// Lets OpenKey close the registry key on every return path of ReadConfiguation.
struct KeyCloser {
  void operator()(platform::RegistryKeyHandle* key) const { platform::RegCloseKey(key); }
};
using OpenKey = std::unique_ptr<platform::RegistryKeyHandle, KeyCloser>;

// The names of the settings in the registry key and in the ini file.
constexpr const char* kRegistryNames[kDbSettingCount] = {
    platform::kDatabaseServerValue, platform::kPortValue, platform::kDatabaseNameValue,
    platform::kUserNameValue, "BlkkTydY (the password)"};
// Indexed by DbSetting, in the same order as kRegistryNames, so UnusableSettingsReason can name a
// setting in either source.
constexpr const char* kIniNames[kDbSettingCount] = {"ipAddress", "port", "Dbname", "userName",
                                                    "password"};

// What the last read noticed, for the caller to report.
struct ReadNotes {
  // The readers that fill these fields also reset them, so a field never carries notes over from
  // an earlier read.
  SettingsSource source = SettingsSource::kRegistry;
  bool fromRegistry = true;
  std::vector<std::string> warnings;
  // Set only when opening the key was refused for lack of access; RegistryFileReadError returns
  // it.
  std::string registryReadError;
  // For each setting whose value was too long for its buffer: the registry value's size, or 1
  // for an ini value (whose size the profile calls do not tell); 0 when it fit.
  std::array<std::uint32_t, kDbSettingCount> tooLong{};
};

// A function-local static, so the notes exist before first use without a global constructor order
// to respect.
ReadNotes& Notes() {
  static ReadNotes notes;
  return notes;
}

// Reads a text value into field; a missing value, or one larger than 512 bytes, leaves the
// field as it was. The size of a value that is too large is noted.
void ReadTextValue(platform::HKEY key, const char* valueName, DbSetting setting,
                   std::string& field) {
  char buffer[kTextBufferSize] = {};
  std::uint32_t size = sizeof buffer;
  platform::LSTATUS status = platform::RegQueryValueExA(
      key, valueName, nullptr, nullptr, reinterpret_cast<unsigned char*>(buffer), &size);
  // ERROR_MORE_DATA puts the needed size into size, and that size is kept for the report; the
  // field itself stays unchanged.
  if (status == platform::ERROR_MORE_DATA) Notes().tooLong[setting] = size;
  if (status != platform::ERROR_SUCCESS) return;
  // Up to the first zero byte; a value that brings none ends with its data.
  field.assign(buffer, strnlen(buffer, size));
}

// Reads the scrambled bytes into a fixed buffer, descrambles them and then wipes both buffers so
// that neither form of the password stays on the stack.
void ReadPasswordValue(platform::HKEY key, std::string& field) {
  unsigned char scrambled[kTextBufferSize] = {};
  unsigned char plain[kTextBufferSize] = {};
  std::uint32_t size = sizeof scrambled;
  platform::LSTATUS status =
      platform::RegQueryValueExA(key, platform::kScrambledPasswordValue, nullptr, nullptr, scrambled, &size);
  if (status == platform::ERROR_MORE_DATA) Notes().tooLong[kPasswordSetting] = size;
  if (status != platform::ERROR_SUCCESS) return;
  // Only size bytes are descrambled; the zero-filled rest of plain keeps strnlen inside the
  // buffer.
  DescramblePassword(scrambled, plain, size);
  // The password ends at the first zero byte of the descrambled bytes, or with them.
  field.assign(reinterpret_cast<const char*>(plain),
               strnlen(reinterpret_cast<const char*>(plain), size));
  platform::WipeBytes(scrambled, sizeof scrambled);
  platform::WipeBytes(plain, sizeof plain);
}

const char* TypeName(std::uint32_t type) {
  switch (type) {
    case platform::REG_NONE: return "REG_NONE";
    case platform::REG_SZ: return "REG_SZ";
    case platform::REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case platform::REG_BINARY: return "REG_BINARY";
    case platform::REG_DWORD: return "REG_DWORD";
    case platform::REG_MULTI_SZ: return "REG_MULTI_SZ";
    case platform::REG_QWORD: return "REG_QWORD";
    default: return nullptr;
  }
}

// A registry value that should have been a dword, described for a warning.
std::string DescribeOddPortValue(std::uint32_t type, const std::string& data) {
  // A failed second query in ReadPortValue ends up here as REG_NONE with no data.
  if (type == platform::REG_NONE && data.empty()) {
    return "its line in the registry file cannot be read as a value, or it has no data";
  }
  const char* name = TypeName(type);
  std::string described = name != nullptr ? name : "type " + std::to_string(type);
  // A text value is quoted only when it is at most 40 printable ASCII characters; anything else is
  // described by its type and byte count.
  if (type == platform::REG_SZ || type == platform::REG_EXPAND_SZ) {
    std::string text = data.substr(0, strnlen(data.data(), data.size()));
    bool printable = text.size() <= 40;
    for (char c : text) printable = printable && c >= ' ' && c <= '~';
    if (printable) return "it is " + described + " \"" + text + "\"";
  }
  return "it is " + described + " of " + std::to_string(data.size()) + " bytes";
}

// Queries the value twice: first for its size and type, then for its data, so a value of any size
// is read in full before its form is judged.
void ReadPortValue(platform::HKEY key, std::uint32_t& port) {
  std::uint32_t type = platform::REG_NONE;
  std::uint32_t size = 0;
  if (platform::RegQueryValueExA(key, platform::kPortValue, nullptr, &type, nullptr, &size) !=
      platform::ERROR_SUCCESS) {
    port = kDefaultPort;  // missing: the default, and nothing to say
    return;
  }
  std::string data(size, '\0');
  if (platform::RegQueryValueExA(key, platform::kPortValue, nullptr, &type,
                                 reinterpret_cast<unsigned char*>(data.data()),
                                 &size) != platform::ERROR_SUCCESS) {
    // A value that vanished or changed between the two queries is treated as empty and gets the
    // default.
    size = 0;
    type = platform::REG_NONE;
  }
  data.resize(size);
  bool dword = type == platform::REG_DWORD && data.size() == 4;
  // An empty value or one wider than the field leaves the default port, so only 1 to 4 bytes are
  // laid over the field.
  if (data.empty() || data.size() > 4) {
    port = kDefaultPort;
  } else {
    // The bytes there are go over the field's own, little-endian, as a query into it writes them.
    for (std::size_t i = 0; i < data.size(); ++i) {
      // Each byte replaces one byte of the field and keeps the bytes above it. For example, a
      // REG_SZ "54" is the 3 bytes 0x35 0x34 0x00, giving 0x3435 = 13365 when the top byte was
      // already zero.
      port &= ~(0xFFu << (8 * i));
      port |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    }
  }
  // A 4-byte dword needs no warning; every other form, including a dword of the wrong size, is
  // reported with the port that resulted.
  if (dword) return;
  // Any other form is read as the registry gives it, but not in silence: the port used then is
  // rarely the one the value seems to say.
  Notes().warnings.push_back(
      "the registry value Port is not a dword (" + DescribeOddPortValue(type, data) +
      "); using " +
      (data.empty() || data.size() > 4 ? "the default port " + std::to_string(kDefaultPort)
                                       : "port " + std::to_string(port)));
}

// The port as a reason reads it: 4294967295 is also shown as the -1 it is stored as.
std::string PortText(std::uint32_t port) {
  std::string text = "port " + std::to_string(port);
  // Values above 0x7FFFFFFF also show their signed reading, so 4294967295 becomes "port 4294967295
  // (-1)".
  if (port > 0x7FFFFFFFu) text += " (" + std::to_string(static_cast<std::int32_t>(port)) + ")";
  return text;
}

// True when the ini value that ReadIniValue gave was cut to fit its buffer.
bool IniValueIsCut(const char* iniPath, const char* key, const std::string& value) {
  // Only a value that filled the 255-byte buffer, which is 254 characters, can have been cut. For
  // example, a 300-character value reads as 254, the 256-byte probe returns 255, and 255 > 254
  // marks it cut. A value of exactly 254 probes as 254 and is whole.
  if (value.size() < kIniBufferSize - 1) return false;
  char probe[kIniBufferSize + 1] = {};
  std::uint32_t length = platform::GetPrivateProfileStringA(kIniSection, key, "", probe,
                                                            sizeof probe, iniPath);
  platform::WipeBytes(probe, sizeof probe);
  return length > kIniBufferSize - 1;
}

void NoteIfCut(const char* iniPath, DbSetting setting, const std::string& value) {
  if (IniValueIsCut(iniPath, kIniNames[setting], value)) Notes().tooLong[setting] = 1;
}

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

// Whether the ini file's value just read leaves setting missing.
bool IniMisses(DbSetting setting) {
  // Judged by FaultOf on the whole DbSettings, so it reflects the field just assigned from the
  // file.
  return FaultOf(DbSettings, setting) == SettingFault::kMissing;
}

// Adds the reason a settings read failed to those of the sources tried before it.
void AddFailure(std::string& failure, const std::string& reason) {
  // Joins reasons with "; ", so a caller that tries several sources gets one line that names them
  // all.
  failure = TrimmedReason(failure.empty() ? reason : failure + "; " + reason);
}

// One step of a byte's sequence: a one-bit rotation, then an exclusive-or with a constant.
enum class Rotation { kRight, kLeft };
struct ScrambleStep {
  Rotation rotation;
  unsigned char key;
};

constexpr unsigned char K1 = 0x4B;
constexpr unsigned char K2 = 0x6D;
constexpr unsigned char K3 = 0x9E;
constexpr unsigned char K4 = 0xB4;

// The descrambling sequences by position modulo 4.
constexpr ScrambleStep kDescrambleSteps[4][4] = {
    {{Rotation::kRight, K1}, {Rotation::kLeft, K2}, {Rotation::kLeft, K3}, {Rotation::kRight, K4}},
    {{Rotation::kRight, K2}, {Rotation::kLeft, K3}, {Rotation::kLeft, K4}, {Rotation::kLeft, K1}},
    {{Rotation::kRight, K3}, {Rotation::kRight, K3}, {Rotation::kLeft, K4}, {Rotation::kRight, K1}},
    {{Rotation::kLeft, K3}, {Rotation::kRight, K4}, {Rotation::kRight, K1}, {Rotation::kLeft, K2}},
};

// One-bit rotations of an 8-bit value; a right rotation followed by a left one returns the
// original byte.
unsigned char Rotate(unsigned char value, Rotation rotation) {
  return rotation == Rotation::kRight ? static_cast<unsigned char>((value >> 1) | (value << 7))
                                      : static_cast<unsigned char>((value << 1) | (value >> 7));
}

Rotation Reverse(Rotation rotation) {
  return rotation == Rotation::kRight ? Rotation::kLeft : Rotation::kRight;
}

}  // namespace

bool ReadConfiguation() {
  std::string failure;
  return ReadConfiguation(failure);
}

// A missing registry value leaves its field untouched, and only a failure to open the key returns
// false.
bool ReadConfiguation(std::string& failure) {
  VTL_LOG("ReadConfiguation called");
  Notes() = ReadNotes{};
  platform::HKEY rawKey = nullptr;
  platform::LSTATUS status =
      platform::RegOpenKeyA(platform::HKEY_LOCAL_MACHINE, platform::kSettingsKeyPath, &rawKey);
  // errno is captured straight after the call, before any logging can change it.
  int openError = errno;
  if (status != platform::ERROR_SUCCESS) {
    VTL_LOG("Failed to open registry key");
    if (status == platform::ERROR_ACCESS_DENIED) {
      Notes().registryReadError = platform::DescribeReadFailure(status, openError);
    }
    AddFailure(failure, platform::DescribeOpenFailure(status, Notes().registryReadError));
    return false;
  }
  // From here on the key is closed on every return.
  OpenKey key(rawKey);

  ReadTextValue(key.get(), platform::kDatabaseNameValue, kDatabaseNameSetting,
                DbSettings.databaseName);
  platform::OutputDebugStringA(DbSettings.databaseName.c_str());
  ReadTextValue(key.get(), platform::kUserNameValue, kUserNameSetting, DbSettings.userName);
  // The password is read from its own scrambled value, not through ReadTextValue.
  ReadPasswordValue(key.get(), DbSettings.password);
  ReadTextValue(key.get(), platform::kDatabaseServerValue, kServerSetting, DbSettings.server);
  ReadPortValue(key.get(), DbSettings.port);

  VTL_LOG("Configuration read");
  key.reset();
  return true;
}

namespace {

// The values of the settings key, the password scrambled as ReadConfiguation expects it.
std::vector<platform::NamedRegistryValue> SettingsKeyValues(const DatabaseSettings& settings) {
  std::string scrambled(settings.password.size(), '\0');
  ScramblePassword(reinterpret_cast<const unsigned char*>(settings.password.data()),
                   reinterpret_cast<unsigned char*>(scrambled.data()),
                   static_cast<std::uint32_t>(settings.password.size()));
  std::vector<platform::NamedRegistryValue> values = {
      {platform::kDatabaseServerValue, platform::TextValue(settings.server)},
      {platform::kPortValue, platform::DwordValue(settings.port)},
      {platform::kDatabaseNameValue, platform::TextValue(settings.databaseName)},
      {platform::kUserNameValue, platform::TextValue(settings.userName)},
      {platform::kScrambledPasswordValue, platform::BinaryValue(scrambled)},
  };
  // The scrambled password is as good as the password.
  platform::WipeBytes(scrambled.data(), scrambled.size());
  return values;
}

// The scrambled password is the last entry that SettingsKeyValues builds, so back() is that copy.
void WipeScrambledPassword(std::vector<platform::NamedRegistryValue>& values) {
  std::string& copy = values.back().value.data;
  platform::WipeBytes(copy.data(), copy.size());
}

}  // namespace

// Both writers share SettingsKeyValues and wipe the scrambled copy whether or not formatting or
// writing succeeded.
bool FormatSettingsRegFile(const DatabaseSettings& settings, std::string& text) {
  std::vector<platform::NamedRegistryValue> values = SettingsKeyValues(settings);
  bool formatted = platform::FormatRegFile(platform::kSettingsKeyPath, values, text);
  WipeScrambledPassword(values);
  return formatted;
}

bool WriteSettingsRegistryKey(const DatabaseSettings& settings, std::string& reason) {
  std::vector<platform::NamedRegistryValue> values = SettingsKeyValues(settings);
  bool written = platform::WriteRegistryKey(platform::kSettingsKeyPath, values, reason);
  WipeScrambledPassword(values);
  return written;
}

bool ReadIniConfiguration(std::string folder) {
  std::string failure;
  return ReadIniConfiguration(std::move(folder), failure);
}

// Reads the keys in a fixed order and stops at the first one that FaultOf calls missing, leaving
// the later fields as they were; the password is never checked here.
bool ReadIniConfiguration(std::string folder, std::string& failure) {
  Notes() = ReadNotes{};
  Notes().fromRegistry = false;
  Notes().source = SettingsSource::kIniFile;
  std::string iniPath = folder + platform::kPathSeparator + kIniFileName;
  if (!platform::PathExists(iniPath)) {
    VTL_LOG("Unable to open the config file vtlDB.ini\n");
    AddFailure(failure, "vtlDB.ini does not exist");
    return false;
  }
  const char* path = iniPath.c_str();

  DbSettings.server = ReadIniValue(path, "ipAddress");
  NoteIfCut(path, kServerSetting, DbSettings.server);
  if (IniMisses(kServerSetting)) {
    VTL_LOG("The config file format is not correct. It is missing the ipAddress.\n");
    AddFailure(failure, "vtlDB.ini has no ipAddress");
    return false;
  }
  DbSettings.userName = ReadIniValue(path, "userName");
  NoteIfCut(path, kUserNameSetting, DbSettings.userName);
  if (IniMisses(kUserNameSetting)) {
    VTL_LOG("The config file is missing the userName field.\n");
    AddFailure(failure, "vtlDB.ini has no userName, and PGUSER is not set");
    return false;
  }
  DbSettings.password = ReadIniValue(path, "password");
  NoteIfCut(path, kPasswordSetting, DbSettings.password);
  DbSettings.databaseName = ReadIniValue(path, "Dbname");
  NoteIfCut(path, kDatabaseNameSetting, DbSettings.databaseName);
  if (IniMisses(kDatabaseNameSetting)) {
    VTL_LOG("The config file is missing the dbName field.\n");
    AddFailure(failure, "vtlDB.ini has no Dbname");
    return false;
  }
  // A missing port key yields the default -1, stored in the unsigned field as 4294967295;
  // UnusableSettingsReason words that case as "missing or reads as -1".
  DbSettings.port = platform::GetPrivateProfileIntA(kIniSection, "port", -1, path);
  if (IniMisses(kPortSetting)) {
    VTL_LOG("The config file is missing the port field.\n");
    AddFailure(failure, "vtlDB.ini has port 0");
    return false;
  }
  return true;
}

namespace {
// The variables that name a server or a database to libpq; a password alone names neither.
constexpr const char* kLibpqEnvironment[] = {"PGHOST",     "PGHOSTADDR", "PGPORT",
                                             "PGDATABASE", "PGUSER",     "PGSERVICE"};
}  // namespace

std::string LibpqEnvironmentNames() {
  std::string names;
  for (const char* variable : kLibpqEnvironment) {
    names += (names.empty() ? "" : ", ") + std::string(variable);
  }
  return names;
}

// Succeeds when any one of the variables is non-empty, and then empties every setting so that none
// of them overrides what libpq takes from the environment.
bool ReadLibpqEnvironment(std::string& failure) {
  Notes() = ReadNotes{};
  Notes().fromRegistry = false;
  Notes().source = SettingsSource::kLibpqEnvironment;
  bool named = false;
  for (const char* variable : kLibpqEnvironment) {
    named = named || IsSet(variable);
  }
  if (!named) {
    AddFailure(failure, "none of " + LibpqEnvironmentNames() + " is set");
    return false;
  }
  // Every setting is left out of the connection, so that libpq takes all of them together.
  DbSettings = DatabaseSettings{};
  return true;
}

SettingsSource LastSettingsSource() { return Notes().source; }

// Lists the variables that are set but overridden because the file or registry already gave that
// setting. PGSERVICE counts only when all five settings were given, since otherwise the service
// could still supply some of them.
std::vector<std::string> LibpqVariablesLeftUnused() {
  std::vector<std::string> unused;
  if (Notes().source == SettingsSource::kLibpqEnvironment) return unused;
  const DatabaseSettings& given = DbSettings;
  bool allGiven = !given.server.empty() && given.port != 0 && !given.databaseName.empty() &&
                  !given.userName.empty() && !given.password.empty();
  // PGHOSTADDR too: libpq would connect to it even with the file's host given.
  const std::pair<const char*, bool> variables[] = {
      {"PGHOST", !given.server.empty()},
      {"PGHOSTADDR", !given.server.empty()},
      {"PGPORT", given.port != 0},
      {"PGDATABASE", !given.databaseName.empty()},
      {"PGUSER", !given.userName.empty()},
      {"PGSERVICE", allGiven},
  };
  for (const auto& [variable, outranked] : variables) {
    if (outranked && IsSet(variable)) unused.emplace_back(variable);
  }
  return unused;
}

// Either variable can give libpq a user name when the settings have none.
bool LibpqSuppliesUserName() { return IsSet("PGUSER") || IsSet("PGSERVICE"); }


// Swapping hands the warnings over once; a second call returns nothing until the next read adds
// more.
std::vector<std::string> TakeSettingsWarnings() {
  std::vector<std::string> warnings;
  warnings.swap(Notes().warnings);
  return warnings;
}

std::string RegistryFileReadError() { return Notes().registryReadError; }

// Returns the first problem in DbSetting order, or empty when the source is one that
// SettingsAreChecked skips or nothing is wrong.
std::string UnusableSettingsReason() {
  const ReadNotes& notes = Notes();
  if (!SettingsAreChecked(notes.source)) return "";
  const char* const* names = notes.fromRegistry ? kRegistryNames : kIniNames;
  std::string kind = notes.fromRegistry ? "the value " : "the key ";
  for (int index = 0; index < kDbSettingCount; ++index) {
    DbSetting setting = static_cast<DbSetting>(index);
    std::string name = kind + names[setting];
    // A value cut to fit is reported before any other fault of the same setting, since the cut
    // text would mislead the later checks.
    if (std::uint32_t size = notes.tooLong[setting]; size != 0) {
      if (!notes.fromRegistry) {
        return name + " is too long: more than " + std::to_string(kIniBufferSize - 1) +
               " characters, the most that is read";
      }
      return name + " is too long: " + std::to_string(size) + " bytes, where at most " +
             std::to_string(kTextBufferSize) + " fit" +
             (setting == kPasswordSetting ? "" : " (511 characters and the terminating zero)");
    }
    if (FaultOf(DbSettings, setting) == SettingFault::kNone) continue;
    if (setting == kPortSetting) {
      // Only the ini file can produce 4294967295, through the -1 default of GetPrivateProfileIntA.
      if (!notes.fromRegistry && DbSettings.port == 0xFFFFFFFFu) {
        return name + " is missing or reads as -1, which is not a TCP port (1 to 65535)";
      }
      return name + " gives " + PortText(DbSettings.port) +
             ", which is not a TCP port (1 to 65535)";
    }
    if (setting == kUserNameSetting) return name + " is missing or empty, and PGUSER is not set";
    if (setting == kPasswordSetting) return name + " is blank";
    return name + " is missing or empty";
  }
  return "";
}

// The empty default means a missing key and an empty key both read as "".
std::string ReadIniValue(const char* iniPath, const char* key) {
  char buffer[kIniBufferSize] = {};
  platform::GetPrivateProfileStringA(kIniSection, key, "", buffer, sizeof buffer, iniPath);
  return std::string(buffer);
}

// Each byte goes through the four steps of row i % 4, in order. For example, the byte at position
// 5 uses row 1. Bytes are independent, so count may include trailing zeros.
void DescramblePassword(const unsigned char* source, unsigned char* destination,
                        std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    unsigned char value = source[i];
    for (const ScrambleStep& step : kDescrambleSteps[i % 4]) {
      value = static_cast<unsigned char>(Rotate(value, step.rotation) ^ step.key);
    }
    destination[i] = value;
  }
}

void ScramblePassword(const unsigned char* source, unsigned char* destination,
                      std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    unsigned char value = source[i];
    const ScrambleStep* steps = kDescrambleSteps[i % 4];
    // Runs the same row backwards and inverts each step: it XORs with the key first, then rotates
    // the other way, so DescramblePassword(ScramblePassword(x)) gives back x.
    for (int step = 3; step >= 0; --step) {
      value = Rotate(static_cast<unsigned char>(value ^ steps[step].key),
                     Reverse(steps[step].rotation));
    }
    destination[i] = value;
  }
}
