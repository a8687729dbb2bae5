#include "counting/weekly_usage_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <random>
#include <tuple>
#include <string>
#include <thread>
#include <vector>


namespace {

using Uses = std::map<std::string, std::uint64_t>;

std::string KeyOf(const TeacherTexts& texts) {
  return std::string(texts[kLoginText]) + "|" + std::string(texts[kMachineText]) + "|" +
         std::string(texts[kSchoolText]);
}

// The tallies as text: every teacher (the texts it shows, in key order), every feature and
// school, and the top teachers' uses per feature.
struct TalliesText {
  explicit TalliesText(const UsageTallies& tallies) {
    for (const auto& teacher : tallies.teachers()) {
      teachers.push_back(KeyOf(tallies.TextsOf(teacher)) + "=" + std::to_string(teacher.uses));
    }
    for (const auto& feature : tallies.features()) features[std::string(feature.name)] += feature.uses;
    for (const auto& school : tallies.schools()) schools[std::string(school.name)] += school.uses;
    for (const auto& top : tallies.topTeachers()) {
      for (const auto& uses : top.features) {
        topUses[KeyOf(tallies.TextsOf(tallies.teachers()[top.teacher])) + "|" +
                std::string(tallies.features()[uses.feature].name)] += uses.uses;
      }
    }
  }
  std::vector<std::string> teachers;
  Uses features, schools, topUses;
};

TEST(WeeklyUsageCounterTest, CountsEachWeekOnceWithItsUses) {
  WeeklyUsageCounter counter;
  counter.Add("ann", "PC1", "North", "Chat", 52);   // a week of the period
  counter.Add("ann", "PC1", "North", "Chat", 52);   // the same week
  counter.Add("ann ", "PC1", "North", "Chat", 52);  // another login text
  counter.Add("ann", "PC1", "North", "Chat", 53);   // the next week
  counter.Add("ann", "PC1", "North", "Chat", 0);    // the first week
  counter.Add("", "", "", "", 52);                  // null texts
  EXPECT_EQ(counter.rows(), 6u);
  EXPECT_EQ(counter.combinations(), 5u);
  EXPECT_EQ(counter.CombinationsOf(52), 3u);

  UsageTallies week9 = counter.TakeWeek(52);
  TalliesText text(week9);
  EXPECT_EQ(week9.uses(), 4u);
  // "ann" and "ann " are one key, shown with the texts met first.
  EXPECT_EQ(text.teachers, (std::vector<std::string> {"||=1", "ann|PC1|North=3"}));
  EXPECT_EQ(text.features, (Uses {{"Chat", 3}, {"", 1}}));
  EXPECT_EQ(text.schools, (Uses {{"North", 3}, {"", 1}}));
  EXPECT_EQ(text.topUses, (Uses {{"ann|PC1|North|Chat", 3}, {"|||", 1}}));
  EXPECT_EQ(counter.TakeWeek(53).uses(), 1u);
  EXPECT_EQ(counter.TakeWeek(0).teachers().size(), 1u);
  EXPECT_TRUE(counter.TakeWeek(54).empty());
  EXPECT_TRUE(counter.TakeWeek(1).empty());
  // A week taken is forgotten; the teachers stay.
  EXPECT_TRUE(counter.TakeWeek(52).empty());
  EXPECT_EQ(counter.CombinationsOf(52), 0u);
  EXPECT_EQ(counter.combinations(), 5u);
  EXPECT_EQ(counter.DistinctTeacherKeys(), 2u);
}

// Packed twice (the second time merged with the first list), with combinations added between
// and after: every combination once with all its uses, the packed ones in the order of teacher
// and feature, for numbers that differ in any of their bytes.
TEST(WeekCountsTest, PackedCombinationsAreInOrderAndCountedOnce) {
  std::mt19937_64 random(5);
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t> expected;
  WeekCounts counts;
  auto addSome = [&](int many, std::uint32_t teacherMask) {
    for (int i = 0; i < many; ++i) {
      auto teacher = static_cast<std::uint32_t>(random()) & teacherMask;
      auto feature = static_cast<std::uint32_t>(random()) & 0x8000000Fu;
      std::uint64_t uses = 1 + random() % 3;
      // Some again, found in the table or among the packed.
      if (i % 4 == 3 && !expected.empty()) std::tie(teacher, feature) = expected.begin()->first;
      counts.Add(teacher, feature, uses, 0xFFFFFFFFu);
      expected[{teacher, feature}] += uses;
    }
  };
  addSome(3000, 0xFFFFFFFFu);
  counts.Pack();
  addSome(2000, 0x000FFFFFu);
  counts.Pack();
  addSome(50, 0x0000FFFFu);
  ASSERT_GT(counts.packed(), 3500u);  // both packings
  EXPECT_EQ(counts.used(), expected.size());
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t> got;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> packedOrder;
  counts.ForEach([&](const WeekCounts::Slot& slot) {
    if (packedOrder.size() < counts.packed()) packedOrder.push_back({slot.teacher, slot.feature});
    got[{slot.teacher, slot.feature}] += counts.UsesOf(slot);
  });
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(std::is_sorted(packedOrder.begin(), packedOrder.end()));
}

TEST(WeeklyUsageCounterTest, UsesBeyondWhatASlotHoldsAreCountedBesideIt) {
  WeeklyUsageCounter counter(3);  // a slot holds 3 uses here
  for (int i = 0; i < 10; ++i) counter.Add("ann", "PC1", "North", "Chat", 9);
  for (int i = 0; i < 3; ++i) counter.Add("bob", "PC1", "North", "Chat", 9);
  counter.Add("ann", "PC1", "North", "Quiz", 9);
  TalliesText text(counter.TakeWeek(9));
  EXPECT_EQ(text.topUses, (Uses {{"ann|PC1|North|Chat", 10},
                                 {"bob|PC1|North|Chat", 3},
                                 {"ann|PC1|North|Quiz", 1}}));
  EXPECT_EQ(text.teachers, (std::vector<std::string> {"ann|PC1|North=11", "bob|PC1|North=3"}));
}

// A week's counts are packed when its rows give way to another week's; rows that come back to
// it later, to combinations packed or new, and rows that change week at every row, count as if
// they had come in order (here with slots that hold 3 uses, the rest counted beside).
TEST(WeeklyUsageCounterTest, RowsThatComeBackToAWeekLeftCountOnce) {
  WeeklyUsageCounter counter(3);
  std::map<std::size_t, Uses> expectedTeachers, expectedFeatures;
  std::size_t expectedCombinations = 0;
  std::map<std::string, int> combinations;
  auto add = [&](int teacher, const std::string& feature, std::size_t week) {
    std::string login = "t" + std::to_string(teacher);
    counter.Add(login, "PC", "North", feature, week);
    expectedTeachers[week][login + "/PC/North"] += 1;  // in the order of the keys
    expectedFeatures[week][feature] += 1;
    if (++combinations[login + feature + "@" + std::to_string(week)] == 1) ++expectedCombinations;
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (int t = 0; t < 2000; ++t) add(t, "f" + std::to_string(t % 3), 0);
  }
  add(0, "f0", 1);  // week 0 packed
  for (int t = 0; t < 2000; ++t) {
    add(t, "f" + std::to_string(t % 3), 0);            // packed combinations, beyond a slot
    if (t % 2 == 0) add(t, "g", 0);                     // new ones
  }
  for (int row = 0; row < 6000; ++row) add(row % 2500, "h", row % 2);  // a week at every row
  EXPECT_EQ(counter.combinations(), expectedCombinations);
  for (std::size_t week : {0, 1}) {
    SCOPED_TRACE(week);
    TalliesText text(counter.TakeWeek(week));
    std::vector<std::string> teachers;
    for (const auto& [key, uses] : expectedTeachers[week]) {
      std::string texts = key;
      std::replace(texts.begin(), texts.end(), '/', '|');
      teachers.push_back(texts + "=" + std::to_string(uses));
    }
    EXPECT_EQ(text.teachers, teachers);
    EXPECT_EQ(text.features, expectedFeatures[week]);
  }
}

TEST(WeeklyUsageCounterTest, TextsAddUpOnlyWhereTheReportsTakeThemForOne) {
  WeeklyUsageCounter counter;
  for (std::size_t week : {9, 10}) {
    counter.Add("ann", "PC1", "North", "Chat", week);
    counter.Add("ann", "PC1", "North", "Quiz", week);
    counter.Add("ann", "PC1", "North ", "Chat", week);  // untrimmed: the same key, another school
    counter.Add("bob", "PC1", "North", "Chat ", week);  // another feature
    counter.Add("an", "nPC1", "North", "Chat", week);   // the same bytes joined: another key
  }
  for (std::size_t week : {9, 10}) {
    SCOPED_TRACE(week);
    TalliesText text(counter.TakeWeek(week));
    EXPECT_EQ(text.teachers, (std::vector<std::string> {"an|nPC1|North=1", "ann|PC1|North=3",
                                                        "bob|PC1|North=1"}));
    EXPECT_EQ(text.features, (Uses {{"Chat", 3}, {"Chat ", 1}, {"Quiz", 1}}));
    EXPECT_EQ(text.schools, (Uses {{"North", 4}, {"North ", 1}}));
    EXPECT_EQ(text.topUses, (Uses {{"an|nPC1|North|Chat", 1},
                                   {"ann|PC1|North|Chat", 2},
                                   {"ann|PC1|North|Quiz", 1},
                                   {"bob|PC1|North|Chat ", 1}}));
  }
}

// A week's tallies are read by the writing thread while the counter goes on adding teachers of
// later weeks: what they show must not be read through the counter's growing table.
TEST(WeeklyUsageCounterTest, AWeeksTalliesAreReadWhileTheCounterGrows) {
  WeeklyUsageCounter counter;
  counter.Add("ann", "PC1", "North", "Chat", 0);
  UsageTallies week0 = counter.TakeWeek(0);
  std::atomic<bool> adding {true};
  std::size_t wrong = 0;
  std::thread writer([&] {
    while (adding) {
      if (TalliesText(week0).teachers != std::vector<std::string> {"ann|PC1|North=1"}) ++wrong;
    }
  });
  for (int i = 0; i < 200000; ++i) {
    counter.Add("t" + std::to_string(i), "PC", "South", "Chat", 1);
    if (i % 256 == 0) counter.CombinationsOf(1);  // the batch counted, the table grown
  }
  adding = false;
  writer.join();
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(counter.TakeWeek(1).teachers().size(), 200000u);
}

// A week's counts are tallied on the writing thread while the counter goes on finding and
// adding the teachers and features of later weeks in the same tables.
TEST(WeeklyUsageCounterTest, AWeeksCountsAreTalliedWhileTheCounterGrows) {
  WeeklyUsageCounter counter;
  for (int i = 0; i < 3000; ++i) {
    counter.Add("t" + std::to_string(i), "PC", "North", "f" + std::to_string(i % 7), 0);
  }
  CountedWeek week0 = counter.TakeWeekCounts(0);
  ASSERT_EQ(week0.combinations(), 3000u);
  std::atomic<bool> adding {true};
  std::size_t wrong = 0, tallied = 0;
  std::thread writer([&] {
    while (adding || tallied == 0) {
      UsageTallies tallies = week0.Tally();
      if (tallies.teachers().size() != 3000 || tallies.features().size() != 7 ||
          tallies.uses() != 3000 || TalliesText(tallies).teachers.front() != "t0|PC|North=1") {
        ++wrong;
      }
      ++tallied;
    }
  });
  for (int i = 0; i < 200000; ++i) {
    counter.Add("u" + std::to_string(i), "PC", "South", "g" + std::to_string(i % 5000), 1);
    if (i % 256 == 0) counter.CombinationsOf(1);  // the batch counted, the tables grown
  }
  adding = false;
  writer.join();
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(counter.TakeWeek(1).teachers().size(), 200000u);
}

}  // namespace
