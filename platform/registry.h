// The registry calls under HKEY_LOCAL_MACHINE. On Windows they reach the system registry; elsewhere
// a stand-in reads the machine's registry from one file in the Registry Editor export format
// (.reg), and the calls read and never write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/reg_file.h"

namespace platform {

// The .reg file that holds this machine's registry (fixed at build time); empty on Windows,
// where the registry is the system's.
std::string RegistryFilePath();

#ifndef _WIN32
// Points the registry calls at another file; an empty path restores the built-in one.
void SetRegistryFilePathForTesting(std::string path);
#endif

// Where the calls find the registry, for messages: "the registry file <path>", or on Windows
// "the registry".
std::string RegistryName();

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

// Opens subKey below key (HKEY_LOCAL_MACHINE or a key opened here) for reading, from the
// registry as it is now. ERROR_FILE_NOT_FOUND when the key (or the registry file) is missing,
// ERROR_ACCESS_DENIED when it cannot be read (the stand-in then leaves the reason in errno);
// nothing is created. Software\X falls back to Software\WOW6432Node\X, the 32-bit view that a
// 32-bit installer writes, when only that is there.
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

// Why the registry could not be read when RegOpenKeyA gave ERROR_ACCESS_DENIED, as the system
// words it ("Is a directory"); openErrno is errno as the call left it.
std::string DescribeReadFailure(LSTATUS status, int openErrno);

// Why RegOpenKeyA failed with status, for messages: "the registry file does not exist",
// "the registry lacks the key" and the like; readFailure is DescribeReadFailure's text.
std::string DescribeOpenFailure(LSTATUS status, const std::string& readFailure);

// True where the registry is the system's own, written by WriteRegistryKey (Windows). Elsewhere
// the registry is the file RegistryFilePath(), which VtlRegistrySetup writes whole.
bool HasSystemRegistry();

// Creates subKey below HKEY_LOCAL_MACHINE when it is missing and sets the values in it, in the
// 64-bit view; false with the reason when the key or a value cannot be written. Only where
// HasSystemRegistry(); the file stand-in is never written here and says so.
bool WriteRegistryKey(const std::string& subKey, const std::vector<NamedRegistryValue>& values,
                      std::string& reason);

}  // namespace platform
