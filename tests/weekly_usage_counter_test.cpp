#include "counting/weekly_usage_counter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

TEST(WeeklyUsageCounterTest, CountsEachCombinationOfTextsAndWeekOnceWithItsUses) {
  SetTimeZone("UTC");
  WeeklyUsageCounter counter;
  counter.Add("ann", "PC1", "North", "Chat", "2020-03-02 09:00:00");  // week 9 of 2020
  counter.Add("ann", "PC1", "North", "Chat", "2020-03-08 23:00:00");  // the same week
  counter.Add("ann ", "PC1", "North", "Chat", "2020-03-03 09:00:00");  // another login text
  counter.Add("ann", "PC1", "North", "Chat", "2020-03-09 09:00:00");  // week 10
  counter.Add("ann", "PC1", "North", "Chat", "2019-03-04 09:00:00");  // week 9 of 2019
  counter.Add("", "", "", "", "2020-03-04 09:00:00");                 // null texts
  EXPECT_EQ(counter.rows(), 6u);
  EXPECT_EQ(counter.combinations(), 5u);

  std::map<std::string, std::uint64_t> week9;
  for (UsageRecord record : counter.TakeWeek(2020, 9)) {
    EXPECT_EQ(record.time, "");
    week9[record.teacherLoginName + "|" + record.teacherMachineName + "|" + record.schoolName +
          "|" + record.featureName] += record.uses;
  }
  EXPECT_EQ(week9, (std::map<std::string, std::uint64_t>{
                       {"ann|PC1|North|Chat", 2}, {"ann |PC1|North|Chat", 1}, {"|||", 1}}));
  EXPECT_EQ(counter.TakeWeek(2020, 10).size(), 1u);
  EXPECT_EQ(counter.TakeWeek(2019, 9).at(0).uses, 1u);
  EXPECT_TRUE(counter.TakeWeek(2020, 11).empty());
  EXPECT_TRUE(counter.TakeWeek(2021, 9).empty());
  // A week taken is forgotten; the teachers stay: "ann" and "ann " are one key.
  EXPECT_TRUE(counter.TakeWeek(2020, 9).empty());
  EXPECT_EQ(counter.combinations(), 5u);
  EXPECT_EQ(counter.DistinctTeacherKeys(), 2u);
}

TEST(WeeklyUsageCounterTest, UsesBeyondWhatASlotHoldsAreCountedBesideIt) {
  SetTimeZone("UTC");
  WeeklyUsageCounter counter(3);  // a slot holds 3 uses here
  for (int i = 0; i < 10; ++i) counter.Add("ann", "PC1", "North", "Chat", "2020-03-02 09:00:00");
  for (int i = 0; i < 3; ++i) counter.Add("bob", "PC1", "North", "Chat", "2020-03-02 09:00:00");
  counter.Add("ann", "PC1", "North", "Quiz", "2020-03-02 09:00:00");
  std::map<std::string, std::uint64_t> uses;
  for (const CountedUsage& record : counter.TakeWeek(2020, 9)) {
    uses[std::string(record.teacherLoginName) + "|" + std::string(record.featureName)] =
        record.uses;
  }
  EXPECT_EQ(uses, (std::map<std::string, std::uint64_t>{
                      {"ann|Chat", 10}, {"bob|Chat", 3}, {"ann|Quiz", 1}}));
}

TEST(WeeklyUsageCounterTest, EqualNumbersOnlyForEqualTextsInEveryWeek) {
  SetTimeZone("UTC");
  WeeklyUsageCounter counter;
  const char* const times[] = {"2020-03-02 09:00:00", "2020-03-09 09:00:00"};  // weeks 9, 10
  for (const char* time : times) {
    counter.Add("ann", "PC1", "North", "Chat", time);
    counter.Add("ann", "PC1", "North", "Quiz", time);
    counter.Add("ann", "PC1", "North ", "Chat", time);  // untrimmed: other texts, other number
    counter.Add("bob", "PC1", "North", "Chat ", time);
    counter.Add("an", "nPC1", "North", "Chat", time);   // the same bytes joined
  }
  std::vector<CountedUsage> all;
  for (int week : {9, 10}) {
    for (const CountedUsage& record : counter.TakeWeek(2020, week)) all.push_back(record);
  }
  ASSERT_EQ(all.size(), 10u);
  for (const CountedUsage& a : all) {
    for (const CountedUsage& b : all) {
      bool sameTeacher = a.teacherLoginName == b.teacherLoginName &&
                         a.teacherMachineName == b.teacherMachineName &&
                         a.schoolName == b.schoolName;
      EXPECT_EQ(a.teacherNumber == b.teacherNumber, sameTeacher);
      EXPECT_EQ(a.featureNumber == b.featureNumber, a.featureName == b.featureName);
      EXPECT_EQ(a.schoolNumber == b.schoolNumber, a.schoolName == b.schoolName);
    }
    EXPECT_NE(a.teacherNumber, CountedUsage::kNoNumber);
    EXPECT_NE(a.featureNumber, CountedUsage::kNoNumber);
    EXPECT_NE(a.schoolNumber, CountedUsage::kNoNumber);
  }
}

}  // namespace
