/*
 * Tests the report writer that totals usage records per feature name and lists one row per name,
 * largest total first, under a "Feature,Total" header. A table of cases compares the exact bytes
 * written, including names that differ only by case or trailing spaces and names holding commas or
 * line feeds. A second test checks ordering, uniqueness and totals over a generated input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "reports/report_writers.h"
#include "tests/support/report_bytes.h"

namespace {

// Every field but the feature name and its use count is fixed, so only those two can affect
// grouping; a record counts once unless uses is given.
UsageRecord Use(std::string feature, std::uint64_t uses = 1) {
  UsageRecord record{"jdoe", "PC7", "Oak Hill", std::move(feature), "2020-03-02 10:00:00"};
  record.uses = uses;
  return record;
}

TEST(FeatureRankingTest, RanksFeaturesByTheirUsesMostUsedFirst) {
  struct Case {
    const char* what;
    UsageRecordList records;
    std::string bytes;
  } cases[] = {
      {"worked example",
       {Use("Chat"), Use("Web Limit"), Use("Blank Screen"), Use("Blank Screen"), Use("Web Limit"),
        Use("Blank Screen")},
       Lines({"Feature,Total", "Blank Screen,3", "Web Limit,2", "Chat,1"})},
      {"a single record", {Use("Chat")}, Lines({"Feature,Total", "Chat,1"})},
      {"names are neither trimmed nor folded",
       {Use("Chat "), Use("Chat "), Use("Chat "), Use("Chat"), Use("Chat"), Use("chat")},
       Lines({"Feature,Total", "Chat ,3", "Chat,2", "chat,1"})},
      {"commas and empty names unquoted", {Use("Web, Limit"), Use(""), Use("")},
       Lines({"Feature,Total", ",2", "Web, Limit,1"})},
      {"a line feed inside a name", {Use("two\nlines")},
       Lines({"Feature,Total", "two", "lines,1"})},
      {"a record counts its uses", {Use("Chat", 3), Use("Quiz"), Use("Quiz"), Use("Chat")},
       Lines({"Feature,Total", "Chat,4", "Quiz,2"})},
      {"counts beyond 32 bits", {Use("Chat", 4294967295), Use("Chat", 2), Use("Quiz", 4294967296)},
       Lines({"Feature,Total", "Chat,4294967297", "Quiz,4294967296"})},
  };
  // The case's label is printed with any mismatch, so a failure names its case.
  for (const Case& c : cases)
    EXPECT_EQ(WrittenReport(WriteFeatureRankingReport, c.records), c.bytes) << c.what;
}

TEST(FeatureRankingTest, EveryFeatureHasOneRowAndTheTotalsAddUpToTheRecords) {
  UsageRecordList records;
  std::map<std::string, std::uint64_t> expected;
  for (unsigned i = 0; i < 2000; ++i) {
    // 7919 and 137 are both prime, so the residues cycle through all 137 names every 137 records;
    // 2000 = 14 × 137 + 82 gives 82 names 15 uses and 55 names 14, so totals tie and ordering is
    // checked with ≤.
    std::string feature = "Feature " + std::to_string((i * 7919u) % 137u);
    records.push_back(Use(feature));
    ++expected[feature];
  }
  std::istringstream file(WrittenReport(WriteFeatureRankingReport, records));
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_EQ(line, "Feature,Total\r");
  std::map<std::string, std::uint64_t> written;
  // Starting at UINT64_MAX lets the first row pass the ordering check.
  std::uint64_t previous = UINT64_MAX, sum = 0;
  while (std::getline(file, line)) {
    ASSERT_EQ(line.back(), '\r');
    // The count follows the last comma, since a name may itself hold commas.
    std::size_t comma = line.rfind(',');
    // stoull stops at the trailing '\r', so the line end does not disturb the number.
    std::uint64_t count = std::stoull(line.substr(comma + 1));
    EXPECT_LE(count, previous) << "rows must be ordered by total, largest first";
    previous = count;
    sum += count;
    // emplace fails on a name seen before, catching a feature split over two rows.
    EXPECT_TRUE(written.emplace(line.substr(0, comma), count).second) << line;
  }
  EXPECT_EQ(written, expected);
  // Each generated record has one use, so the totals must add up to the record count, 2000.
  EXPECT_EQ(sum, records.size());
}

}  // namespace
