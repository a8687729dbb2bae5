/*
 * WriteTopTeachersReport is checked byte for byte. The header is "Teacher, School Name", then one
 * column per feature name in byte order, then Total. A row is keyed by the trimmed login, machine
 * and school. Its school cell shows the untrimmed school spelling with the most uses, and ties go
 * to the least in byte order. Rows run by descending total, at most fifty of them.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>
#include <string>

#include "reports/report_writers.h"
#include "tests/support/report_bytes.h"

namespace {

// Builds a record with the given feature and a fixed time; uses defaults to 1.
UsageRecord Use(std::string login, std::string machine, std::string school, std::string feature,
                std::uint64_t uses = 1) {
  UsageRecord record{std::move(login), std::move(machine), std::move(school), std::move(feature),
                     "2020-03-02 10:00:00"};
  record.uses = uses;
  return record;
}

// ann at North has 2 Chat and 1 Blank Screen, 3 in all, so her row comes first. ann at South is a
// separate row because the school is part of the key.
TEST(TopTeachersTest, WorkedExample) {
  UsageRecordList records = {
      Use("ann", "PC1", "North", "Chat"), Use("ann", "PC1", "North", "Chat"),
      Use("ann", "PC1", "North", "Blank Screen"), Use("bob", "PC2", "North", "Chat"),
      Use("ann", "PC1", "South", "Quiz")};
  std::string header = "Teacher, School Name,Blank Screen,Chat,Quiz,Total";
  std::string first = "ann/PC1,North,1,2,0,3";
  // The last two rows have the same total and may stand in either order.
  std::string bytes = WrittenReport(WriteTopTeachersReport, records);
  EXPECT_TRUE(bytes == Lines({header, first, "bob/PC2,North,0,1,0,1", "ann/PC1,South,0,0,1,1"}) ||
              bytes == Lines({header, first, "ann/PC1,South,0,0,1,1", "bob/PC2,North,0,1,0,1"}))
      << bytes;
}

TEST(TopTeachersTest, RowsAndColumns) {
  struct Case {
    const char* what;
    UsageRecordList records;
    std::string bytes;
  } cases[] = {
      {"trimmed names make one teacher; the school column is that of the texts with the most "
       "uses, untrimmed, whichever record comes first",
       {Use("ann", "PC1", "North", "Quiz"), Use("  ann\r\n", "PC1 ", "North ", "Chat"),
        Use("  ann\r\n", "PC1 ", "North ", "Quiz")},
       Lines({"Teacher, School Name,Chat,Quiz,Total", "ann/PC1,North ,1,2,3"})},
      {"the school column is the spelling most of the teacher's uses have, whatever login and "
       "machine spellings they came with",
       {Use("jdoe", "PC1", "Oak Hill ", "Chat", 3), Use(" jdoe", "PC1", "Oak Hill", "Chat", 2),
        Use("jdoe ", "PC1", "Oak Hill", "Chat", 2)},
       Lines({"Teacher, School Name,Chat,Total", "jdoe/PC1,Oak Hill,7,7"})},
      {"of texts with equal uses the school column is that of the least in byte order",
       {Use("ann", "PC1", "North", "Chat"), Use("ann", "PC1", " North", "Chat")},
       Lines({"Teacher, School Name,Chat,Total", "ann/PC1, North,2,2"})},
      {"columns in byte order; feature names not trimmed",
       {Use("ann", "PC1", "North", "chat"), Use("ann", "PC1", "North", "Chat Log"),
        Use("ann", "PC1", "North", "Chat "), Use("ann", "PC1", "North", "Zoom"),
        Use("ann", "PC1", "North", "Chat")},
       Lines({"Teacher, School Name,Chat,Chat ,Chat Log,Zoom,chat,Total",
              "ann/PC1,North,1,1,1,1,1,5"})},
      {"commas unquoted, empty names kept",
       {Use("smith, j", "", "Elm, Park", ""), Use("smith, j", "", "Elm, Park", "Web, Limit")},
       Lines({"Teacher, School Name,,Web, Limit,Total", "smith, j/,Elm, Park,1,1,2"})},
      {"a line feed inside a name splits its row", {Use("a\nb", "PC1", "North", "Chat")},
       Lines({"Teacher, School Name,Chat,Total", "a", "b/PC1,North,1,1"})},
      {"a record counts its uses, beyond 32 bits",
       {Use("ann", "PC1", "North", "Chat", 4294967295), Use("ann", "PC1", "North", "Quiz", 3),
        Use("bob", "PC2", "North", "Chat", 2), Use("ann", "PC1", "North", "Chat")},
       Lines({"Teacher, School Name,Chat,Quiz,Total", "ann/PC1,North,4294967296,3,4294967299",
              "bob/PC2,North,2,0,2"})},
  };
  // Case one: "North " spelling 2 uses beats "North" with 1. Case two: "Oak Hill" gathers 2 + 2
  // uses against 3. Case three: " North" wins a tie since space sorts before 'N'. Case seven:
  // 4294967295 + 1 = 4294967296 Chat uses, and the total 4294967299 overflows 32 bits.
  for (const Case& c : cases)
    EXPECT_EQ(WrittenReport(WriteTopTeachersReport, c.records), c.bytes) << c.what;
}

// The two keys share 600 bytes. The first teacher's two uses give it the top row.
TEST(TopTeachersTest, LongTeacherNamesAreNeitherCutNorMerged) {
  std::string common(600, 'a');
  UsageRecordList records = {Use(common + "1", "PC1", "North", "Chat"),
                             Use(common + "1", "PC1", "North", "Chat"),
                             Use(common + "2", "PC1", "North", "Chat")};
  EXPECT_EQ(WrittenReport(WriteTopTeachersReport, records),
            Lines({"Teacher, School Name,Chat,Total", common + "1/PC1,North,2,2",
                   common + "2/PC1,North,1,1"}));
}

// count teachers with distinct totals: t1 to t<count - 1>, where t<i> used Chat i + 1 times,
// and "low", who used Rare once and has the smallest total.
UsageRecordList Teachers(int count) {
  // "low" has a single Rare use; t1 to t<count - 1> get i + 1 Chat uses, so every total differs.
  UsageRecordList records;
  records.push_back(Use("low", "PC", "South", "Rare"));
  for (int i = 1; i < count; ++i) {
    for (int use = 0; use <= i; ++use) {
      records.push_back(Use("t" + std::to_string(i), "PC", "North", "Chat"));
    }
  }
  return records;
}

TEST(TopTeachersTest, AtMostFiftyRowsAndEveryFeatureKeepsItsColumn) {
  struct Case {
    int teachers;
    bool lowListed;
  } cases[] = {{49, true}, {50, true}, {51, false}, {60, false}};
  for (const Case& c : cases) {
    std::string expected = "Teacher, School Name,Chat,Rare,Total\r\n";
    // The expected rows run from the largest total down, stopping after fifty rows or at t1. With
    // 50 teachers low is the fiftieth row; with 51 or more it is cut.
    for (int i = c.teachers - 1; i >= 1 && i >= c.teachers - 50; --i) {
      std::string total = std::to_string(i + 1);
      expected += "t" + std::to_string(i) + "/PC,North," + total + ",0," + total + "\r\n";
    }
    // Rare keeps its column of zeros when its only user has no row.
    if (c.lowListed) expected += "low/PC,South,0,1,1\r\n";
    EXPECT_EQ(WrittenReport(WriteTopTeachersReport, Teachers(c.teachers)), expected)
        << c.teachers << " teachers";
  }
}

// Many teachers with many features each, the records interleaved: teacher t used feature f
// (t + f) % 5 + 1 times, 900 uses each in all. With every total equal, the smaller keys get the
// rows, in their order; each count stands in its feature's column.
TEST(TopTeachersTest, ManyFeaturesPerTeacherAndEqualTotalsInKeyOrder) {
  // With 300 features the counts cycle through 1 to 5, 60 times, so each teacher's total is 60 ×
  // 15 = 900. Zero-padded feature names make byte order match numeric order.
  constexpr int kTeachers = 70, kFeatures = 300;
  auto feature = [](int f) {
    std::string number = std::to_string(f);
    return "F" + std::string(4 - number.size(), '0') + number;
  };
  UsageRecordList records;
  for (int round = 0; round < 5; ++round) {
    for (int f = 0; f < kFeatures; ++f) {
      for (int t = kTeachers - 1; t >= 0; --t) {
        // Over five rounds a feature is used (t + f) % 5 + 1 times, interleaved with other
        // teachers and features.
        if (round < (t + f) % 5 + 1) {
          records.push_back(Use("t" + std::to_string(100 + t), "PC", "North", feature(f)));
        }
      }
    }
  }
  std::vector<std::string> lines = LinesOf(WrittenReport(WriteTopTeachersReport, records));
  // The header plus the fifty rows allowed; twenty teachers drop out.
  ASSERT_EQ(lines.size(), 51u);
  std::string header = "Teacher, School Name";
  for (int f = 0; f < kFeatures; ++f) header += "," + feature(f);
  EXPECT_EQ(lines[0], header + ",Total");
  // With equal totals, t100 to t149 take the rows in key order, even though their records came in
  // reverse order.
  for (int t = 0; t < 50; ++t) {
    std::string line = "t" + std::to_string(100 + t) + "/PC,North";
    for (int f = 0; f < kFeatures; ++f) line += "," + std::to_string((t + f) % 5 + 1);
    EXPECT_EQ(lines[static_cast<std::size_t>(t) + 1], line + ",900") << "row " << t;
  }
}

}  // namespace
