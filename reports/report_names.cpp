#include "reports/report_names.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

// Characters Windows refuses in a file name; the two path separators among them would name a
// folder on one system or the other.
bool RefusedInFileName(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F ||
         std::string_view("\"*/:<>?\\|").find(static_cast<char>(byte)) != std::string_view::npos;
}

// The bytes of the UTF-8 character that starts at text[at]; 1 for a byte that does not start a
// whole, valid one, which then counts as a character of its own.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  unsigned char lead = byte(0);
  std::size_t length = 0;
  // The range of the second byte: narrower after some leads, which would otherwise start an
  // over-long form, a surrogate or a code point past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  if (text.size() - at < length || byte(1) < low || byte(1) > high) return 1;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// Whether a suffix of so many bytes and UTF-16 code units fits a file name on every system.
bool SuffixFits(std::size_t bytes, std::size_t units) {
  return bytes <= kLongestSchoolSuffix && units <= kLongestSchoolSuffix;
}

// The suffix of SchoolSuffix; with digestAlways, in the digest form even where the name would
// stand whole.
std::string MakeSchoolSuffix(const std::string& school, bool digestAlways) {
  if (school.empty()) return {};
  std::string digest(1, '~');
  digest += NameDigest(school);
  std::string suffix = ", ";
  std::size_t units = suffix.size();
  bool replaced = false;
  // Where the suffix would be cut to leave room for the digest: after the last whole character
  // that still leaves that room.
  std::size_t cut = suffix.size();
  for (std::size_t at = 0; at < school.size();) {
    std::size_t length = CharacterLength(school, at);
    // A character beyond U+FFFF takes two UTF-16 code units; an invalid byte stands for one.
    std::size_t characterUnits = length == 4 ? 2 : 1;
    if (!SuffixFits(suffix.size() + length, units + characterUnits)) {
      return suffix.substr(0, cut) + digest;
    }
    if (length == 1 && RefusedInFileName(static_cast<unsigned char>(school[at]))) {
      suffix += '_';
      replaced = true;
    } else {
      suffix.append(school, at, length);
    }
    units += characterUnits;
    at += length;
    if (SuffixFits(suffix.size() + digest.size(), units + digest.size())) cut = suffix.size();
  }
  // A name that is not the school's text as given ("a:b" written "a_b") could be another
  // school's ("a_b"): the digest of the whole name keeps them apart.
  return replaced || digestAlways ? suffix.substr(0, cut) + digest : suffix;
}

}  // namespace

std::string SchoolSuffix(const std::string& school) { return MakeSchoolSuffix(school, false); }

std::string SchoolSuffixWithDigest(const std::string& school) {
  return MakeSchoolSuffix(school, true);
}

std::string NameDigest(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(hash));
  return digits;
}
