// The registry calls on the system registry. windows.h defines as macros several names that the
// interface declares as constants numbered as on Windows (ERROR_SUCCESS, REG_SZ, ...), so it is
// included first and those macros are dropped; the values are the same.
#include <windows.h>

namespace win {
using Key = HKEY;
using Status = LSTATUS;
inline Key LocalMachine() { return HKEY_LOCAL_MACHINE; }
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

#include "platform/registry.h"

#include "platform/windows/windows_error.h"

namespace platform {

struct RegistryKeyHandle {
  win::Key key = nullptr;
  bool isRoot = false;
};

namespace {

RegistryKeyHandle rootKey{win::LocalMachine(), true};

static_assert(ERROR_SUCCESS == 0 && ERROR_FILE_NOT_FOUND == 2 && ERROR_ACCESS_DENIED == 5 &&
              ERROR_MORE_DATA == 234);

constexpr REGSAM kViewOf32BitPrograms = KEY_WOW64_32KEY;

}  // namespace

const HKEY HKEY_LOCAL_MACHINE = &rootKey;

std::string RegistryFilePath() { return {}; }

std::string RegistryName() { return "the registry"; }

LSTATUS RegOpenKeyA(HKEY key, const char* subKey, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  win::Key opened = nullptr;
  win::Status status = RegOpenKeyExA(key->key, subKey, 0, KEY_READ, &opened);
  if (status == ERROR_FILE_NOT_FOUND) {
    // A 32-bit installer writes Software\X to Software\WOW6432Node\X, the 32-bit view.
    status = RegOpenKeyExA(key->key, subKey, 0, KEY_READ | kViewOf32BitPrograms, &opened);
  }
  if (status != ERROR_SUCCESS) return status;
  *result = new RegistryKeyHandle{opened, false};
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, const char* valueName, std::uint32_t* reserved,
                         std::uint32_t* type, unsigned char* data, std::uint32_t* dataSize) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  // The system refuses data without dataSize itself, with ERROR_INVALID_PARAMETER.
  DWORD valueType = 0;
  DWORD size = dataSize != nullptr ? *dataSize : 0;
  win::Status status = ::RegQueryValueExA(key->key, valueName, nullptr, &valueType, data,
                                          dataSize != nullptr ? &size : nullptr);
  if (type != nullptr && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA)) *type = valueType;
  if (dataSize != nullptr && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA)) {
    *dataSize = size;
  }
  return status;
}

LSTATUS RegCloseKey(HKEY key) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (key->isRoot) return ERROR_SUCCESS;
  win::Status status = ::RegCloseKey(key->key);
  delete key;
  return status;
}

std::string DescribeReadFailure(LSTATUS status, int) {
  return WindowsErrorText(static_cast<unsigned long>(status));
}

std::string DescribeOpenFailure(LSTATUS status, const std::string& readFailure) {
  if (status == ERROR_FILE_NOT_FOUND) return "the registry lacks the key";
  if (status == ERROR_ACCESS_DENIED) return "the registry key cannot be read (" + readFailure + ")";
  return "the registry key cannot be opened: " + WindowsErrorText(static_cast<unsigned long>(status));
}

bool HasSystemRegistry() { return true; }

bool WriteRegistryKey(const std::string& subKey, const std::vector<NamedRegistryValue>& values,
                      std::string& reason) {
  win::Key key = nullptr;
  win::Status status = RegCreateKeyExA(win::LocalMachine(), subKey.c_str(), 0, nullptr,
                                       REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) {
    reason = WindowsErrorText(static_cast<unsigned long>(status));
    return false;
  }
  for (const NamedRegistryValue& value : values) {
    status = RegSetValueExA(key, value.name.c_str(), 0, value.value.type,
                            reinterpret_cast<const BYTE*>(value.value.data.data()),
                            static_cast<DWORD>(value.value.data.size()));
    if (status != ERROR_SUCCESS) {
      reason = "value " + value.name + ": " + WindowsErrorText(static_cast<unsigned long>(status));
      break;
    }
  }
  win::Status closed = ::RegCloseKey(key);
  if (status == ERROR_SUCCESS && closed != ERROR_SUCCESS) {
    reason = WindowsErrorText(static_cast<unsigned long>(closed));
    return false;
  }
  return status == ERROR_SUCCESS;
}

}  // namespace platform
