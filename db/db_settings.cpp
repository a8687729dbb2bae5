#include "db/db_settings.h"

#include <string.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "common/diagnostic_log.h"
#include "common/failure_reason.h"
#include "platform/debugger_output.h"
#include "platform/platform.h"
#include "platform/profile_file.h"
#include "platform/registry.h"

DatabaseSettings DbSettings;

namespace {

constexpr const char* kRegistryKeyPath = "Software\\Vantrel\\RuzadidazuVurudiriz";
constexpr const char* kIniFileName = "vtlDB.ini";
constexpr const char* kIniSection = "DBInfo";
constexpr std::uint32_t kTextBufferSize = 512;
constexpr std::uint32_t kDefaultPort = 5432;

struct KeyCloser {
  void operator()(platform::RegistryKeyHandle* key) const { platform::RegCloseKey(key); }
};
using OpenKey = std::unique_ptr<platform::RegistryKeyHandle, KeyCloser>;

// Reads a text value into field; a missing value, or one larger than 512 bytes, leaves the
// field as it was.
void ReadTextValue(platform::HKEY key, const char* valueName, std::string& field) {
  char buffer[kTextBufferSize] = {};
  std::uint32_t size = sizeof buffer;
  if (platform::RegQueryValueExA(key, valueName, nullptr, nullptr,
                                 reinterpret_cast<unsigned char*>(buffer),
                                 &size) != platform::ERROR_SUCCESS) {
    return;
  }
  // Up to the first zero byte; a value that brings none ends with its data.
  field.assign(buffer, strnlen(buffer, size));
}

void ReadPasswordValue(platform::HKEY key, std::string& field) {
  unsigned char scrambled[kTextBufferSize] = {};
  unsigned char plain[kTextBufferSize] = {};
  std::uint32_t size = sizeof scrambled;
  if (platform::RegQueryValueExA(key, "BlkkTydY", nullptr, nullptr, scrambled, &size) !=
      platform::ERROR_SUCCESS) {
    return;
  }
  DescramblePassword(scrambled, plain, size);
  // The password ends at the first zero byte of the descrambled bytes, or with them.
  field.assign(reinterpret_cast<const char*>(plain),
               strnlen(reinterpret_cast<const char*>(plain), size));
  platform::WipeBytes(scrambled, sizeof scrambled);
  platform::WipeBytes(plain, sizeof plain);
}

void ReadPortValue(platform::HKEY key, std::uint32_t& port) {
  // The query writes straight over the field's four bytes, little-endian, whatever the type.
  unsigned char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(port >> (8 * i));
  std::uint32_t size = sizeof bytes;
  if (platform::RegQueryValueExA(key, "Port", nullptr, nullptr, bytes, &size) !=
      platform::ERROR_SUCCESS) {
    port = kDefaultPort;
    return;
  }
  port = 0;
  for (int i = 0; i < 4; ++i) port |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
}

// Keeps the reason a settings read failed; an earlier reason (the registry's) stays in front.
void NoteIniFailure(const std::string& earlier, const std::string& reason) {
  NoteFailureDetail(earlier.empty() ? reason : earlier + "; " + reason);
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

unsigned char Rotate(unsigned char value, Rotation rotation) {
  return rotation == Rotation::kRight ? static_cast<unsigned char>((value >> 1) | (value << 7))
                                      : static_cast<unsigned char>((value << 1) | (value >> 7));
}

Rotation Reverse(Rotation rotation) {
  return rotation == Rotation::kRight ? Rotation::kLeft : Rotation::kRight;
}

}  // namespace

bool ReadConfiguation() {
  VTL_LOG("ReadConfiguation called");
  platform::HKEY rawKey = nullptr;
  platform::LSTATUS status =
      platform::RegOpenKeyA(platform::HKEY_LOCAL_MACHINE, kRegistryKeyPath, &rawKey);
  if (status != platform::ERROR_SUCCESS) {
    VTL_LOG("Failed to open registry key");
    NoteFailureDetail(platform::DescribeOpenFailure(status));
    return false;
  }
  OpenKey key(rawKey);

  ReadTextValue(key.get(), "DatabaseName", DbSettings.databaseName);
  platform::OutputDebugStringA(DbSettings.databaseName.c_str());
  ReadTextValue(key.get(), "Username", DbSettings.userName);
  ReadPasswordValue(key.get(), DbSettings.password);
  ReadTextValue(key.get(), "DatabaseServer", DbSettings.server);
  ReadPortValue(key.get(), DbSettings.port);

  VTL_LOG("Configuration read");
  key.reset();
  return true;
}

bool ReadIniConfiguration(std::string folder) {
  // The registry's reason, when it failed just before, goes in front of ours.
  std::string earlier = TakeFailureDetail();
  std::string iniPath = folder + platform::kPathSeparator + kIniFileName;
  if (access(iniPath.c_str(), F_OK) != 0) {
    VTL_LOG("Unable to open the config file vtlDB.ini\n");
    NoteIniFailure(earlier, "vtlDB.ini does not exist");
    return false;
  }
  const char* path = iniPath.c_str();

  DbSettings.server = ReadIniValue(path, "ipAddress");
  if (DbSettings.server.empty()) {
    VTL_LOG("The config file format is not correct. It is missing the ipAddress.\n");
    NoteIniFailure(earlier, "vtlDB.ini has no ipAddress");
    return false;
  }
  DbSettings.userName = ReadIniValue(path, "userName");
  if (DbSettings.userName.empty()) {
    VTL_LOG("The config file is missing the userName field.\n");
    NoteIniFailure(earlier, "vtlDB.ini has no userName");
    return false;
  }
  DbSettings.password = ReadIniValue(path, "password");
  if (DbSettings.password.empty()) {
    VTL_LOG("The config file is missing the password field.\n");
    CloseLog();
    NoteIniFailure(earlier, "vtlDB.ini has no password");
    return false;
  }
  DbSettings.databaseName = ReadIniValue(path, "Dbname");
  if (DbSettings.databaseName.empty()) {
    VTL_LOG("The config file is missing the dbName field.\n");
    NoteIniFailure(earlier, "vtlDB.ini has no Dbname");
    return false;
  }
  DbSettings.port = platform::GetPrivateProfileIntA(kIniSection, "port", -1, path);
  if (DbSettings.port == 0) {
    VTL_LOG("The config file is missing the port field.\n");
    NoteIniFailure(earlier, "vtlDB.ini has port 0");
    return false;
  }
  return true;
}

std::string ReadIniValue(const char* iniPath, const char* key) {
  char buffer[255] = {};
  platform::GetPrivateProfileStringA(kIniSection, key, "", buffer, sizeof buffer, iniPath);
  return std::string(buffer);
}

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
    for (int step = 3; step >= 0; --step) {
      value = Rotate(static_cast<unsigned char>(value ^ steps[step].key),
                     Reverse(steps[step].rotation));
    }
    destination[i] = value;
  }
}
