// A stand-in for the Windows registry calls, reading the machine's registry from one file in
// the Registry Editor export format (.reg). Only HKEY_LOCAL_MACHINE is served; the calls read
// and never write.
#pragma once

#include <cstdint>
#include <string>

#include "platform/reg_file.h"

namespace platform {

// The .reg file that holds this machine's registry (fixed at build time).
std::string RegistryFilePath();

// Points the registry calls at another file; an empty path restores the built-in one.
void SetRegistryFilePathForTesting(std::string path);

// An open key; opaque to callers.
struct RegistryKeyHandle;
using HKEY = RegistryKeyHandle*;

// The root the calls serve. Never closed, though RegCloseKey accepts it.
extern const HKEY HKEY_LOCAL_MACHINE;

// Status codes, numbered as on Windows.
using LSTATUS = long;
inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;

// Opens subKey below key (HKEY_LOCAL_MACHINE or a key opened here) from the registry file as it
// is now. ERROR_FILE_NOT_FOUND when the file or the key is missing, ERROR_ACCESS_DENIED when the
// file cannot be read (errno then tells why); nothing is created. Software\X falls back to
// Software\WOW6432Node\X when only that form is in the file.
LSTATUS RegOpenKeyA(HKEY key, const char* subKey, HKEY* result);

// Reads a value of an open key (null or empty name: the default value). Its type goes to
// *type when type is not null. With data null, *dataSize receives the size. Otherwise, when
// *dataSize is at least the value's size, the bytes are copied; else ERROR_MORE_DATA and data
// is left as it was. *dataSize then holds the value's size (texts count their zero byte).
// A missing value gives ERROR_FILE_NOT_FOUND. reserved must be null.
LSTATUS RegQueryValueExA(HKEY key, const char* valueName, std::uint32_t* reserved,
                         std::uint32_t* type, unsigned char* data, std::uint32_t* dataSize);

// Closes a key opened by RegOpenKeyA.
LSTATUS RegCloseKey(HKEY key);

}  // namespace platform
