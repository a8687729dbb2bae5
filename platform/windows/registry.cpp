// The registry calls on the system registry.
#include "platform/windows/windows_before_registry.h"

namespace win {
using Key = HKEY;
using Status = LSTATUS;
}  // namespace win

#include "platform/registry.h"

#include <cstring>

#include "platform/platform.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_error.h"

namespace platform {

// The object behind each interface HKEY. It holds the system key it wraps, and marks the single
// root handle, which RegCloseKey leaves open and does not delete.
struct RegistryKeyHandle {
  win::Key key = nullptr;
  bool isRoot = false;
};

namespace {

// The one static root handle. HKEY_LOCAL_MACHINE below is its address, so every RegOpenKeyA starts
// from it and closing it does nothing.
RegistryKeyHandle rootKey{win::LocalMachine(), true};

// System statuses pass through to callers unchanged, so the interface constants must carry these
// exact numbers. The build stops if they ever differ.
static_assert(ERROR_SUCCESS == 0 && ERROR_FILE_NOT_FOUND == 2 && ERROR_ACCESS_DENIED == 5 &&
              ERROR_MORE_DATA == 234);

constexpr REGSAM kViewOf32BitPrograms = KEY_WOW64_32KEY;

// REG_MULTI_SZ counts as text too: its inner zeros and closing double zero are UTF-16 units like
// any other and convert with the rest.
bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// A value's bytes as the wide call gives them, texts converted from UTF-16 to UTF-8 (their
// terminating zero with them, when they have one); an odd last byte of a text is dropped.
win::Status QueryValue(win::Key key, const std::wstring& name, DWORD& type, std::string& bytes) {
  std::string raw;
  DWORD size = 0;
  // With no buffer, the first call only reports the size the value needs.
  win::Status status = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  // The value may grow between the two calls.
  while (status == ERROR_SUCCESS) {
    raw.resize(size);
    status = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(raw.data()), &size);
    if (status == ERROR_SUCCESS) {
      // The second call sets size to the bytes it actually wrote, which can be fewer than the
      // buffer holds.
      raw.resize(size);
      break;
    }
    // ERROR_MORE_DATA leaves size at the new need, so the loop tries again with a buffer of that
    // size. Any other error ends the loop.
    if (status == ERROR_MORE_DATA) status = ERROR_SUCCESS;
  }
  if (status == ERROR_SUCCESS) {
    if (IsTextType(type)) {
      // Stored text is little-endian UTF-16, so units are built from byte pairs. Seven raw bytes
      // give three units.
      std::wstring units(raw.size() / 2, L'\0');
      for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<wchar_t>(static_cast<unsigned char>(raw[2 * i]) |
                                        static_cast<unsigned char>(raw[2 * i + 1]) << 8);
      }
      bytes = Utf8FromWide(units);
      WipeBytes(units.data(), units.size() * sizeof(wchar_t));
    } else {
      bytes = raw;
    }
  }
  // The password's value is among those read.
  WipeBytes(raw.data(), raw.size());
  return status;
}

}  // namespace

const HKEY HKEY_LOCAL_MACHINE = &rootKey;

std::string RegistryFilePath() { return {}; }

std::string RegistryName() { return "the registry"; }

// Opens for reading only. A successful call allocates a new handle that only RegCloseKey frees.
LSTATUS RegOpenKeyA(HKEY key, const char* subKey, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  win::Key opened = nullptr;
  std::wstring wideSubKey = WideFromUtf8(subKey != nullptr ? subKey : "");
  win::Status status = RegOpenKeyExW(key->key, wideSubKey.c_str(), 0, KEY_READ, &opened);
  if (status == ERROR_FILE_NOT_FOUND) {
    // A 32-bit installer writes Software\X to Software\WOW6432Node\X, the 32-bit view.
    status = RegOpenKeyExW(key->key, wideSubKey.c_str(), 0, KEY_READ | kViewOf32BitPrograms,
                           &opened);
  }
  // On failure *result is still the null set at the start.
  if (status != ERROR_SUCCESS) return status;
  *result = new RegistryKeyHandle{opened, false};
  return ERROR_SUCCESS;
}

// Through the wide call, so that a text holds every letter whatever the code page; its size is
// that of its UTF-8 bytes.
LSTATUS RegQueryValueExA(HKEY key, const char* valueName, std::uint32_t* reserved,
                         std::uint32_t* type, unsigned char* data, std::uint32_t* dataSize) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  // As the system refuses data without dataSize.
  if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  DWORD valueType = 0;
  std::string bytes;
  win::Status status =
      QueryValue(key->key, WideFromUtf8(valueName != nullptr ? valueName : ""), valueType, bytes);
  if (status != ERROR_SUCCESS) return status;
  if (type != nullptr) *type = valueType;
  auto size = static_cast<std::uint32_t>(bytes.size());
  // A buffer that is too small gives ERROR_MORE_DATA, copies nothing and still reports the size. A
  // null data is a size query that succeeds. Example: "hello" with its zero is six UTF-8 bytes, so
  // dataSize 4 returns ERROR_MORE_DATA and sets 6.
  if (data != nullptr && *dataSize < size) status = ERROR_MORE_DATA;
  if (data != nullptr && status == ERROR_SUCCESS) std::memcpy(data, bytes.data(), size);
  if (dataSize != nullptr) *dataSize = size;
  WipeBytes(bytes.data(), bytes.size());
  return status;
}

LSTATUS RegCloseKey(HKEY key) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  // The shared root is never closed or deleted, so closing it twice is harmless.
  if (key->isRoot) return ERROR_SUCCESS;
  win::Status status = ::RegCloseKey(key->key);
  // The wrapper is freed whatever the close returned, so the handle must not be used again.
  delete key;
  return status;
}

// The second argument is ignored; the status alone gives the message.
std::string DescribeReadFailure(LSTATUS status, int) {
  return WindowsErrorText(static_cast<unsigned long>(status));
}

std::string DescribeOpenFailure(LSTATUS status, const std::string& readFailure) {
  // readFailure appears only in the access-denied message.
  if (status == ERROR_FILE_NOT_FOUND) return "the registry lacks the key";
  if (status == ERROR_ACCESS_DENIED) return "the registry key cannot be read (" + readFailure + ")";
  return "the registry key cannot be opened: " + WindowsErrorText(static_cast<unsigned long>(status));
}

bool HasSystemRegistry() { return true; }

// Creates the key, or opens an existing one, for writing in the default view. Values are set in
// order, and the first failure stops the rest, leaving the earlier ones written.
bool WriteRegistryKey(const std::string& subKey, const std::vector<NamedRegistryValue>& values,
                      std::string& reason) {
  win::Key key = nullptr;
  win::Status status = RegCreateKeyExW(win::LocalMachine(), WideFromUtf8(subKey).c_str(), 0,
                                       nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                                       nullptr);
  if (status != ERROR_SUCCESS) {
    reason = WindowsErrorText(static_cast<unsigned long>(status));
    return false;
  }
  for (const NamedRegistryValue& value : values) {
    // Texts go in as UTF-16, their terminating zero with them.
    std::wstring text;
    if (IsTextType(value.value.type)) text = WideFromUtf8(value.value.data);
    const std::string& bytes = value.value.data;
    status = IsTextType(value.value.type)
                 ? RegSetValueExW(key, WideFromUtf8(value.name).c_str(), 0, value.value.type,
                                  reinterpret_cast<const BYTE*>(text.data()),
                                  static_cast<DWORD>(text.size() * sizeof(wchar_t)))
                 : RegSetValueExW(key, WideFromUtf8(value.name).c_str(), 0, value.value.type,
                                  reinterpret_cast<const BYTE*>(bytes.data()),
                                  static_cast<DWORD>(bytes.size()));
    if (status != ERROR_SUCCESS) {
      reason = "value " + value.name + ": " + WindowsErrorText(static_cast<unsigned long>(status));
      break;
    }
  }
  // The key is closed even after a failed value. A close failure becomes the reason only when
  // every value was written, so an earlier value's reason is kept.
  win::Status closed = ::RegCloseKey(key);
  if (status == ERROR_SUCCESS && closed != ERROR_SUCCESS) {
    reason = WindowsErrorText(static_cast<unsigned long>(closed));
    return false;
  }
  return status == ERROR_SUCCESS;
}

}  // namespace platform
