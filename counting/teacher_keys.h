// The key that tells teachers apart, "login/machine/school" with each text trimmed, compared
// and ranked without being joined.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/teacher_texts.h"
#include "counting/stable_array.h"
#include "counting/text_tables.h"

// text without its leading white space ("C" isspace) and its trailing blanks, CR and LF;
// trailing tabs, vertical tabs and form feeds stay.
inline std::string_view TrimView(std::string_view text) {
  std::size_t begin = 0;
  // ' ' and '\t' to '\r': what isspace takes in the "C" locale.
  while (begin < text.size() &&
         (text[begin] == ' ' || (text[begin] >= '\t' && text[begin] <= '\r'))) {
    ++begin;
  }
  std::size_t end = text.size();
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\r' || text[end - 1] == '\n')) {
    --end;
  }
  return text.substr(begin, end - begin);
}

// The pieces that make a teacher's key, "login/machine/school" with each text trimmed: for
// comparing or writing a key without joining it first.
std::array<std::string_view, 5> TeacherKeyPieces(const TeacherTexts& teacher);

// <0, 0 or >0 as the key of a comes before, equals or comes after the key of b in byte order
// (bytes as unsigned values, a key before every longer key it begins).
int CompareTeacherKeys(const TeacherTexts& a, const TeacherTexts& b);

// The first 16 bytes of a teacher's key as two numbers, big-endian and zero-padded. Kept per
// teacher where the texts were at hand, they let the keys be ranked mostly without reading the
// texts again, which in a table of many teachers costs a wait for memory each.
struct KeyPrefix {
  static constexpr std::size_t kChunks = 2;
  std::array<std::uint64_t, kChunks> chunks;
};
KeyPrefix KeyPrefixOf(const TeacherTexts& texts);
// The prefixes of a table's teachers, by number.
using KeyPrefixes = StableArray<KeyPrefix>;

// Every teacher of a table ranked by key: rankOf[number] is the place of the teacher's key
// among the distinct keys of the table, in byte order; texts that differ only in what trimming
// drops share a rank. Sorts eight bytes of the keys a round, n log n each.
struct TeacherKeyRanks {
  std::vector<std::uint32_t> rankOf;
  std::uint32_t keys = 0;
};
// prefixes, when given, holds the prefix of every teacher ranked.
TeacherKeyRanks RankTeacherKeys(const TextTupleTable<3>& teachers,
                                const KeyPrefixes* prefixes = nullptr);
// The same for the teachers of the table under numbers, ranked by place in numbers.
TeacherKeyRanks RankTeacherKeys(const TextTupleTable<3>& teachers,
                                std::span<const std::uint32_t> numbers,
                                const KeyPrefixes* prefixes = nullptr);
