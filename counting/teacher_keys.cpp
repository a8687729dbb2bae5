#include "counting/teacher_keys.h"

#include <algorithm>
#include <cstring>

namespace {

// The key as its five pieces (three texts and two slashes), read byte by byte as if joined.
struct KeyPieces {
  std::array<std::string_view, 5> pieces;

  explicit KeyPieces(const TeacherTextTuple& texts)
      : pieces {TrimView(texts[0]), "/", TrimView(texts[1]), "/", TrimView(texts[2])} {}

  int Compare(const KeyPieces& other) const {
    std::size_t i = 0, j = 0, at = 0, otherAt = 0;
    while (true) {
      while (i < pieces.size() && at == pieces[i].size()) ++i, at = 0;
      while (j < other.pieces.size() && otherAt == other.pieces[j].size()) ++j, otherAt = 0;
      if (i == pieces.size() || j == other.pieces.size()) {
        return (i == pieces.size() ? 0 : 1) - (j == other.pieces.size() ? 0 : 1);
      }
      std::size_t length = std::min(pieces[i].size() - at, other.pieces[j].size() - otherAt);
      int order = std::memcmp(pieces[i].data() + at, other.pieces[j].data() + otherAt, length);
      if (order != 0) return order;
      at += length;
      otherAt += length;
    }
  }

  // The first eight bytes of the key, big-endian, zero-padded: a smaller prefix, a smaller key
  // (a key shorter than eight bytes pads with zero bytes, which no longer key can undercut
  // except with zero bytes of its own, and those the full comparison settles).
  std::uint64_t Prefix() const {
    std::uint64_t prefix = 0;
    int taken = 0;
    for (std::string_view piece : pieces) {
      for (std::size_t k = 0; k < piece.size() && taken < 8; ++k, ++taken) {
        prefix = (prefix << 8) | static_cast<unsigned char>(piece[k]);
      }
      if (taken == 8) break;
    }
    return taken == 0 ? 0 : prefix << (8 * (8 - taken));
  }
};

}  // namespace

int CompareTeacherKeys(const TeacherTextTuple& a, const TeacherTextTuple& b) {
  return KeyPieces(a).Compare(KeyPieces(b));
}

TeacherKeyRanks RankTeacherKeys(const TextTupleTable<3>& teachers) {
  struct Entry {
    std::uint64_t prefix;
    std::uint32_t number;
  };
  std::vector<Entry> entries(teachers.size());
  for (std::uint32_t number = 0; number < entries.size(); ++number) {
    entries[number] = {KeyPieces(teachers[number]).Prefix(), number};
  }
  auto sameKey = [&](const Entry& a, const Entry& b) {
    return a.prefix == b.prefix && CompareTeacherKeys(teachers[a.number], teachers[b.number]) == 0;
  };
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return CompareTeacherKeys(teachers[a.number], teachers[b.number]) < 0;
  });
  TeacherKeyRanks ranks;
  ranks.rankOf.resize(entries.size());
  for (std::size_t at = 0; at < entries.size(); ++at) {
    if (at > 0 && !sameKey(entries[at - 1], entries[at])) ++ranks.keys;
    ranks.rankOf[entries[at].number] = ranks.keys;
  }
  if (!entries.empty()) ++ranks.keys;
  return ranks;
}
