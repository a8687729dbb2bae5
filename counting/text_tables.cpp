#include "counting/text_tables.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;
constexpr std::size_t kBlockBytes = std::size_t {1} << 20;

std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) {
  hash = (hash ^ value) * kGolden;
  return hash ^ (hash >> 32);
}

// Adds text and its length to hash, eight bytes at a time; the bytes left over go into the low
// end of a last word, read in words that may overlap those before (never beyond the text), not
// byte by byte.
inline std::uint64_t HashText(std::uint64_t hash, std::string_view text) {
  const char* at = text.data();
  const std::size_t size = text.size();
  std::size_t left = size;
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    hash = Mix(hash, word);
  }
  std::uint64_t tail = 0;
  if (left == 0) {
    // Nothing is left over.
  } else if (size >= 8) {
    // The last eight bytes, shifted down past those already taken.
    std::memcpy(&tail, text.data() + size - 8, 8);
    tail >>= 8 * (8 - left);
  } else if (size >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, at, 4);
    std::memcpy(&last, at + size - 4, 4);
    tail = first | (std::uint64_t {last} >> (8 * (8 - size)) << 32);
  } else {
    for (std::size_t i = 0; i < size; ++i) {
      tail |= std::uint64_t {static_cast<unsigned char>(at[i])} << (8 * i);
    }
  }
  return Mix(hash, tail ^ (static_cast<std::uint64_t>(size) << 56));
}

std::uint32_t LengthAt(const char* record, std::size_t i) {
  std::uint32_t length;
  std::memcpy(&length, record + i * sizeof length, sizeof length);
  return length;
}

}  // namespace

template <std::size_t N>
typename TextTupleTable<N>::Tuple TextTupleTable<N>::TupleAt(const char* record) {
  const char* text = record + N * sizeof(std::uint32_t);
  Tuple tuple;
  for (std::size_t i = 0; i < N; ++i) {
    std::uint32_t length = LengthAt(record, i);
    tuple[i] = std::string_view(text, length);
    text += length;
  }
  return tuple;
}

template <std::size_t N>
std::uint64_t TextTupleTable<N>::HashOf(const Tuple& tuple) {
  // The texts are hashed where they are: no joined copy per row.
  std::uint64_t hash = 0;
  for (std::string_view text : tuple) hash = HashText(hash, text);
  return hash;
}

template <std::size_t N>
void TextTupleTable<N>::FindAll(std::span<const Tuple> tuples, std::span<std::uint32_t> numbers) {
  // Four rounds over the tuples, each fetching what the next reads: the slot, the place of a
  // tuple whose tag matches, the tuple itself; then the plain look-up finds all in the cache.
  constexpr std::size_t kMost = 64;
  std::uint64_t hashes[kMost];
  std::size_t firstSlots[kMost];
  if (slots_.empty() && !tuples.empty()) Refile();
  for (std::size_t begin = 0; begin < tuples.size(); begin += kMost) {
    const std::size_t count = std::min(kMost, tuples.size() - begin);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
      hashes[i] = HashOf(tuples[begin + i]);
      std::uint32_t tag = TagOfHash(hashes[i]);
      firstSlots[i] = SlotOf(tag, bits_);
      __builtin_prefetch(&slots_[firstSlots[i]]);
    }
    // The first tuple whose tag matches, kept: a loop that only prefetched would be removed by
    // the compiler, having nothing it must do.
    const char* const* candidates[kMost];
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t tag = TagOfHash(hashes[i]);
      candidates[i] = nullptr;
      for (std::size_t at = firstSlots[i]; slots_[at].idPlusOne != 0; at = (at + 1) & mask) {
        if (slots_[at].hashTag == tag) {
          candidates[i] = &records_[slots_[at].idPlusOne - 1];
          __builtin_prefetch(candidates[i]);
          break;
        }
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (candidates[i] != nullptr) {
        // A tuple's lengths and texts mostly cross into a second cache line.
        __builtin_prefetch(*candidates[i]);
        __builtin_prefetch(*candidates[i] + 64);
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      numbers[begin + i] = Find(tuples[begin + i], hashes[i]);
    }
  }
}

template <std::size_t N>
std::uint32_t TextTupleTable<N>::Find(const Tuple& tuple, std::uint64_t hash) {
  if (slots_.empty()) Refile();
  // The slot follows from the 32-bit tag alone, so that growing needs no hash but the tags.
  std::uint32_t tag = TagOfHash(hash);
  std::size_t mask = slots_.size() - 1;
  std::size_t at = SlotOf(tag, bits_);
  for (; slots_[at].idPlusOne != 0; at = (at + 1) & mask) {
    if (slots_[at].hashTag != tag) continue;
    if ((*this)[slots_[at].idPlusOne - 1] == tuple) return slots_[at].idPlusOne - 1;
  }
  auto id = static_cast<std::uint32_t>(records_.size());
  records_.push_back(Keep(tuple));
  slots_[at] = {tag, id + 1};
  if (Overfull(records_.size(), slots_.size())) Grow();
  return id;
}

template <std::size_t N>
const char* TextTupleTable<N>::Keep(const Tuple& tuple) {
  std::size_t bytes = N * sizeof(std::uint32_t);
  for (std::string_view text : tuple) bytes += text.size();
  char* record;
  if (bytes > kBlockBytes / 4) {
    // A long tuple gets a block of its own; the current block stays in use.
    blocks_.push_back(std::make_unique<char[]>(bytes));
    record = blocks_.back().get();
  } else {
    if (bytes > left_) {
      blocks_.push_back(std::make_unique<char[]>(kBlockBytes));
      free_ = blocks_.back().get();
      left_ = kBlockBytes;
    }
    record = free_;
    free_ += bytes;
    left_ -= bytes;
  }
  char* text = record + N * sizeof(std::uint32_t);
  for (std::size_t i = 0; i < N; ++i) {
    auto length = static_cast<std::uint32_t>(tuple[i].size());
    std::memcpy(record + i * sizeof length, &length, sizeof length);
    if (length > 0) std::memcpy(text, tuple[i].data(), length);
    text += length;
  }
  return record;
}

template <std::size_t N>
void TextTupleTable<N>::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  ++bits_;
  for (const Slot& slot : old) {
    if (slot.idPlusOne != 0) File(slot);
  }
}

template <std::size_t N>
void TextTupleTable<N>::File(Slot slot) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = SlotOf(slot.hashTag, bits_);
  while (slots_[at].idPlusOne != 0) at = (at + 1) & mask;
  slots_[at] = slot;
}

template <std::size_t N>
void TextTupleTable<N>::ForgetLookups() {
  std::vector<Slot>().swap(slots_);
}

template <std::size_t N>
void TextTupleTable<N>::Refile() {
  bits_ = kFirstBits;
  while (Overfull(records_.size(), std::size_t {1} << bits_)) ++bits_;
  slots_.assign(std::size_t {1} << bits_, Slot {});
  for (std::uint32_t id = 0; id < records_.size(); ++id) {
    File({TagOfHash(HashOf(TupleAt(records_[id]))), id + 1});
  }
}

template class TextTupleTable<1>;
template class TextTupleTable<3>;
