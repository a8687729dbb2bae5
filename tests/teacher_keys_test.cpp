#include "counting/teacher_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "reports/report_text.h"

namespace {

// The key as the reports write it, joined.
std::string JoinedKey(const TeacherTextTuple& texts) {
  return std::string(TrimView(texts[0])) + "/" + std::string(TrimView(texts[1])) + "/" +
         std::string(TrimView(texts[2]));
}

// Ranks every teacher of the table as the joined keys sort, for comparison.
std::vector<std::uint32_t> RanksOfJoinedKeys(const TextTupleTable<3>& teachers) {
  std::map<std::string, std::uint32_t> keys;
  for (std::uint32_t number = 0; number < teachers.size(); ++number) {
    keys.emplace(JoinedKey(teachers[number]), 0);
  }
  std::uint32_t rank = 0;
  for (auto& [key, place] : keys) place = rank++;
  std::vector<std::uint32_t> ranks;
  for (std::uint32_t number = 0; number < teachers.size(); ++number) {
    ranks.push_back(keys[JoinedKey(teachers[number])]);
  }
  return ranks;
}

TEST(TeacherKeysTest, RanksAreThePlacesOfTheJoinedTrimmedKeysInByteOrder) {
  // Texts that trim alike, that differ only around the slash ('!' sorts before '/', '0' after),
  // that begin one another, and high bytes; long enough to pass the first eight bytes.
  const std::vector<std::string> pieces = {"", " ", "a", "a!", "a/", "a0", "A", "ab", " ab\r\n",
                                           "ab\t", "\xff", "\x01", "abcdefghij", "abcdefghik",
                                           "abcdefgh", "\tabcdefgh "};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  TextTupleTable<3> teachers;
  for (int i = 0; i < 3000; ++i) {
    teachers.Find({pieces[pick(random)], pieces[pick(random)], pieces[pick(random)]});
  }
  TeacherKeyRanks ranks = RankTeacherKeys(teachers);
  std::vector<std::uint32_t> expected = RanksOfJoinedKeys(teachers);
  EXPECT_EQ(ranks.rankOf, expected);
  std::map<std::string, int> distinct;
  for (std::uint32_t number = 0; number < teachers.size(); ++number) {
    distinct[JoinedKey(teachers[number])] = 1;
  }
  EXPECT_EQ(ranks.keys, distinct.size());
  EXPECT_EQ(RankTeacherKeys(TextTupleTable<3>()).keys, 0u);

  // Some of the teachers, ranked among themselves.
  std::vector<std::uint32_t> some;
  for (std::uint32_t number = 0; number < teachers.size(); number += 3) some.push_back(number);
  std::map<std::string, std::uint32_t> someKeys;
  for (std::uint32_t number : some) someKeys.emplace(JoinedKey(teachers[number]), 0);
  std::uint32_t rank = 0;
  for (auto& [key, place] : someKeys) place = rank++;
  TeacherKeyRanks someRanks = RankTeacherKeys(teachers, some);
  ASSERT_EQ(someRanks.rankOf.size(), some.size());
  EXPECT_EQ(someRanks.keys, someKeys.size());
  for (std::size_t i = 0; i < some.size(); ++i) {
    EXPECT_EQ(someRanks.rankOf[i], someKeys[JoinedKey(teachers[some[i]])]) << i;
  }
}

}  // namespace
