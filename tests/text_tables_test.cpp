#include "counting/text_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <string>
#include <vector>

namespace {

// Looked up together or one by one, the same tuples get the same numbers: also a tuple met
// twice in one batch, tuples met again in a later batch, and a table that grows meanwhile.
TEST(TextTupleTableTest, FindingManyAtOnceNumbersAsFindingOneByOne) {
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) texts.push_back("t" + std::to_string(i * 7919 % 100));
  std::vector<TextTupleTable<3>::Tuple> tuples;
  for (std::size_t i = 0; i + 2 < texts.size(); i += 3) {
    tuples.push_back({texts[i], texts[i + 1], texts[i + 2]});
  }
  tuples.push_back({"", "", ""});
  tuples.push_back({"a", "bc", ""});  // the same bytes joined, other tuples
  tuples.push_back({"ab", "c", ""});

  TextTupleTable<3> oneByOne, together;
  std::vector<std::uint32_t> want;
  for (const auto& tuple : tuples) want.push_back(oneByOne.Find(tuple));
  std::vector<std::uint32_t> got(tuples.size());
  together.FindAll(tuples, got);
  EXPECT_EQ(got, want);
  EXPECT_EQ(together.size(), oneByOne.size());
  EXPECT_LT(together.size(), tuples.size());  // some were met twice
  // Found again: the numbers they had.
  std::vector<std::uint32_t> again(tuples.size());
  together.FindAll(tuples, again);
  EXPECT_EQ(again, want);
  for (std::uint32_t number = 0; number < together.size(); ++number) {
    EXPECT_EQ(together[number], oneByOne[number]);
  }
}

// Tuples that differ only in their last bytes, as numbered names do, are filed under different
// tags: were they not, every look-up among them would compare texts with all the others.
TEST(TextTupleTableTest, TextsThatDifferOnlyAtTheirEndAreFiledApart) {
  auto numbered = [](const std::string& stem, int i) {
    std::string digits = std::to_string(10000 + i).substr(1);
    return stem + digits;
  };
  for (const std::string stem : {"", "F", "Feat", "Feature ", "Feature  ", "Feature number ",
                                 "A rather longer feature name "}) {
    SCOPED_TRACE("stem \"" + stem + "\"");
    std::set<std::uint32_t> features, teachers;
    constexpr int kTexts = 5000;
    for (int i = 0; i < kTexts; ++i) {
      std::string text = numbered(stem, i);
      features.insert(TextTupleTable<1>::TagOf({text}));
      teachers.insert(TextTupleTable<3>::TagOf({"ann", "PC1", text}));
    }
    EXPECT_GE(features.size(), kTexts * 99 / 100);
    EXPECT_GE(teachers.size(), kTexts * 99 / 100);
  }
}

// Once its look-ups are forgotten, a table still reads its tuples, and finds them again by
// the numbers they had, one by one or many at once; new tuples take the next numbers.
TEST(TextTupleTableTest, LookUpsForgottenAreMadeAgainWhenNeeded) {
  for (bool manyAtOnce : {false, true}) {
    SCOPED_TRACE(manyAtOnce ? "many at once" : "one by one");
    TextTupleTable<3> table;
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) texts.push_back("teacher " + std::to_string(i));
    for (const std::string& text : texts) table.Find({text, "PC", "North"});
    table.ForgetLookups();
    EXPECT_EQ(table.size(), texts.size());
    EXPECT_EQ(table[1234][0], "teacher 1234");
    std::vector<TextTupleTable<3>::Tuple> tuples = {{texts[7], "PC", "North"},
                                                    {"someone new", "PC", "North"},
                                                    {texts[2999], "PC", "North"},
                                                    {texts[0], "PC", "North"}};
    std::vector<std::uint32_t> numbers(tuples.size());
    if (manyAtOnce) {
      table.FindAll(tuples, numbers);
    } else {
      for (std::size_t i = 0; i < tuples.size(); ++i) numbers[i] = table.Find(tuples[i]);
    }
    EXPECT_EQ(numbers, (std::vector<std::uint32_t> {7, 3000, 2999, 0}));
    // Forgotten while empty, or twice, the same.
    table.ForgetLookups();
    table.ForgetLookups();
    EXPECT_EQ(table.Find({"someone new", "PC", "North"}), 3000u);
    TextTupleTable<1> empty;
    empty.ForgetLookups();
    EXPECT_EQ(empty.Find({"first"}), 0u);
  }
}

}  // namespace
