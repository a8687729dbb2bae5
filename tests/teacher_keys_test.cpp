#include "counting/teacher_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "reports/report_text.h"

namespace {

// The key as the reports write it, joined.
std::string JoinedKey(const TeacherTexts& texts) {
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
                                           "abcdefgh", "\tabcdefgh ", "abcdefghijklmnopq",
                                           "abcdefghijklmnopr"};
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

  // Ranked from the kept prefixes of the keys, the same.
  KeyPrefixes prefixes;
  for (std::uint32_t number = 0; number < teachers.size(); ++number) {
    prefixes.push_back(KeyPrefixOf(teachers[number]));
  }
  TeacherKeyRanks fromPrefixes = RankTeacherKeys(teachers, &prefixes);
  EXPECT_EQ(fromPrefixes.rankOf, expected);
  EXPECT_EQ(fromPrefixes.keys, distinct.size());
}

TEST(TeacherKeysTest, SomeTeachersOfATableRankedAmongThemselves) {
  // Two raw variants of one key, texts joined alike but apart, and a teacher left out.
  TextTupleTable<3> table;
  for (TeacherTexts texts : {TeacherTexts {"bob", "PC1", "North"}, {"an", "n/PC", "North"},
                             {"Aaron", "PC0", "North"}, {" bob", "PC1", "North"},
                             {"ann", "PC", "North"}, {"Zed", "PC9", "North"}}) {
    table.Find(texts);
  }
  // Not "Aaron" (number 2); places in the order given.
  const std::uint32_t numbers[] = {0, 1, 3, 4, 5};
  KeyPrefixes prefixes;
  for (std::uint32_t number = 0; number < table.size(); ++number) {
    prefixes.push_back(KeyPrefixOf(table[number]));
  }
  for (const KeyPrefixes* kept : std::initializer_list<const KeyPrefixes*> {nullptr, &prefixes}) {
    TeacherKeyRanks ranks = RankTeacherKeys(table, numbers, kept);
    // "Zed/PC9/North" < "an/n/PC/North" < "ann/PC/North" < "bob/PC1/North" (twice, one key).
    EXPECT_EQ(ranks.keys, 4u);
    EXPECT_EQ(ranks.rankOf, (std::vector<std::uint32_t> {3, 1, 3, 2, 0}));
  }
}

}  // namespace
