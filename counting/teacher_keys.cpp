#include "counting/teacher_keys.h"

#include <algorithm>
#include <cstring>

#include "counting/radix_sort.h"

namespace {

// The key as its five pieces (three texts and two slashes), read byte by byte as if joined.
struct KeyPieces {
  std::array<std::string_view, 5> pieces;

  explicit KeyPieces(const TeacherTexts& texts) : pieces(TeacherKeyPieces(texts)) {}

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

  // Eight bytes of the key from byte 8 * depth on, big-endian, zero-padded: among keys that
  // agree before it, a smaller chunk, a smaller key (a key that ended pads with zero bytes,
  // which a longer key can match only with zero bytes of its own; those the full comparison
  // settles).
  std::uint64_t Chunk(std::size_t depth) const {
    std::size_t skip = 8 * depth;
    std::uint64_t chunk = 0;
    int taken = 0;
    for (std::string_view piece : pieces) {
      if (skip >= piece.size()) {
        skip -= piece.size();
        continue;
      }
      for (std::size_t k = skip; k < piece.size() && taken < 8; ++k, ++taken) {
        chunk = (chunk << 8) | static_cast<unsigned char>(piece[k]);
      }
      skip = 0;
      if (taken == 8) break;
    }
    return taken == 0 ? 0 : chunk << (8 * (8 - taken));
  }
};

struct Entry {
  std::uint64_t chunk;
  // The chunk after it, read with it at every other depth: a run of keys alike in one chunk is
  // sorted by the next without reading the texts again.
  std::uint64_t nextChunk;
  std::uint32_t number;
  std::uint32_t place;  // in the list of numbers ranked
};

// Runs this short, or keys that agree this far, are sorted by comparing whole keys.
constexpr std::size_t kShortRun = 16;
constexpr std::size_t kDeepest = 8;
// Runs this long are sorted by their chunks a byte a round: eight passes over the entries cost
// less than the comparisons of a sort, whose outcomes the processor cannot foresee.
constexpr std::size_t kRadixRun = 512;
// Beyond this the copy the passes need would raise the peak of memory (all the teachers of a
// period are ranked at its end, when the most is held): those sort in place.
constexpr std::size_t kLargestRadixRun = std::size_t {1} << 17;

// The entries of a ranking and the scratch of its radix sort, kept from call to call on each
// thread up to kLargestRadixRun entries: the weeks of a run, ranked one after another, reuse the
// memory instead of having the system hand out and clear fresh pages for each. Larger ones (a
// whole period's teachers, ranked once) are given back after the call.
enum KeptEntries { kRankedEntries, kScratchEntries };
thread_local std::vector<Entry> entriesKept[2];

std::vector<Entry>& EntriesKept(KeptEntries which, std::size_t size) {
  std::vector<Entry>& entries = entriesKept[which];
  entries.resize(size);
  return entries;
}

void GiveBackLargeEntries() {
  for (std::vector<Entry>& entries : entriesKept) {
    if (entries.capacity() > kLargestRadixRun) std::vector<Entry>().swap(entries);
  }
}

// Sorts the entries [begin, end), whose keys agree on their first 8 * depth bytes, by key:
// eight bytes a round, each round sorting numbers, so that keys with long common beginnings
// (a surname, a school) cost no full comparison each. Marks in newKey the entries after begin
// whose key differs from the one before: chunks that differ tell it without reading the texts
// again, so that only entries sorted by whole keys are compared, while their texts are at hand.
template <typename TupleOf>
void SortByKey(const TupleOf& teachers, const KeyPrefixes* prefixes, std::vector<Entry>& entries,
               std::vector<bool>& newKey, std::size_t begin, std::size_t end, std::size_t depth) {
  auto first = entries.begin() + static_cast<std::ptrdiff_t>(begin);
  auto last = entries.begin() + static_cast<std::ptrdiff_t>(end);
  if (end - begin < 2) return;
  // At odd depths the chunks were read with the ones before: sorting by them costs no texts.
  bool chunksAtHand = depth % 2 == 1;
  if ((end - begin <= kShortRun && !chunksAtHand) || depth >= kDeepest) {
    std::sort(first, last, [&](const Entry& a, const Entry& b) {
      return CompareTeacherKeys(teachers[a.number], teachers[b.number]) < 0;
    });
    for (std::size_t at = begin + 1; at < end; ++at) {
      newKey[at] = CompareTeacherKeys(teachers[entries[at - 1].number],
                                      teachers[entries[at].number]) != 0;
    }
    return;
  }
  static_assert(KeyPrefix::kChunks == 2);
  if (chunksAtHand) {
    for (auto at = first; at != last; ++at) at->chunk = at->nextChunk;
  } else if (prefixes != nullptr && depth == 0) {
    // The numbers lie anywhere in a table of many teachers: the prefixes some entries on are
    // fetched while these are read, so that the waits for memory overlap.
    constexpr std::ptrdiff_t kFetchAhead = 16;
    for (auto at = first; at != last; ++at) {
      if (last - at > kFetchAhead) __builtin_prefetch(&(*prefixes)[(at + kFetchAhead)->number]);
      const KeyPrefix& prefix = (*prefixes)[at->number];
      at->chunk = prefix.chunks[0];
      at->nextChunk = prefix.chunks[1];
    }
  } else {
    for (auto at = first; at != last; ++at) {
      KeyPieces key(teachers[at->number]);
      at->chunk = key.Chunk(depth);
      at->nextChunk = key.Chunk(depth + 1);
    }
  }
  if (end - begin >= kRadixRun && end - begin <= kLargestRadixRun) {
    std::vector<Entry>& scratch = EntriesKept(kScratchEntries, end - begin);
    RadixSort(std::span(&*first, end - begin), std::span(scratch),
              [](const Entry& entry) { return entry.chunk; });
  } else {
    std::sort(first, last, [](const Entry& a, const Entry& b) { return a.chunk < b.chunk; });
  }
  for (std::size_t run = begin; run < end;) {
    std::size_t runEnd = run + 1;
    while (runEnd < end && entries[runEnd].chunk == entries[run].chunk) ++runEnd;
    if (run > begin) newKey[run] = true;
    SortByKey(teachers, prefixes, entries, newKey, run, runEnd, depth + 1);
    run = runEnd;
  }
}

}  // namespace

std::array<std::string_view, 5> TeacherKeyPieces(const TeacherTexts& teacher) {
  return {TrimView(teacher[kLoginText]), "/", TrimView(teacher[kMachineText]), "/",
          TrimView(teacher[kSchoolText])};
}

KeyPrefix KeyPrefixOf(const TeacherTexts& texts) {
  KeyPieces key(texts);
  KeyPrefix prefix;
  for (std::size_t depth = 0; depth < KeyPrefix::kChunks; ++depth) {
    prefix.chunks[depth] = key.Chunk(depth);
  }
  return prefix;
}

int CompareTeacherKeys(const TeacherTexts& a, const TeacherTexts& b) {
  KeyPieces keyA(a), keyB(b);
  // Texts of equal lengths put the slashes at the same places: the texts compare in turn.
  if (keyA.pieces[0].size() == keyB.pieces[0].size() &&
      keyA.pieces[2].size() == keyB.pieces[2].size()) {
    for (std::size_t i : {0, 2, 4}) {
      if (int order = keyA.pieces[i].compare(keyB.pieces[i]); order != 0) return order;
    }
    return 0;
  }
  return keyA.Compare(keyB);
}

namespace {

// The ranks of the keys of the teachers numbered in entries (their chunks unused), the texts of
// number n being teachers[n].
template <typename TupleOf>
TeacherKeyRanks RankEntries(const TupleOf& teachers, const KeyPrefixes* prefixes,
                            std::vector<Entry>& entries) {
  std::vector<bool> newKey(entries.size());
  SortByKey(teachers, prefixes, entries, newKey, 0, entries.size(), 0);
  TeacherKeyRanks ranks;
  ranks.rankOf.resize(entries.size());
  for (std::size_t at = 0; at < entries.size(); ++at) {
    if (newKey[at]) ++ranks.keys;
    ranks.rankOf[entries[at].place] = ranks.keys;
  }
  if (!entries.empty()) ++ranks.keys;
  return ranks;
}

}  // namespace

TeacherKeyRanks RankTeacherKeys(const TextTupleTable<3>& teachers, const KeyPrefixes* prefixes) {
  std::vector<Entry>& entries = EntriesKept(kRankedEntries, teachers.size());
  for (std::uint32_t number = 0; number < entries.size(); ++number) {
    entries[number] = {0, 0, number, number};
  }
  TeacherKeyRanks ranks = RankEntries(teachers, prefixes, entries);
  GiveBackLargeEntries();
  return ranks;
}

TeacherKeyRanks RankTeacherKeys(const TextTupleTable<3>& teachers,
                                std::span<const std::uint32_t> numbers,
                                const KeyPrefixes* prefixes) {
  std::vector<Entry>& entries = EntriesKept(kRankedEntries, numbers.size());
  for (std::uint32_t place = 0; place < entries.size(); ++place) {
    entries[place] = {0, 0, numbers[place], place};
  }
  TeacherKeyRanks ranks = RankEntries(teachers, prefixes, entries);
  GiveBackLargeEntries();
  return ranks;
}
