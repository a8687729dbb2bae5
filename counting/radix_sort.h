// Sorting by a 64-bit number per element, a byte a round.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

// Sorts items by keyOf(item), ascending and stable: one pass counts every byte of the keys,
// then one pass per byte moves the items, from the lowest byte, skipping the bytes in which all
// keys agree. Where the keys differ in few bytes, or the items are many, this costs a few passes
// over them where a sort by comparisons costs many more. scratch holds at least as many items;
// its contents are left undefined.
template <typename T, typename KeyOf>
void RadixSort(std::span<T> items, std::span<T> scratch, KeyOf keyOf) {
  if (items.size() < 2) return;
  constexpr int kBytes = 8;
  std::size_t starts[kBytes][256] = {};
  for (const T& item : items) {
    std::uint64_t key = keyOf(item);
    for (int byte = 0; byte < kBytes; ++byte) ++starts[byte][(key >> (8 * byte)) & 0xFF];
  }
  std::span<T> from = items, to = scratch.first(items.size());
  for (int byte = 0; byte < kBytes; ++byte) {
    std::size_t(&start)[256] = starts[byte];
    // All keys agree in this byte when one value counts them all.
    if (start[(keyOf(items[0]) >> (8 * byte)) & 0xFF] == items.size()) continue;
    std::size_t sum = 0;
    for (std::size_t& count : start) sum += std::exchange(count, sum);
    for (const T& item : from) to[start[(keyOf(item) >> (8 * byte)) & 0xFF]++] = item;
    std::swap(from, to);
  }
  if (from.data() != items.data()) std::copy(from.begin(), from.end(), items.begin());
}
