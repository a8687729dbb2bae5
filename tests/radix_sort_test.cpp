#include "counting/radix_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Item {
  std::uint64_t key;
  int order;  // where the item stood before sorting
};

TEST(RadixSortTest, SortsAsAStableSortByTheKeyWhateverBytesTheKeysDifferIn) {
  // Keys that differ in every byte, in the lowest only, in the highest only, in none; with
  // repeats, so that stability shows; and a single item.
  struct Case {
    const char* what;
    std::uint64_t mask;
    std::size_t items;
  };
  for (const Case& c : {Case {"every byte", ~std::uint64_t {0}, 3000},
                        Case {"lowest byte", 0xFF, 3000},
                        Case {"highest byte", std::uint64_t {0xFF} << 56, 3000},
                        Case {"two bytes apart", 0x00FF0000000000F0ull, 3000},
                        Case {"no byte", 0, 100},
                        Case {"one item", ~std::uint64_t {0}, 1}}) {
    SCOPED_TRACE(c.what);
    std::mt19937_64 random(11);
    std::vector<Item> items;
    for (std::size_t i = 0; i < c.items; ++i) {
      // Few distinct keys where the mask allows many, so that equal keys meet.
      items.push_back({((random() % 500 * 0x0101010101010101ull) & c.mask) | 0x1234000000000000ull,
                       static_cast<int>(i)});
    }
    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Item& a, const Item& b) { return a.key < b.key; });
    std::vector<Item> scratch(items.size());
    RadixSort(std::span(items), std::span(scratch), [](const Item& item) { return item.key; });
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      ASSERT_EQ(items[i].key, expected[i].key) << "at " << i;
      ASSERT_EQ(items[i].order, expected[i].order) << "at " << i;
    }
  }
}

}  // namespace
