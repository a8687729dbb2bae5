/*
 * Emulates reading the Windows registry from an exported .reg file. Each RegOpenKeyA rereads and
 * parses the file, finds the key by its normalised path, and returns a handle on the heap that
 * owns that key's contents. RegQueryValueExA answers from those contents, so later changes to the
 * file are not seen through an open handle; RegCloseKey frees the handle. HKEY_LOCAL_MACHINE is a
 * static root handle with the empty path, and WriteRegistryKey always fails.
 */
#include "platform/registry.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text_encoding.h"

namespace platform {

struct RegistryKeyHandle {
  // Marks the static root, which RegCloseKey never deletes.
  bool isRoot = false;
  std::string path;  // normalised, below HKEY_LOCAL_MACHINE
  RegistryKeyContents contents;
};

namespace {

RegistryKeyHandle rootKey{true, "", {}};

std::string& RegistryFileOverride() {
  static std::string path;
  return path;
}

constexpr std::string_view kSoftwarePrefix = "software\\";
constexpr std::string_view kWow64Part = "wow6432node\\";

}  // namespace

const HKEY HKEY_LOCAL_MACHINE = &rootKey;

std::string RegistryFilePath() {
  const std::string& overridden = RegistryFileOverride();
  // An empty override means the path fixed at build time.
  return overridden.empty() ? std::string(VTL_REGISTRY_FILE) : overridden;
}

void SetRegistryFilePathForTesting(std::string path) { RegistryFileOverride() = std::move(path); }

std::string RegistryName() { return "the registry file " + RegistryFilePath(); }

LSTATUS RegOpenKeyA(HKEY key, const char* subKey, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (key == nullptr) return ERROR_INVALID_HANDLE;

  std::string bytes;
  if (!ReadWholeFile(RegistryFilePath(), bytes)) {
    // A missing file, or a missing folder on its path, maps to not found; any other read failure
    // counts as access denied.
    return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
  }
  RegistryHive hive = ParseRegFile(bytes);

  // Joining with the parent's path makes subkeys of an opened key work, since the lookup always
  // uses the full path from the root.
  std::string path = NormaliseKeyPath(key->path + "\\" + (subKey == nullptr ? "" : subKey));
  auto found = path.empty() ? hive.end() : hive.find(path);
  // The wow6432node form is tried only when a key under the software prefix is not found directly,
  // and not when the path already has that part.
  if (found == hive.end() && path.starts_with(kSoftwarePrefix) &&
      !path.substr(kSoftwarePrefix.size()).starts_with(kWow64Part)) {
    // What a 32-bit program sees on 64-bit Windows, as an export from there shows it.
    found = hive.find(std::string(kSoftwarePrefix) + std::string(kWow64Part) +
                      path.substr(kSoftwarePrefix.size()));
  }
  // An empty path, the root itself opened with a null or empty subKey, opens the hive's top-level
  // entry.
  if (path.empty()) {
    *result = new RegistryKeyHandle{false, "", hive[""]};
    return ERROR_SUCCESS;
  }
  if (found == hive.end()) return ERROR_FILE_NOT_FOUND;
  *result = new RegistryKeyHandle{false, found->first, std::move(found->second)};
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, const char* valueName, std::uint32_t* reserved,
                         std::uint32_t* type, unsigned char* data, std::uint32_t* dataSize) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  const auto& values = key->contents.values;
  // A null value name looks up the empty name, the key's default value; names match after
  // FoldCase.
  auto found = values.find(FoldCase(valueName == nullptr ? "" : valueName));
  if (found == values.end()) return ERROR_FILE_NOT_FOUND;

  const RegistryValue& value = found->second;
  auto size = static_cast<std::uint32_t>(value.data.size());
  if (type != nullptr) *type = value.type;
  if (data != nullptr) {
    // Too small a buffer gets nothing copied, and dataSize reports the size needed.
    if (*dataSize < size) {
      *dataSize = size;
      return ERROR_MORE_DATA;
    }
    std::memcpy(data, value.data.data(), size);
  }
  // With data null the call reports only type and size, so a caller can size a buffer first.
  if (dataSize != nullptr) *dataSize = size;
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (key->isRoot) return ERROR_SUCCESS;
  delete key;
  return ERROR_SUCCESS;
}

std::string DescribeReadFailure(LSTATUS, int openErrno) {
  return openErrno != 0 ? std::strerror(openErrno) : "access denied";
}

std::string DescribeOpenFailure(LSTATUS status, const std::string& readFailure) {
  if (status == ERROR_ACCESS_DENIED) return "the registry file cannot be read (" + readFailure + ")";
  // Any other failure is told apart by whether the file exists: absent, or present without the
  // key.
  if (access(RegistryFilePath().c_str(), F_OK) != 0) return "the registry file does not exist";
  return "the registry file lacks the key";
}

bool HasSystemRegistry() { return false; }

bool WriteRegistryKey(const std::string&, const std::vector<NamedRegistryValue>&,
                      std::string& reason) {
  reason = "this system keeps its registry in the file " + RegistryFilePath() +
           ", which is written whole";
  return false;
}

}  // namespace platform
