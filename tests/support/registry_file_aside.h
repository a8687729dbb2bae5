// The tool's built-in registry file, moved out of the way for a test.
#pragma once

#include <filesystem>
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
