/*
 * WriteTeacherCountReport is checked through WrittenReport and the Lines helper from the support
 * header. Each distinct teacher is listed once as login/machine/school with every part trimmed, in
 * unsigned byte order. Three empty lines and "Total Number: n" follow. Each expected report is
 * compared byte for byte.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "reports/report_writers.h"
#include "tests/support/report_bytes.h"

namespace {

// Builds a record with the feature "Chat" and a fixed time; uses defaults to 1.
UsageRecord Use(std::string login, std::string machine, std::string school,
                std::uint64_t uses = 1) {
  UsageRecord record{std::move(login), std::move(machine), std::move(school), "Chat",
                     "2020-03-02 10:00:00"};
  record.uses = uses;
  return record;
}

// The first and third records are the same teacher, so the total is 2 and asmith sorts before
// jdoe.
TEST(TeacherCountTest, ListsDistinctTeachersThenThreeEmptyLinesAndTheTotal) {
  UsageRecordList records = {Use("jdoe", "PC7", "Oak Hill"), Use("asmith", "PC2", "Oak Hill"),
                             Use("jdoe", "PC7", "Oak Hill")};
  EXPECT_EQ(WrittenReport(WriteTeacherCountReport, records),
            Lines({"Teacher", "asmith/PC2/Oak Hill", "jdoe/PC7/Oak Hill", "", "", "",
                   "Total Number: 2"}));
}

// Spaces and CR LF are trimmed but a tab is not. So "jdoe\t" stays a second teacher and sorts
// first, since tab (0x09) is below '/'. Whitespace-only names become empty and give "//". A line
// feed inside a name breaks the written line, and a record's use count never adds teachers.
TEST(TeacherCountTest, KeysAreTrimmedAndOrderedByUnsignedBytes) {
  struct Case {
    const char* what;
    UsageRecordList records;
    std::string bytes;
  } cases[] = {
      {"trimmed fields make one teacher, a trailing tab another",
       {Use("  jdoe \r\n", " PC7", "Oak Hill\n"), Use("jdoe", "PC7", "Oak Hill"),
        Use("jdoe\t", "PC7", "Oak Hill")},
       Lines({"Teacher", "jdoe\t/PC7/Oak Hill", "jdoe/PC7/Oak Hill", "", "", "",
              "Total Number: 2"})},
      {"upper case before lower case",
       {Use("jdoe", "PC7", "Oak Hill"), Use("JDoe", "PC7", "Oak Hill")},
       Lines({"Teacher", "JDoe/PC7/Oak Hill", "jdoe/PC7/Oak Hill", "", "", "", "Total Number: 2"})},
      {"the slash before every letter",
       {Use("ab", "PC1", "X"), Use("a", "PC1", "X")},
       Lines({"Teacher", "a/PC1/X", "ab/PC1/X", "", "", "", "Total Number: 2"})},
      {"bytes above 0x7F after ASCII",
       {Use("\xc3\xa9mile", "PC1", "X"), Use("zed", "PC1", "X")},
       Lines({"Teacher", "zed/PC1/X", "\xc3\xa9mile/PC1/X", "", "", "", "Total Number: 2"})},
      {"the same login on two machines and in two schools",
       {Use("jdoe", "PC7", "Oak Hill"), Use("jdoe", "PC8", "Oak Hill"), Use("jdoe", "PC7", "Elm")},
       Lines({"Teacher", "jdoe/PC7/Elm", "jdoe/PC7/Oak Hill", "jdoe/PC8/Oak Hill", "", "", "",
              "Total Number: 3"})},
      {"empty names", {Use("", "", ""), Use(" ", "\r\n", "")},
       Lines({"Teacher", "//", "", "", "", "Total Number: 1"})},
      {"commas unquoted", {Use("smith, j", "PC1", "Elm, Park")},
       Lines({"Teacher", "smith, j/PC1/Elm, Park", "", "", "", "Total Number: 1"})},
      {"a line feed inside a name splits the line", {Use("a\nb", "PC1", "X")},
       Lines({"Teacher", "a", "b/PC1/X", "", "", "", "Total Number: 1"})},
      {"uses count teachers once", {Use("jdoe", "PC7", "Oak Hill", 5000000000)},
       Lines({"Teacher", "jdoe/PC7/Oak Hill", "", "", "", "Total Number: 1"})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WrittenReport(WriteTeacherCountReport, c.records), c.bytes) << c.what;
}

// Two keys that share their first 600 bytes must stay two full lines, neither truncated nor
// merged.
TEST(TeacherCountTest, LongKeysAreNeitherCutNorMerged) {
  std::string common(600, 'a');
  UsageRecordList records = {Use(common + "1", "PC1", "X"), Use(common + "2", "PC1", "X")};
  EXPECT_EQ(
      WrittenReport(WriteTeacherCountReport, records),
      Lines({"Teacher", common + "1/PC1/X", common + "2/PC1/X", "", "", "", "Total Number: 2"}));
}

TEST(TeacherCountTest, ManyTeachersAreAllListedAndCounted) {
  UsageRecordList records;
  std::string expected = "Teacher\r\n";
  // Each of 900 teachers appears twice, so the total is 900 and each is listed once in order.
  for (int i = 100; i < 1000; ++i) {  // same width: numeric order is byte order
    records.push_back(Use("t" + std::to_string(i), "PC", "X"));
    records.push_back(Use("t" + std::to_string(i), "PC", "X"));
    expected += "t" + std::to_string(i) + "/PC/X\r\n";
  }
  EXPECT_EQ(WrittenReport(WriteTeacherCountReport, records),
            expected + "\r\n\r\n\r\nTotal Number: 900\r\n");
}

}  // namespace
