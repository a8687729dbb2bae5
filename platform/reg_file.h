// The Registry Editor export format (.reg): read into the keys of HKEY_LOCAL_MACHINE, and
// written for one key.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Value types, numbered as the registry numbers them.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;

struct RegistryValue {
  std::uint32_t type = REG_NONE;
  std::string data;  // the bytes a query returns; texts end with their zero byte
};

struct RegistryKeyContents {
  // Values by name folded to lower case; the default value (@) has the empty name.
  std::map<std::string, RegistryValue> values;
};

// Keys of HKEY_LOCAL_MACHINE by their normalised path (see NormaliseKeyPath); the root itself
// is the empty path. Every parent of a key is present too.
using RegistryHive = std::map<std::string, RegistryKeyContents>;

// A key path folded to lower case, with empty parts dropped: "Software\\X\\" and
// "software\\x" give "software\\x".
std::string NormaliseKeyPath(std::string_view path);

// The HKEY_LOCAL_MACHINE keys of a .reg file's bytes (REGEDIT4 or version 5.00, 8-bit or
// UTF-16LE with FF FE). A file without one of the two headers holds nothing; keys of other
// roots are ignored. A value line whose name reads but whose data the format rejects (dword:0x10,
// an unquoted text, a text with junk after it) gives that value as REG_NONE with no data; other
// lines the format rejects are skipped.
RegistryHive ParseRegFile(std::string_view bytes);

// A value as a .reg file lists it: its name as written, and its type and bytes.
struct NamedRegistryValue {
  std::string name;  // empty: the default value (@)
  RegistryValue value;
};

// A REG_SZ value of text (its zero byte added), a REG_DWORD value of number (little-endian),
// and a REG_BINARY value of bytes.
RegistryValue TextValue(std::string_view text);
RegistryValue DwordValue(std::uint32_t number);
RegistryValue BinaryValue(std::string_view bytes);

// A version 5.00 .reg file (8-bit, LF line ends) of the HKEY_LOCAL_MACHINE key keyPath with
// values in their order, as the Registry Editor writes them: texts quoted, 4-byte REG_DWORD
// values as dword:, other values as hex bytes in wrapped lines. ParseRegFile reads it back to
// the same values. False, with text empty, when a value cannot be written so: a name or a
// REG_SZ text that holds a line feed, a REG_SZ value that does not end in a zero byte, or a
// REG_EXPAND_SZ or REG_MULTI_SZ value (a version 5.00 file holds those in UTF-16).
bool FormatRegFile(std::string_view keyPath, const std::vector<NamedRegistryValue>& values,
                   std::string& text);

// A .reg file's text (FormatRegFile's) in the form the Registry Editor writes a version 5.00
// file, which it reads the same whatever the code page: UTF-16LE with the byte-order mark FF FE
// and CR LF line ends (an 8-bit file it reads in the ANSI code page). False, with bytes empty,
// when text is not valid UTF-8. ParseRegFile reads both forms alike.
bool RegeditFileBytes(std::string_view text, std::string& bytes);

}  // namespace platform
