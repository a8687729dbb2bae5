// Fuzzes the ini reader: the profile calls on any file contents, with several buffer sizes,
// and the tool's own reading of vtlDB.ini from that file. Checks that every answer fits its
// buffer, is a prefix of the whole value, that the number reading follows its rules, and that
// the settings are exactly the values read.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "db/db_settings.h"
#include "platform/profile_file.h"

namespace {

std::string folder;
std::string iniFile;

constexpr const char* kMissing = "\x01missing";
constexpr const char* kOtherMissing = "\x02" "absent";

[[noreturn]] void Fail(const char* what, const char* section, const char* key) {
  std::fprintf(stderr, "ini check failed: %s for section \"%s\", key \"%s\"\n", what,
               section != nullptr ? section : "(null)", key != nullptr ? key : "(null)");
  std::abort();
}

void RemoveFolder() {
  unlink(iniFile.c_str());
  rmdir(folder.c_str());
}

// The number rules of GetPrivateProfileIntA, written out again for comparison.
std::uint32_t ExpectedNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 0x20) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i + 1 < text.size() && text[i] == '0' &&
      (text[i + 1] == 'x' || text[i + 1] == 'o' || text[i + 1] == 'b')) {
    base = text[i + 1] == 'x' ? 16 : text[i + 1] == 'o' ? 8 : 2;
    i += 2;
  }
  std::uint64_t number = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    unsigned digit = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                     : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                     : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                                            : 99;
    if (digit >= base) break;
    number = (number * base + digit) & 0xFFFFFFFFu;
  }
  std::uint32_t low = static_cast<std::uint32_t>(number);
  return negative ? 0u - low : low;
}

// The answer of GetPrivateProfileStringA with a buffer of size bytes (exactly as large as it
// is said to be, so that a write past it stops the run).
std::string Answer(const char* section, const char* key, const char* defaultText,
                   std::uint32_t size) {
  auto buffer = std::make_unique<char[]>(size);
  std::uint32_t count = platform::GetPrivateProfileStringA(section, key, defaultText,
                                                           buffer.get(), size, iniFile.c_str());
  if (count > size - 1 || buffer[count] != '\0') Fail("answer beyond its count", section, key);
  return std::string(buffer.get(), count);
}

void CheckKey(const char* section, const char* key, std::size_t fileSize) {
  // The whole value, with room to spare. A key is missing when two different default texts
  // both come back.
  auto wholeSize = static_cast<std::uint32_t>(fileSize + 16);
  std::string value = Answer(section, key, kMissing, wholeSize);
  bool missing =
      value == kMissing && Answer(section, key, kOtherMissing, wholeSize) == kOtherMissing;
  std::uint32_t wholeCount = static_cast<std::uint32_t>(value.size());
  if (!missing && value.size() > fileSize) Fail("value longer than the file", section, key);
  // The listing forms of Windows (a null section or key) are not served: the empty text.
  if ((section == nullptr || key == nullptr) && wholeCount != 0) {
    Fail("listing form answered", section, key);
  }

  // Every smaller buffer gets the value's beginning, cut to size - 1 bytes.
  for (std::uint32_t size : {1u, 2u, 8u, 255u}) {
    if (Answer(section, key, kMissing, size) != value.substr(0, size - 1)) {
      Fail("cut value is not the beginning of the value", section, key);
    }
  }

  std::uint32_t number = platform::GetPrivateProfileIntA(section, key, -7, iniFile.c_str());
  std::uint32_t expected = missing || value.empty() ? static_cast<std::uint32_t>(-7)
                                                    : ExpectedNumber(value);
  if (number != expected) Fail("number", section, key);
}

void CheckSettings() {
  DbSettings = DatabaseSettings{};
  bool read = ReadIniConfiguration(folder);
  std::string server = ReadIniValue(iniFile.c_str(), "ipAddress");
  std::string user = ReadIniValue(iniFile.c_str(), "userName");
  std::string password = ReadIniValue(iniFile.c_str(), "password");
  std::string database = ReadIniValue(iniFile.c_str(), "Dbname");
  std::uint32_t port = platform::GetPrivateProfileIntA("DBInfo", "port", -1, iniFile.c_str());
  for (const std::string* text : {&server, &user, &password, &database}) {
    if (text->size() > 254) Fail("ini text beyond its buffer", "DBInfo", "");
  }
  // A missing password is libpq's to find, so it does not make the file incomplete.
  bool complete = !server.empty() && !user.empty() && !database.empty() && port != 0;
  if (read != complete) Fail("ReadIniConfiguration answer", "DBInfo", "");
  if (read && (DbSettings.server != server || DbSettings.userName != user ||
               DbSettings.password != password || DbSettings.databaseName != database ||
               DbSettings.port != port)) {
    Fail("settings differ from the values", "DBInfo", "");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Under TMPDIR, which scripts/fuzz removes as a whole: a run stopped by a finding leaves
  // its folder behind.
  const char* temp = std::getenv("TMPDIR");
  std::string pattern = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") +
                        "/vtl_ini_fuzz.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  folder = pattern;
  iniFile = folder + "/vtlDB.ini";
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(iniFile.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  static const char* const kQueries[][2] = {
      {"DBInfo", "ipAddress"}, {"DBInfo", "port"},  {"dbinfo", " Dbname "}, {"DBInfo", ""},
      {"", ""},                {" DBInfo ", "a b"}, {"DBInfo", nullptr},    {nullptr, "port"},
  };
  for (const auto& query : kQueries) {
    // A file of UTF-16LE text may grow when it is turned into UTF-8.
    CheckKey(query[0], query[1], size * 2 + 2);
  }
  CheckSettings();
  return 0;
}
