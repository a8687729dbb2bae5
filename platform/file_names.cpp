/*
 * Lists every entry name of a folder, folders included, as UTF-8 bytes. Failure is reported
 * through errno.
 */
#include "platform/file_names.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace platform {

bool ListFolderNames(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  std::error_code error;
  // Opening or advancing sets error and ends the loop; names read before it stay in names.
  for (std::filesystem::directory_iterator entries(FileSystemPath(folder), error), end;
       !error && entries != end; entries.increment(error)) {
    // u8string gives UTF-8 on every system; its char8_t bytes are copied into a plain string.
    std::u8string name = entries->path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  if (!error) return true;
  // The error's code is passed on in errno, with false.
  errno = error.value();
  return false;
}

}  // namespace platform
