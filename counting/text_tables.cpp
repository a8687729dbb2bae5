#include "counting/text_tables.h"

#include <cstring>

std::uint32_t TextInterner::Intern(std::string_view text) {
  std::size_t hash = std::hash<std::string_view>()(text);
  std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  while (slots_[at].idPlusOne != 0) {
    const Slot& slot = slots_[at];
    if (slot.hash == hash && texts_[slot.idPlusOne - 1] == text) return slot.idPlusOne - 1;
    at = (at + 1) & mask;
  }
  auto id = static_cast<std::uint32_t>(texts_.size());
  texts_.emplace_back(text);
  slots_[at] = {hash, id + 1};
  // At most half full, so that a probe stays short.
  if (texts_.size() * 2 > slots_.size()) Grow();
  return id;
}

void TextInterner::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.idPlusOne == 0) continue;
    std::size_t at = slot.hash & mask;
    while (slots_[at].idPlusOne != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) {
  hash = (hash ^ value) * kGolden;
  return hash ^ (hash >> 32);
}

// Adds text and its length to hash, eight bytes at a time.
std::uint64_t HashText(std::uint64_t hash, std::string_view text) {
  const char* at = text.data();
  std::size_t left = text.size();
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    hash = Mix(hash, word);
  }
  std::uint64_t tail = 0;
  if (left > 0) std::memcpy(&tail, at, left);
  return Mix(hash, tail ^ (static_cast<std::uint64_t>(text.size()) << 56));
}


}  // namespace

template <std::size_t N>
std::uint32_t TextTupleTable<N>::Find(const Tuple& tuple, TextInterner& texts) {
  // The texts are hashed and compared where they are: no joined copy per row.
  std::uint64_t hash = 0;
  for (std::string_view text : tuple) hash = HashText(hash, text);
  std::size_t mask = slots_.size() - 1;
  std::size_t at = SlotOf(hash, bits_);
  while (slots_[at].idPlusOne != 0) {
    const Slot& slot = slots_[at];
    if (slot.hash == hash && tuples_[slot.idPlusOne - 1] == tuple) return slot.idPlusOne - 1;
    at = (at + 1) & mask;
  }
  auto id = static_cast<std::uint32_t>(tuples_.size());
  Tuple& kept = tuples_.emplace_back();
  for (std::size_t i = 0; i < N; ++i) kept[i] = texts.Text(texts.Intern(tuple[i]));
  slots_[at] = {hash, id + 1};
  // At most half full, so that a probe stays short.
  if (tuples_.size() * 2 > slots_.size()) Grow();
  return id;
}

template <std::size_t N>
void TextTupleTable<N>::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  ++bits_;
  std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.idPlusOne == 0) continue;
    std::size_t at = SlotOf(slot.hash, bits_);
    while (slots_[at].idPlusOne != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

template class TextTupleTable<1>;
template class TextTupleTable<3>;
