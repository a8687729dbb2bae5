// The .reg file parser, seen through the registry calls that read it.
#include "platform/reg_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/text_encoding.h"
#include "test_config.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::HKEY;
using platform::RegistryValue;

const std::string kRegedit4 = "REGEDIT4\r\n\r\n";
const std::string kVersion5 = "Windows Registry Editor Version 5.00\r\n\r\n";
const std::string kTestKeyLine = "[HKEY_LOCAL_MACHINE\\Software\\V]\r\n";
// A value whose line the format rejects: there, without type or data.
const RegistryValue kUnreadable{platform::REG_NONE, ""};

// Little-endian UTF-16 with the FF FE mark, from text whose characters are all below 0x100.
std::string Utf16Le(const std::string& latin1) {
  std::string bytes = "\xFF\xFE";
  for (char c : latin1) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// Each test reads a registry file of its own.
class RegistryFileTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetRegistryFilePathForTesting(""); }

  void UseFile(const std::string& bytes) {
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    platform::SetRegistryFilePathForTesting(path);
  }

  bool KeyOpens(const char* key) {
    HKEY handle = nullptr;
    if (platform::RegOpenKeyA(platform::HKEY_LOCAL_MACHINE, key, &handle) !=
        platform::ERROR_SUCCESS) {
      EXPECT_EQ(handle, nullptr);
      return false;
    }
    platform::RegCloseKey(handle);
    return true;
  }

  // The value as a query returns it; none when the key or the value is missing.
  std::optional<RegistryValue> Query(const char* key, const char* name) {
    HKEY handle = nullptr;
    if (platform::RegOpenKeyA(platform::HKEY_LOCAL_MACHINE, key, &handle) !=
        platform::ERROR_SUCCESS) {
      return std::nullopt;
    }
    RegistryValue value;
    std::uint32_t size = 0;
    std::optional<RegistryValue> result;
    if (platform::RegQueryValueExA(handle, name, nullptr, &value.type, nullptr, &size) ==
        platform::ERROR_SUCCESS) {
      value.data.assign(size, '\x55');
      if (platform::RegQueryValueExA(handle, name, nullptr, nullptr,
                                     reinterpret_cast<unsigned char*>(value.data.data()),
                                     &size) == platform::ERROR_SUCCESS &&
          size == value.data.size()) {
        result = value;
      }
    }
    platform::RegCloseKey(handle);
    return result;
  }

  TempDir folder;
  std::string path = folder / "registry.reg";
};

TEST_F(RegistryFileTest, ValueLinesAsTheRegistryEditorWritesThem) {
  struct Case {
    const char* name;
    std::string file;
    const char* value;  // looked up in HKEY_LOCAL_MACHINE\Software\V
    std::optional<RegistryValue> expected;
  } cases[] = {
      {"text with escapes", kRegedit4 + kTestKeyLine + "\"A\"=\"C:\\\\dir\\\\\\\"q\\\"\"\r\n", "A",
       RegistryValue{platform::REG_SZ, std::string("C:\\dir\\\"q\"\0", 11)}},
      {"other backslashes stay", kRegedit4 + kTestKeyLine + "\"A\"=\"x\\ny\"\n", "A",
       RegistryValue{platform::REG_SZ, std::string("x\\ny\0", 5)}},
      {"empty text", kRegedit4 + kTestKeyLine + "\"A\"=\"\"\n", "A",
       RegistryValue{platform::REG_SZ, std::string("\0", 1)}},
      {"escaped name, blanks around =", kRegedit4 + kTestKeyLine + "\"a \\\"b\\\"\" =  \"v\"\n",
       "a \"b\"", RegistryValue{platform::REG_SZ, std::string("v\0", 2)}},
      {"text then comment", kRegedit4 + kTestKeyLine + "\"A\"=\"v\" ; note\n", "A",
       RegistryValue{platform::REG_SZ, std::string("v\0", 2)}},
      {"text then junk: there, but unreadable", kRegedit4 + kTestKeyLine + "\"A\"=\"v\" x\n",
       "A", kUnreadable},
      {"unterminated text: there, but unreadable", kRegedit4 + kTestKeyLine + "\"A\"=\"v\n",
       "A", kUnreadable},
      {"dword", kRegedit4 + kTestKeyLine + "\"Port\"=dword:00001539\n", "port",
       RegistryValue{platform::REG_DWORD, Bytes({0x39, 0x15, 0, 0})}},
      {"short dword with comment", kRegedit4 + kTestKeyLine + "\"Port\"=dword:fE ;x\n", "Port",
       RegistryValue{platform::REG_DWORD, Bytes({0xFE, 0, 0, 0})}},
      {"nine dword digits: there, but unreadable",
       kRegedit4 + kTestKeyLine + "\"P\"=dword:000001539\n", "P", kUnreadable},
      {"dword with 0x: there, but unreadable", kRegedit4 + kTestKeyLine + "\"P\"=dword:0x10\n",
       "P", kUnreadable},
      {"number without a type: there, but unreadable",
       kRegedit4 + kTestKeyLine + "\"P\"=26752\n", "P", kUnreadable},
      {"an unreadable line replaces an earlier value",
       kRegedit4 + kTestKeyLine + "\"P\"=dword:1\n\"P\"=dword:\n", "P", kUnreadable},
      {"a line without '=' is skipped", kRegedit4 + kTestKeyLine + "\"P\" dword:1\n", "P",
       std::nullopt},
      {"empty binary", kRegedit4 + kTestKeyLine + "\"B\"=hex:\n", "B",
       RegistryValue{platform::REG_BINARY, ""}},
      {"binary with trailing comma", kRegedit4 + kTestKeyLine + "\"B\"=hex:00,ff,\n", "B",
       RegistryValue{platform::REG_BINARY, Bytes({0, 0xFF})}},
      {"one-digit byte: there, but unreadable", kRegedit4 + kTestKeyLine + "\"B\"=hex:1,02\n",
       "B", kUnreadable},
      {"continued hex lines, blank and comment lines between",
       kRegedit4 + kTestKeyLine + "\"B\"=hex:01,02,\\\r\n  03,04,\\\r\n\r\n; between\r\n  05\r\n",
       "B", RegistryValue{platform::REG_BINARY, Bytes({1, 2, 3, 4, 5})}},
      {"qword", kRegedit4 + kTestKeyLine + "\"Q\"=hex(b):01,00,00,00,00,00,00,80\n", "Q",
       RegistryValue{platform::REG_QWORD, Bytes({1, 0, 0, 0, 0, 0, 0, 0x80})}},
      {"expandable text of a version 5 file is UTF-16",
       kVersion5 + kTestKeyLine + "\"E\"=hex(2):25,00,41,00,e9,00,00,00\n", "E",
       RegistryValue{platform::REG_EXPAND_SZ, std::string("%A\xC3\xA9\0", 5)}},
      {"expandable text of a REGEDIT4 file is 8-bit",
       kRegedit4 + kTestKeyLine + "\"E\"=hex(2):25,41,00\n", "E",
       RegistryValue{platform::REG_EXPAND_SZ, std::string("%A\0", 3)}},
      {"later line wins, names without regard to case",
       kRegedit4 + kTestKeyLine + "\"Name\"=\"1\"\n\"NAME\"=dword:2\n", "name",
       RegistryValue{platform::REG_DWORD, Bytes({2, 0, 0, 0})}},
      {"deleted value", kRegedit4 + kTestKeyLine + "\"A\"=\"1\"\n\"a\"=-\n", "A", std::nullopt},
      {"default value", kRegedit4 + kTestKeyLine + "@=\"d\"\n", nullptr,
       RegistryValue{platform::REG_SZ, std::string("d\0", 2)}},
      {"junk lines are skipped and reading goes on",
       kRegedit4 + kTestKeyLine + "\"A\"=bogus\n#x\nrubbish\n\"B\"=\"ok\"\n", "B",
       RegistryValue{platform::REG_SZ, std::string("ok\0", 3)}},
      {"values after a bad key line go nowhere",
       kRegedit4 + kTestKeyLine + "\"A\"=\"1\"\n[HKEY_LOCAL_MACHINE\\Software\\W\n\"A\"=\"2\"\n",
       "A", RegistryValue{platform::REG_SZ, std::string("1\0", 2)}},
      {"HKLM and any case for the key", kRegedit4 + "[hklm\\SOFTWARE\\v]\n\"A\"=\"1\"\n", "A",
       RegistryValue{platform::REG_SZ, std::string("1\0", 2)}},
      {"another root is not HKEY_LOCAL_MACHINE",
       kRegedit4 + "[HKEY_CURRENT_USER\\Software\\V]\n\"A\"=\"1\"\n", "A", std::nullopt},
      {"leading blanks before the header and the lines",
       "  REGEDIT4\n  " + kTestKeyLine + "\t\"A\"=\"1\"\n", "A",
       RegistryValue{platform::REG_SZ, std::string("1\0", 2)}},
      {"a wrong header empties the file", "REGEDIT5\n" + kTestKeyLine + "\"A\"=\"1\"\n", "A",
       std::nullopt},
      {"a UTF-8 byte-order mark before the header",
       "\xEF\xBB\xBF" + kRegedit4 + kTestKeyLine + "\"A\"=\"1\"\n", "A",
       RegistryValue{platform::REG_SZ, std::string("1\0", 2)}},
      {"the header is case sensitive",
       "Windows Registry Editor version 5.00\n" + kTestKeyLine + "\"A\"=\"1\"\n", "A",
       std::nullopt},
  };
  for (const Case& c : cases) {
    UseFile(c.file);
    std::optional<RegistryValue> got = Query("Software\\V", c.value);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(got->type, c.expected->type) << c.name;
      EXPECT_EQ(got->data, c.expected->data) << c.name;
    }
  }
}

TEST_F(RegistryFileTest, Utf16LeFileWithVersion5Header) {
  UseFile(Utf16Le("Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrel\\RuzadidazuVurudiriz]\r\n"
                  "\"DatabaseName\"=\"caf\xE9\"\r\n"
                  "\"Port\"=dword:00001538\r\n"
                  "\"BlkkTydY\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,"
                  "15,16,17,18,19,\\\r\n  1a,1b\r\n"));
  const char* key = "Software\\Vantrel\\RuzadidazuVurudiriz";
  auto name = Query(key, "DatabaseName");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->data, std::string("caf\xC3\xA9\0", 6));
  auto port = Query(key, "Port");
  ASSERT_TRUE(port);
  EXPECT_EQ(port->data, Bytes({0x38, 0x15, 0, 0}));
  auto scrambled = Query(key, "BlkkTydY");
  ASSERT_TRUE(scrambled);
  std::string expected;
  for (int i = 1; i <= 0x1b; ++i) expected.push_back(static_cast<char>(i));
  EXPECT_EQ(scrambled->data, expected);
}

TEST_F(RegistryFileTest, Utf16LeFileWithRegedit4HeaderIsReadToo) {
  UseFile(Utf16Le("REGEDIT4\r\n" + kTestKeyLine + "\"A\"=\"x\"\r\n"));
  EXPECT_TRUE(Query("Software\\V", "A"));
}

TEST_F(RegistryFileTest, KeysOpenWithTheirParentsAndDeletionRemovesSubkeys) {
  UseFile(kRegedit4 +
          "[HKEY_LOCAL_MACHINE\\Software\\A\\B\\C]\n"
          "[HKEY_LOCAL_MACHINE\\Software\\A\\D]\n"
          "[HKEY_LOCAL_MACHINE\\Software\\AB]\n"
          "[-HKEY_LOCAL_MACHINE\\Software\\A\\B]\n"
          "\"Lost\"=\"1\"\n");
  EXPECT_TRUE(KeyOpens("Software"));
  EXPECT_TRUE(KeyOpens("software\\a"));
  EXPECT_TRUE(KeyOpens("Software\\A\\D"));
  EXPECT_TRUE(KeyOpens("Software\\AB"));
  EXPECT_FALSE(KeyOpens("Software\\A\\B"));
  EXPECT_FALSE(KeyOpens("Software\\A\\B\\C"));
  EXPECT_FALSE(KeyOpens("Software\\Other"));
  EXPECT_FALSE(Query("Software\\A", "Lost"));
  EXPECT_FALSE(Query("Software\\AB", "Lost"));
}

TEST_F(RegistryFileTest, Wow6432NodeServesOnlyWhenThePlainKeyIsAbsent) {
  UseFile(kRegedit4 + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Vantrel\\K]\n\"A\"=\"wow\"\n");
  auto value = Query("Software\\Vantrel\\K", "A");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->data, std::string("wow\0", 4));

  UseFile(kRegedit4 + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Vantrel\\K]\n\"A\"=\"wow\"\n" +
          "[HKEY_LOCAL_MACHINE\\Software\\Vantrel\\K]\n\"A\"=\"plain\"\n");
  value = Query("Software\\Vantrel\\K", "A");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->data, std::string("plain\0", 6));
}

TEST_F(RegistryFileTest, QuerySizesCountTheTerminatingZeroAndTooSmallBuffersFail) {
  UseFile(kRegedit4 + kTestKeyLine + "\"Value1\"=\"Value1\"\n\"Empty\"=\"\"\n");
  HKEY key = nullptr;
  ASSERT_EQ(platform::RegOpenKeyA(platform::HKEY_LOCAL_MACHINE, "Software\\V", &key),
            platform::ERROR_SUCCESS);

  unsigned char buffer[16] = {};
  std::uint32_t type = 0;
  std::uint32_t size = sizeof buffer;
  EXPECT_EQ(platform::RegQueryValueExA(key, "value1", nullptr, &type, buffer, &size),
            platform::ERROR_SUCCESS);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(type, platform::REG_SZ);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 7), std::string("Value1\0", 7));

  size = 6;
  EXPECT_EQ(platform::RegQueryValueExA(key, "Value1", nullptr, nullptr, buffer, &size),
            platform::ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);

  size = sizeof buffer;
  EXPECT_EQ(platform::RegQueryValueExA(key, "Empty", nullptr, nullptr, buffer, &size),
            platform::ERROR_SUCCESS);
  EXPECT_EQ(size, 1u);

  size = sizeof buffer;
  EXPECT_EQ(platform::RegQueryValueExA(key, "Missing", nullptr, nullptr, buffer, &size),
            platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::RegCloseKey(key), platform::ERROR_SUCCESS);
}

TEST_F(RegistryFileTest, SubkeysOpenBelowAnOpenedKey) {
  UseFile(kRegedit4 + "[HKEY_LOCAL_MACHINE\\Software\\V\\Inner]\n\"A\"=\"1\"\n");
  HKEY outer = nullptr;
  HKEY inner = nullptr;
  ASSERT_EQ(platform::RegOpenKeyA(platform::HKEY_LOCAL_MACHINE, "Software\\V", &outer),
            platform::ERROR_SUCCESS);
  ASSERT_EQ(platform::RegOpenKeyA(outer, "inner", &inner), platform::ERROR_SUCCESS);
  std::uint32_t size = 0;
  EXPECT_EQ(platform::RegQueryValueExA(inner, "A", nullptr, nullptr, nullptr, &size),
            platform::ERROR_SUCCESS);
  EXPECT_EQ(size, 2u);
  platform::RegCloseKey(inner);
  platform::RegCloseKey(outer);
}

TEST_F(RegistryFileTest, MissingOrUnreadableFileOpensNoKeyAndCreatesNothing) {
  platform::SetRegistryFilePathForTesting(folder / "absent.reg");
  HKEY key = reinterpret_cast<HKEY>(&folder);
  EXPECT_EQ(platform::RegOpenKeyA(platform::HKEY_LOCAL_MACHINE, "Software", &key),
            platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  EXPECT_FALSE(std::ifstream(folder / "absent.reg").good());

  // A folder where the file should be cannot be read, whoever runs the test.
  platform::SetRegistryFilePathForTesting(folder.path());
  EXPECT_EQ(platform::RegOpenKeyA(platform::HKEY_LOCAL_MACHINE, "Software", &key),
            platform::ERROR_ACCESS_DENIED);
}

TEST(FormatRegFile, WritesTheLinesTheRegistryEditorWrites) {
  std::string text;
  ASSERT_TRUE(platform::FormatRegFile(
      "Software\\V",
      {{"Server", platform::TextValue("db\\host \"a\"")},
       {"Port", platform::DwordValue(0x1538)},
       {"", platform::TextValue("default")},
       {"Secret", platform::BinaryValue(Bytes({0x01, 0xAB}))},
       {"Big", {platform::REG_QWORD, Bytes({1, 2, 3, 4, 5, 6, 7, 8})}}},
      text));
  EXPECT_EQ(text,
            "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\V]\n"
            "\"Server\"=\"db\\\\host \\\"a\\\"\"\n\"Port\"=dword:00001538\n@=\"default\"\n"
            "\"Secret\"=hex:01,ab\n\"Big\"=hex(b):01,02,03,04,05,06,07,08\n\n");
}

TEST_F(RegistryFileTest, WrittenValuesReadBackTheSame) {
  std::string everyByte;
  for (int i = 0; i < 256; ++i) everyByte.push_back(static_cast<char>(i));
  const std::vector<platform::NamedRegistryValue> values = {
      {"Quotes \"and\" \\backslashes\\", platform::TextValue("C:\\dir\\ \"q\" \\\\ \\")},
      {"Comment-like", platform::TextValue("; not a comment ]")},
      {"Non-ASCII \xE9", platform::TextValue("\xC3\xA9t\xE9 \xFF\x80\xFE")},
      {"Carriage return", platform::TextValue("a\rb\r")},
      {"Empty text", platform::TextValue("")},
      {"", platform::TextValue("the default value")},
      {"Lowest", platform::DwordValue(0)},
      {"Highest", platform::DwordValue(0xFFFFFFFF)},
      {"Short dword", {platform::REG_DWORD, Bytes({0x01, 0x02})}},
      {"Every byte, over many lines", platform::BinaryValue(everyByte)},
      {"No bytes", platform::BinaryValue("")},
      {"Qword", {platform::REG_QWORD, Bytes({0xFF, 0, 0, 0, 0, 0, 0, 0x80})}},
  };
  std::string text;
  ASSERT_TRUE(platform::FormatRegFile("Software\\Vantrel\\Key", values, text));
  EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 20) << "the long value is not wrapped";

  platform::RegistryHive hive = platform::ParseRegFile(text);
  auto key = hive.find("software\\vantrel\\key");
  ASSERT_NE(key, hive.end());
  EXPECT_EQ(key->second.values.size(), values.size());
  UseFile(text);
  for (const platform::NamedRegistryValue& written : values) {
    auto parsed = key->second.values.find(platform::FoldCase(written.name));
    ASSERT_NE(parsed, key->second.values.end()) << written.name;
    EXPECT_EQ(parsed->second.type, written.value.type) << written.name;
    EXPECT_EQ(parsed->second.data, written.value.data) << written.name;

    std::optional<RegistryValue> queried =
        Query("Software\\Vantrel\\Key", written.name.c_str());
    ASSERT_TRUE(queried) << written.name;
    EXPECT_EQ(queried->type, written.value.type) << written.name;
    EXPECT_EQ(queried->data, written.value.data) << written.name;
  }
}

// What the Registry Editor writes, and so reads the same whatever the ANSI code page.
TEST(RegeditFileBytes, AreUtf16LeWithTheByteOrderMarkAndCrLf) {
  std::string bytes;
  ASSERT_TRUE(platform::RegeditFileBytes("A\n\"\xC3\x89\xE5\x8C\x97\xF0\x9F\x98\x80\"\n", bytes));
  EXPECT_EQ(bytes, Bytes({0xFF, 0xFE, 'A', 0, '\r', 0, '\n', 0, '"', 0, 0xC9, 0x00, 0x17, 0x53,
                          0x3D, 0xD8, 0x00, 0xDE, '"', 0, '\r', 0, '\n', 0}));
  ASSERT_TRUE(platform::RegeditFileBytes("", bytes));
  EXPECT_EQ(bytes, "\xFF\xFE");
  // Bytes that are not UTF-8 have no UTF-16 form.
  bytes = "left over";
  EXPECT_FALSE(platform::RegeditFileBytes("caf\xE9\n", bytes));
  EXPECT_EQ(bytes, "");
}

TEST_F(RegistryFileTest, TheRegeditFormReadsBackAsTheEightBitForm) {
  const std::vector<platform::NamedRegistryValue> values = {
      {"DatabaseName", platform::TextValue("\xC3\x89" "coles donn\xC3\xA9" "es")},
      {"Username", platform::TextValue("\xC5\x99" "editel \xE5\x8C\x97\xE4\xBA\xAC")},
      {"Port", platform::DwordValue(5433)},
      {"Every byte", platform::BinaryValue(Bytes({0x00, 0x7F, 0x80, 0xFF}))},
  };
  std::string text;
  ASSERT_TRUE(platform::FormatRegFile("Software\\Vantrel\\Key", values, text));
  std::string bytes;
  ASSERT_TRUE(platform::RegeditFileBytes(text, bytes));
  EXPECT_EQ(platform::ParseRegFile(bytes).at("software\\vantrel\\key").values.size(), values.size());
  UseFile(bytes);
  for (const platform::NamedRegistryValue& written : values) {
    std::optional<RegistryValue> queried = Query("Software\\Vantrel\\Key", written.name.c_str());
    ASSERT_TRUE(queried) << written.name;
    EXPECT_EQ(queried->type, written.value.type) << written.name;
    EXPECT_EQ(queried->data, written.value.data) << written.name;
  }
}

TEST(FormatRegFile, RefusesValuesTheFormatCannotCarry) {
  struct Case {
    const char* what;
    platform::NamedRegistryValue value;
  } cases[] = {
      {"a line feed in a text", {"A", platform::TextValue("two\nlines")}},
      {"a line feed in a name", {"A\nB", platform::DwordValue(1)}},
      {"a text without its zero byte", {"A", {platform::REG_SZ, "abc"}}},
      {"an empty text value", {"A", {platform::REG_SZ, ""}}},
      {"an expandable text", {"A", {platform::REG_EXPAND_SZ, std::string("%x%\0", 4)}}},
      {"a multi-text", {"A", {platform::REG_MULTI_SZ, std::string("a\0\0", 3)}}},
  };
  for (const Case& c : cases) {
    std::string text = "left over";
    EXPECT_FALSE(platform::FormatRegFile("Software\\V", {{"Fine", platform::DwordValue(1)},
                                                         c.value},
                                         text))
        << c.what;
    EXPECT_EQ(text, "") << c.what;
  }
}

TEST(RegistryFilePath, IsTheBuiltInFileUnlessATestPointsElsewhere) {
  EXPECT_EQ(platform::RegistryFilePath(), VTL_TEST_REGISTRY_FILE);
  platform::SetRegistryFilePathForTesting("/elsewhere.reg");
  EXPECT_EQ(platform::RegistryFilePath(), "/elsewhere.reg");
  platform::SetRegistryFilePathForTesting("");
  EXPECT_EQ(platform::RegistryFilePath(), VTL_TEST_REGISTRY_FILE);
}

}  // namespace
