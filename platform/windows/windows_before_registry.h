// windows.h for a file that also includes platform/registry.h. windows.h defines as macros
// several names that the interface declares as constants numbered as on Windows (ERROR_SUCCESS,
// REG_SZ, ...), so it is included first, through this header, and those macros are dropped; the
// values are the same. The root key stays reachable as win::LocalMachine(). Internal to the
// Windows platform files and their checks.
#pragma once

#include <windows.h>

namespace win {
inline HKEY LocalMachine() { return HKEY_LOCAL_MACHINE; }
}  // namespace win

#undef HKEY_LOCAL_MACHINE
#undef ERROR_SUCCESS
#undef ERROR_FILE_NOT_FOUND
#undef ERROR_ACCESS_DENIED
#undef ERROR_INVALID_HANDLE
#undef ERROR_INVALID_PARAMETER
#undef ERROR_MORE_DATA
#undef REG_NONE
#undef REG_SZ
#undef REG_EXPAND_SZ
#undef REG_BINARY
#undef REG_DWORD
#undef REG_MULTI_SZ
#undef REG_QWORD
