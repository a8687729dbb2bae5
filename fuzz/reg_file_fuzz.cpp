// Fuzzes the .reg reader: ParseRegFile on any bytes, and the settings read from such a file
// through the registry calls as the tool reads them. Checks that the hive is well formed and
// that every setting is exactly what the file's value says, or its default.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "db/db_settings.h"
#include "platform/reg_file.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"

namespace {

std::string folder;
std::string registryFile;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "reg file check failed: %s\n", what);
  std::abort();
}

void RemoveFolder() {
  unlink(registryFile.c_str());
  rmdir(folder.c_str());
}

void CheckHive(const platform::RegistryHive& hive) {
  for (const auto& [path, contents] : hive) {
    if (platform::NormaliseKeyPath(path) != path) Fail("key path not normalised");
    for (std::size_t separator = path.find('\\'); separator != std::string::npos;
         separator = path.find('\\', separator + 1)) {
      if (hive.find(path.substr(0, separator)) == hive.end()) Fail("parent key missing");
    }
    for (const auto& entry : contents.values) {
      if (platform::FoldCase(entry.first) != entry.first) Fail("value name not folded");
    }
  }
}

const platform::RegistryValue* FindValue(const platform::RegistryHive& hive,
                                         const std::string& key, const char* name) {
  auto found = hive.find(key);
  if (found == hive.end()) return nullptr;
  auto value = found->second.values.find(platform::FoldCase(name));
  return value == found->second.values.end() ? nullptr : &value->second;
}

// What a text setting must read as: the data up to its first zero byte, or empty when the
// value is missing or larger than 512 bytes.
std::string ExpectedText(const platform::RegistryValue* value) {
  if (value == nullptr || value->data.size() > 512) return {};
  return value->data.substr(0, strnlen(value->data.data(), value->data.size()));
}

void CheckSettings(const platform::RegistryHive& hive) {
  const std::string mainKey = "software\\vantrel\\ruzadidazuvurudiriz";
  const std::string wowKey = "software\\wow6432node\\vantrel\\ruzadidazuvurudiriz";
  std::string key = hive.count(mainKey) ? mainKey : hive.count(wowKey) ? wowKey : "";

  DbSettings = DatabaseSettings{};
  bool opened = ReadConfiguation();
  if (opened != !key.empty()) Fail("ReadConfiguation answer");
  if (!opened) {
    if (!DbSettings.databaseName.empty() || !DbSettings.password.empty() || DbSettings.port != 0) {
      Fail("settings written although the key was not opened");
    }
    return;
  }
  if (DbSettings.databaseName != ExpectedText(FindValue(hive, key, "DatabaseName"))) {
    Fail("DatabaseName");
  }
  if (DbSettings.userName != ExpectedText(FindValue(hive, key, "Username"))) Fail("Username");
  if (DbSettings.server != ExpectedText(FindValue(hive, key, "DatabaseServer"))) {
    Fail("DatabaseServer");
  }

  const platform::RegistryValue* scrambled = FindValue(hive, key, "BlkkTydY");
  std::string password;
  if (scrambled != nullptr && scrambled->data.size() <= 512) {
    std::string plain(scrambled->data.size(), '\0');
    DescramblePassword(reinterpret_cast<const unsigned char*>(scrambled->data.data()),
                       reinterpret_cast<unsigned char*>(plain.data()),
                       static_cast<std::uint32_t>(plain.size()));
    password = plain.substr(0, strnlen(plain.data(), plain.size()));
  }
  if (DbSettings.password != password) Fail("password");

  const platform::RegistryValue* port = FindValue(hive, key, "Port");
  std::uint32_t expectedPort = 5432;
  // A Port without data (an unreadable line gives one) is the default, as a missing one is.
  if (port != nullptr && !port->data.empty() && port->data.size() <= 4) {
    expectedPort = 0;
    for (std::size_t i = 0; i < port->data.size(); ++i) {
      expectedPort |= static_cast<std::uint32_t>(static_cast<unsigned char>(port->data[i]))
                      << (8 * i);
    }
  }
  if (DbSettings.port != expectedPort) Fail("Port");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Under TMPDIR, which scripts/fuzz removes as a whole: a run stopped by a finding leaves
  // its folder behind.
  const char* temp = std::getenv("TMPDIR");
  std::string pattern = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") +
                        "/vtl_reg_fuzz.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  folder = pattern;
  registryFile = folder + "/registry.reg";
  std::atexit(RemoveFolder);
  platform::SetRegistryFilePathForTesting(registryFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  platform::RegistryHive hive = platform::ParseRegFile(bytes);
  CheckHive(hive);

  std::FILE* file = std::fopen(registryFile.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  CheckSettings(hive);
  return 0;
}
