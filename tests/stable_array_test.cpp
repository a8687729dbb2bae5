#include "counting/stable_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Elements keep their places while the array grows past the ends of its blocks, and read back
// as they were appended.
TEST(StableArrayTest, ElementsStayWhereTheyAreAsTheArrayGrows) {
  StableArray<std::uint64_t> array;
  std::vector<const std::uint64_t*> places;
  for (std::uint64_t i = 0; i < 200000; ++i) {
    array.push_back(i * 7);
    places.push_back(&array[i]);
  }
  ASSERT_EQ(array.size(), 200000u);
  for (std::uint64_t i = 0; i < 200000; ++i) {
    ASSERT_EQ(&array[i], places[i]) << i;
    ASSERT_EQ(array[i], i * 7) << i;
  }
  array[1023] = 1;  // the last of the first block, then the first of the second
  array[1024] = 2;
  EXPECT_EQ(*places[1023], 1u);
  EXPECT_EQ(*places[1024], 2u);
}

}  // namespace
