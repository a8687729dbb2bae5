// The Registry Editor export format (.reg), read into the keys of HKEY_LOCAL_MACHINE. Built for
// the registry stand-in only (platform/posix/); Windows reads its own registry.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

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
// UTF-16LE with FF FE). A file without one of the two headers holds nothing; lines the format
// rejects are skipped; keys of other roots are ignored.
RegistryHive ParseRegFile(std::string_view bytes);

}  // namespace platform
