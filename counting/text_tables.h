// Distinct tuples of texts, each kept once and numbered in the order first met.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "counting/stable_array.h"

// A 64-bit key spread over a table of 2^bits slots (Fibonacci hashing).
inline std::size_t SlotOf(std::uint64_t key, int bits) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// Distinct tuples of N texts, numbered in the order first met. A tuple's texts are kept side by
// side in blocks that never move, so that its views stay valid for the life of the table and a
// lookup reads one place: per tuple its texts, their lengths and 20 to 32 bytes more. Where a
// tuple is kept never moves either: another thread may read the tuples numbered before it was
// handed their numbers (operator[], RecordOf) while this one adds to the table.
template <std::size_t N>
class TextTupleTable {
 public:
  using Tuple = std::array<std::string_view, N>;

  // The tuple's number; a new tuple is kept, under the next number.
  std::uint32_t Find(const Tuple& tuple) { return Find(tuple, HashOf(tuple)); }
  // The numbers of many tuples, found as Find finds them one by one (numbers[i] for
  // tuples[i]), with the memory each look-up reads fetched for all of them at once, so that
  // their waits for memory overlap: in a table far larger than the cache, a few times faster.
  void FindAll(std::span<const Tuple> tuples, std::span<std::uint32_t> numbers);
  Tuple operator[](std::uint32_t id) const { return TupleAt(records_[id]); }
  // Where the texts of tuple id are kept: a place that never moves, read by TupleAt without the
  // table.
  const char* RecordOf(std::uint32_t id) const { return records_[id]; }
  // Asks for where RecordOf(id) reads to be fetched into the cache, to be read a little later.
  void FetchRecordOf(std::uint32_t id) const { __builtin_prefetch(&records_[id]); }
  static Tuple TupleAt(const char* record);
  std::size_t size() const { return records_.size(); }
  // Gives back the memory of the look-ups (a quarter to a half of the table's own, beside the
  // texts) when no more are expected: the tuples stay readable. A look-up after it files every
  // tuple again first, from its texts.
  void ForgetLookups();
  // The 32-bit tag a tuple is filed under, from which its slot follows: tuples that share one
  // are told apart only by comparing their texts, so that different tuples should rarely.
  static std::uint32_t TagOf(const Tuple& tuple) { return TagOfHash(HashOf(tuple)); }

 private:
  struct Slot {
    std::uint32_t hashTag = 0;    // the hash folded to 32 bits
    std::uint32_t idPlusOne = 0;  // 0: the slot is free
  };
  static std::uint64_t HashOf(const Tuple& tuple);
  // The low half of the hash, into which its last step folds the high half: folding again
  // would cancel that, leaving a tag blind to the high half of the last word hashed.
  static std::uint32_t TagOfHash(std::uint64_t hash) { return static_cast<std::uint32_t>(hash); }
  std::uint32_t Find(const Tuple& tuple, std::uint64_t hash);
  const char* Keep(const Tuple& tuple);
  void Grow();
  // Puts slot in the first free place from its tag's on.
  void File(Slot slot);
  // At most seven tenths full, so that a probe stays short.
  static bool Overfull(std::size_t tuples, std::size_t slots) { return tuples * 10 > slots * 7; }
  // Files every tuple in new slots, from its texts: after ForgetLookups.
  void Refile();

  StableArray<const char*> records_;  // per tuple: N lengths (32 bits each), then the texts
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
  std::vector<Slot> slots_ = std::vector<Slot>(std::size_t {1} << kFirstBits);
  int bits_ = kFirstBits;
  static constexpr int kFirstBits = 8;
};

// Tuples that wait, their texts copied, to be looked up in a table together (FindAll): rows
// handed over one by one, whose texts live only during the call, are counted a batch at a time.
template <std::size_t N>
class WaitingTuples {
 public:
  using Tuple = typename TextTupleTable<N>::Tuple;
  // Enough to keep the memory busy, few enough to stay in the cache.
  static constexpr std::size_t kBatch = 256;

  // Keeps a copy of tuple, as the next one; true when the batch is full.
  bool Add(const Tuple& tuple) {
    std::array<std::uint32_t, N>& lengths = lengths_.emplace_back();
    for (std::size_t i = 0; i < N; ++i) {
      texts_.append(tuple[i]);
      lengths[i] = static_cast<std::uint32_t>(tuple[i].size());
    }
    return lengths_.size() == kBatch;
  }

  // The numbers in table of the tuples waiting, in the order they were added; valid until the
  // next Add. The batch is empty again.
  std::span<const std::uint32_t> FindIn(TextTupleTable<N>& table) {
    tuples_.resize(lengths_.size());
    std::size_t at = 0;
    for (std::size_t t = 0; t < tuples_.size(); ++t) {
      for (std::size_t i = 0; i < N; ++i) {
        tuples_[t][i] = std::string_view(texts_).substr(at, lengths_[t][i]);
        at += lengths_[t][i];
      }
    }
    numbers_.resize(tuples_.size());
    table.FindAll(tuples_, numbers_);
    texts_.clear();
    lengths_.clear();
    return numbers_;
  }

 private:
  std::string texts_;
  std::vector<std::array<std::uint32_t, N>> lengths_;
  std::vector<Tuple> tuples_;          // storage reused from batch to batch
  std::vector<std::uint32_t> numbers_;
};
