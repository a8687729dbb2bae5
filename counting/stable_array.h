// An array that grows at its end without ever moving what it holds.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <memory>

// Elements live in blocks of doubling sizes that are never given up while the array lives, so
// that one thread may append while another reads elements it was handed before: no reading
// touches memory that appending writes. Reading an element costs a few more instructions than a
// vector's.
template <typename T>
class StableArray {
 public:
  void push_back(const T& value) {
    auto [block, at] = PlaceOf(size_);
    // Left unwritten, a block's memory is taken only as it fills.
    if (!blocks_[block]) {
      blocks_[block] = std::make_unique_for_overwrite<T[]>(kFirstBlock << block);
    }
    blocks_[block][at] = value;
    ++size_;
  }
  const T& operator[](std::size_t index) const {
    auto [block, at] = PlaceOf(index);
    return blocks_[block][at];
  }
  T& operator[](std::size_t index) {
    auto [block, at] = PlaceOf(index);
    return blocks_[block][at];
  }
  std::size_t size() const { return size_; }

 private:
  static constexpr int kFirstBlockBits = 10;
  static constexpr std::size_t kFirstBlock = std::size_t {1} << kFirstBlockBits;
  // Block b holds kFirstBlock << b elements, from kFirstBlock * (2^b - 1) on: the blocks hold
  // more than 2^32 elements in all.
  static constexpr std::size_t kBlocks = 33;

  struct Place {
    std::size_t block;
    std::size_t at;
  };
  static Place PlaceOf(std::size_t index) {
    std::size_t shifted = index + kFirstBlock;
    std::size_t block = static_cast<std::size_t>(std::bit_width(shifted)) - 1 - kFirstBlockBits;
    return {block, shifted - (kFirstBlock << block)};
  }

  std::array<std::unique_ptr<T[]>, kBlocks> blocks_;
  std::size_t size_ = 0;
};
