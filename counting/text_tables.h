// Distinct texts and tuples of texts, each kept once and numbered in the order first met.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// A 64-bit key spread over a table of 2^bits slots (Fibonacci hashing).
inline std::size_t SlotOf(std::uint64_t key, int bits) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// Every distinct text once, numbered in the order first met; a number stays valid, and the
// text it refers to stays in place, for the life of the interner.
class TextInterner {
 public:
  std::uint32_t Intern(std::string_view text);
  const std::string& Text(std::uint32_t id) const { return texts_[id]; }
  std::size_t size() const { return texts_.size(); }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::uint32_t idPlusOne = 0;  // 0: the slot is free
  };
  void Grow();

  std::deque<std::string> texts_;  // a deque never moves its elements
  std::vector<Slot> slots_ = std::vector<Slot>(64);  // open addressing, a power of two in size
};

// Distinct tuples of N texts, numbered in the order first met; each text of a new tuple is
// kept once in the interner given, so that a tuple's views stay valid for its life.
template <std::size_t N>
class TextTupleTable {
 public:
  using Tuple = std::array<std::string_view, N>;

  std::uint32_t Find(const Tuple& tuple, TextInterner& texts);
  const Tuple& operator[](std::uint32_t id) const { return tuples_[id]; }
  std::size_t size() const { return tuples_.size(); }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t idPlusOne = 0;  // 0: the slot is free
  };
  void Grow();

  std::vector<Tuple> tuples_;
  std::vector<Slot> slots_ = std::vector<Slot>(std::size_t {1} << kFirstBits);
  int bits_ = kFirstBits;
  static constexpr int kFirstBits = 8;
};
