#include "platform/profile_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

class ProfileFileTest : public ::testing::Test {
 protected:
  std::string WithFile(const std::string& bytes) {
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return path;
  }
  TempDir folder;
  std::string path = folder / "vtlDB.ini";
};

TEST_F(ProfileFileTest, StringValuesFollowTheWindowsRules) {
  struct Case {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    const char* defaultText;
    std::uint32_t size;
    std::string expected;
  } cases[] = {
      {"names without regard to case, value keeps its case", "[dbinfo]\nIPADDRESS=Db.Host\n",
       "DBInfo", "ipAddress", "", 255, "Db.Host"},
      {"blanks around the names passed in", "[DBInfo]\nport=1\n", "  DBInfo ", " port  ", "",
       255, "1"},
      {"lines, names and values trimmed", " \t[ DBInfo ]\v\n \t key \t = \t v a l \t\v\n",
       "DBInfo", "key", "", 255, "v a l"},
      {"CR LF lines", "[DBInfo]\r\na=1\r\nb=2\r\n", "DBInfo", "b", "", 255, "2"},
      {"lone CR lines", "[DBInfo]\ra=1\rb=2\r", "DBInfo", "b", "", 255, "2"},
      {"one pair of double quotes removed, inner blanks stay", "[S]\nk=\"  p w  \"\n", "S", "k",
       "", 255, "  p w  "},
      {"single quotes removed", "[S]\nk='x'\n", "S", "k", "", 255, "x"},
      {"only one pair removed", "[S]\nk=\"\"x\"\"\n", "S", "k", "", 255, "\"x\""},
      {"unmatched quotes stay", "[S]\nk=\"x'\n", "S", "k", "", 255, "\"x'"},
      {"a lone quote stays", "[S]\nk=\"\n", "S", "k", "", 255, "\""},
      {"no inline comments", "[S]\nk=b ;c\n", "S", "k", "", 255, "b ;c"},
      {"';' and '#' inside a value", "[S]\npassword=se;cr#et\n", "S", "password", "", 255,
       "se;cr#et"},
      {"';' starts a comment line", "[S]\n ;k=1\nk=2\n", "S", "k", "", 255, "2"},
      {"'#' does not", "[S]\n#k=1\n", "S", "#k", "", 255, "1"},
      {"'#' line is not the key without it", "[S]\n#k=1\n", "S", "k", "none", 255, "none"},
      {"text after the section's ']' is ignored", "[S] trailing\nk=1\n", "S", "k", "", 255, "1"},
      {"keys before the first section are out of reach", "k=0\n[S]\n", "S", "k", "d", 255, "d"},
      {"first key of a name wins", "[S]\nk=1\nK=2\n", "S", "k", "", 255, "1"},
      {"only the first section of a name is searched", "[S]\na=1\n[T]\n[s]\nk=2\n", "S", "k",
       "d", 255, "d"},
      {"a line without '=' is no key", "[S]\nk\nk=2\n", "S", "k", "", 255, "2"},
      {"empty value", "[S]\nk=\n", "S", "k", "d", 255, ""},
      {"missing key: default without trailing blanks", "[S]\n", "S", "k", " d  ", 255, " d"},
      {"missing section", "[T]\nk=1\n", "S", "k", "d", 255, "d"},
      {"a UTF-8 byte-order mark before the first section", "\xEF\xBB\xBF[S]\nk=1\n", "S", "k",
       "d", 255, "1"},
      {"a byte-order mark only at the start", "[S]\n\xEF\xBB\xBFk=1\n", "S", "k", "d", 255,
       "d"},
      {"null default", "[S]\n", "S", "k", nullptr, 255, ""},
      {"value cut to size - 1", "[S]\nk=abcdef\n", "S", "k", "", 4, "abc"},
      {"default cut to size - 1", "[S]\n", "S", "k", "abcdef", 3, "ab"},
      {"UTF-16LE file", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xE9\0", 18), "S", "k", "",
       255, "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    char buffer[300];
    std::memset(buffer, 'X', sizeof buffer);
    std::uint32_t count = platform::GetPrivateProfileStringA(
        c.section, c.key, c.defaultText, buffer, c.size, WithFile(c.file).c_str());
    EXPECT_EQ(std::string(buffer), c.expected) << c.name;
    EXPECT_EQ(count, c.expected.size()) << c.name;
  }
}

TEST_F(ProfileFileTest, MissingFileGivesTheDefault) {
  char buffer[16];
  EXPECT_EQ(platform::GetPrivateProfileStringA("S", "k", "dflt", buffer, sizeof buffer,
                                               (folder / "absent.ini").c_str()),
            4u);
  EXPECT_STREQ(buffer, "dflt");
  EXPECT_EQ(platform::GetPrivateProfileIntA("S", "k", -1, (folder / "absent.ini").c_str()),
            4294967295u);
}

TEST_F(ProfileFileTest, NumbersFollowTheWindowsRules) {
  struct Case {
    std::string line;  // in section S; "" for no key at all
    int defaultValue;
    std::uint32_t expected;
  } cases[] = {
      {"", -1, 4294967295u},       {"k=", 7, 7u},
      {"k=5432", -1, 5432u},       {"k=-1", 0, 4294967295u},
      {"k=+1", 0, 1u},             {"k=4294967296", 0, 0u},
      {"k=4294967297", 0, 1u},     {"k=-4294967297", 0, 4294967295u},
      {"k=42A94967297", 0, 42u},   {"k=B4294967297", 7, 0u},
      {"k=0x1F", 0, 31u},          {"k=0X1F", 0, 0u},
      {"k=0o17", 0, 15u},          {"k=0b101", 0, 5u},
      {"k=0b102", 0, 2u},          {"k=056", 0, 56u},
      {"k=-0x10", 0, 4294967280u}, {"k=\" \x01 12\"", 0, 12u},
      {"k=12 34", 0, 12u},         {"k=port", -1, 0u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::GetPrivateProfileIntA("S", "k", c.defaultValue,
                                              WithFile("[S]\n" + c.line + "\n").c_str()),
              c.expected)
        << c.line;
  }
}

}  // namespace
