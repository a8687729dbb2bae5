// A temporary folder removed with everything in it at the end of its scope.
#pragma once

#include <string>
#include <vector>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with name.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Whole contents of a file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Names of the entries of folder, sorted; empty when the folder is missing or cannot be read.
std::vector<std::string> FileNamesIn(const std::string& folder);

// Writes bytes to path (created or truncated); true on success.
bool WriteFileBytes(const std::string& path, const std::string& bytes);

// Sets TZ for this process and applies it.
void SetTimeZone(const char* zone);
