/*
 * Tests the top and bottom school ranking writers on in-memory usage records. Each case builds
 * records, writes both reports through WrittenReport and compares the exact bytes. Together the
 * cases pin down ordering by total uses, byte-order ties, the cap of 51 rows below the header,
 * that names are written without quoting, and that totals add each record's uses field beyond 32
 * bits.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "reports/report_writers.h"
#include "tests/support/report_bytes.h"

namespace {

// Every field except the school is fixed, so records differ only in school and count; the count
// defaults to 1.
UsageRecord Use(std::string school, std::uint64_t uses = 1) {
  UsageRecord record{"jdoe", "PC7", std::move(school), "Chat", "2020-03-02 10:00:00"};
  record.uses = uses;
  return record;
}

// uses records of school.
void AddUses(UsageRecordList& records, const std::string& school, int uses) {
  // Adds the given number of separate one-use records, not a single record carrying that count.
  for (int i = 0; i < uses; ++i) records.push_back(Use(school));
}

TEST(SchoolRankingsTest, TopAndBottomRankTheSameUsesInOppositeOrders) {
  // In the 32-bit case, Oak Hill totals 4294967295 + 2 = 4294967297 and Elm Park 3 + 1 = 4, so the
  // totals must not wrap at 2^32. In the byte-order case, "Oak Hill" (2) and "oak hill" (1) are
  // counted apart, and the empty name ranks first with 4.
  struct Case {
    const char* what;
    UsageRecordList records;
    std::string top;
    std::string bottom;
  } cases[] = {
      {"worked example", {}, Lines({"school,features used", "Oak Hill,40", "Elm Park,12", "Pine Ridge,7"}),
       Lines({"school,time feature used", "Pine Ridge,7", "Elm Park,12", "Oak Hill,40"})},
      {"one school", {Use("Oak Hill"), Use("Oak Hill"), Use("Oak Hill")},
       Lines({"school,features used", "Oak Hill,3"}),
       Lines({"school,time feature used", "Oak Hill,3"})},
      {"names compared byte for byte, commas and empty names unquoted",
       {Use("oak hill"), Use("Oak Hill"), Use("Oak Hill"), Use("Elm, Park"), Use("Elm, Park"),
        Use("Elm, Park"), Use(""), Use(""), Use(""), Use("")},
       Lines({"school,features used", ",4", "Elm, Park,3", "Oak Hill,2", "oak hill,1"}),
       Lines({"school,time feature used", "oak hill,1", "Oak Hill,2", "Elm, Park,3", ",4"})},
      {"a line feed inside a name", {Use("North\nEast")},
       Lines({"school,features used", "North", "East,1"}),
       Lines({"school,time feature used", "North", "East,1"})},
      {"a record counts its uses, beyond 32 bits",
       {Use("Oak Hill", 4294967295), Use("Oak Hill", 2), Use("Elm Park", 3), Use("Elm Park")},
       Lines({"school,features used", "Oak Hill,4294967297", "Elm Park,4"}),
       Lines({"school,time feature used", "Elm Park,4", "Oak Hill,4294967297"})},
  };
  // The worked example's records are appended after the array is built, in the order Pine Ridge,
  // Oak Hill, Elm Park. The top report still lists 40, 12, 7, so rows follow their totals and not
  // the order in which schools first appear.
  AddUses(cases[0].records, "Pine Ridge", 7);
  AddUses(cases[0].records, "Oak Hill", 40);
  AddUses(cases[0].records, "Elm Park", 12);
  for (const Case& c : cases) {
    EXPECT_EQ(WrittenReport(WriteTopSchoolsReport, c.records), c.top) << c.what;
    EXPECT_EQ(WrittenReport(WriteBottomSchoolsReport, c.records), c.bottom) << c.what;
  }
}

TEST(SchoolRankingsTest, AtMostFiftyOneRows) {
  // Counts around the cut: with 60 schools the top report keeps s60 down to s10 and the bottom
  // report keeps s1 up to s51.
  for (int schools : {50, 51, 52, 60}) {
    // School s<i> has i uses: distinct totals, so every order is fixed.
    UsageRecordList records;
    for (int i = 1; i <= schools; ++i) AddUses(records, "s" + std::to_string(i), i);
    std::string top = "school,features used\r\n";
    for (int i = schools; i >= 1 && i > schools - 51; --i) {
      top += "s" + std::to_string(i) + "," + std::to_string(i) + "\r\n";
    }
    std::string bottom = "school,time feature used\r\n";
    for (int i = 1; i <= schools && i <= 51; ++i) {
      bottom += "s" + std::to_string(i) + "," + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(WrittenReport(WriteTopSchoolsReport, records), top) << schools << " schools";
    EXPECT_EQ(WrittenReport(WriteBottomSchoolsReport, records), bottom) << schools << " schools";
  }
}

// The first school of each report is fixed by its unique total. The remaining 50 rows must be s101
// to s150 in ascending byte order in both reports, even though the schools were met descending;
// s151 to s160 appear in neither.
TEST(SchoolRankingsTest, EqualUsesStandInByteOrderSoThatTheCutDependsOnTheUsesAlone) {
  // 60 schools of 2 uses each, met in descending byte order, and one of 1 and one of 3: the 51
  // rows written are the same whatever order the schools were met or counted in.
  UsageRecordList records;
  AddUses(records, "most", 3);
  // Adding 100 keeps every name at three digits, so byte order matches numeric order.
  for (int i = 60; i >= 1; --i) AddUses(records, "s" + std::to_string(100 + i), 2);
  AddUses(records, "least", 1);
  std::string top = "school,features used\r\nmost,3\r\n";
  std::string bottom = "school,time feature used\r\nleast,1\r\n";
  for (int i = 1; i <= 50; ++i) {
    std::string row = "s" + std::to_string(100 + i) + ",2\r\n";
    top += row;
    bottom += row;
  }
  EXPECT_EQ(WrittenReport(WriteTopSchoolsReport, records), top);
  EXPECT_EQ(WrittenReport(WriteBottomSchoolsReport, records), bottom);
}

}  // namespace
