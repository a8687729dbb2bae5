/*
 * Gives each test its own folder under the system temporary directory and removes it with all its
 * contents afterwards. It also provides small helpers that read, list and write files and set the
 * process time zone.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vtltest.XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's writable buffer; it
  // creates the folder for the owner only.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Every step takes this error_code, so the destructor never throws; a step that fails only
  // leaves behind what it could not remove.
  std::error_code error;
  // A test may have made parts read-only; give them back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // Symlinked folders are skipped so that no folder outside path_ has its permissions changed.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
    }
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  // The stream is checked after close, which flushes it, so a final write that fails, such as one
  // to /dev/full, still gives false.
  return static_cast<bool>(out);
}

void SetTimeZone(const char* zone) {
  // tzset makes the C library read TZ again now, so later local-time conversions use zone.
  setenv("TZ", zone, 1);
  tzset();
}
