// The tool's built-in registry file, moved out of the way for a test, or hidden from its runs.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "test_config.h"
#include "tests/support/temp_dir.h"

// Moves the tool's built-in registry file out of the way for the test's lifetime.
class RegistryFileSetAside {
 public:
  RegistryFileSetAside() {
    std::error_code error;
    hadFile_ = std::filesystem::exists(kPath, error);
    if (hadFile_) std::filesystem::rename(kPath, aside_.path() + "/registry.reg");
  }
  ~RegistryFileSetAside() {
    std::error_code error;
    std::filesystem::remove(kPath, error);
    if (hadFile_) std::filesystem::rename(aside_.path() + "/registry.reg", kPath, error);
  }
  RegistryFileSetAside(const RegistryFileSetAside&) = delete;
  RegistryFileSetAside& operator=(const RegistryFileSetAside&) = delete;

  static constexpr const char* kPath = VTL_TEST_REGISTRY_FILE;

 private:
  TempDir aside_;
  bool hadFile_ = false;
};

// Hides the tool's built-in registry file from this process and the programs it starts while it
// lives, whatever other tests write there meanwhile: the process takes a mount namespace of its
// own (as root, or in a user namespace of its own), in which an empty file system covers the
// file's folder. Such a test need not take turns with the others. hidden() is false, and
// reason() says why, where namespaces cannot be had.
class RegistryFileHidden {
 public:
  RegistryFileHidden();
  ~RegistryFileHidden();
  RegistryFileHidden(const RegistryFileHidden&) = delete;
  RegistryFileHidden& operator=(const RegistryFileHidden&) = delete;

  bool hidden() const { return hidden_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string folder_;
  bool covered_ = false;
  bool hidden_ = false;
  std::string reason_;
};
