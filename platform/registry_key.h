// The registry key that holds VtlDataQuery's database settings, and the names of its values:
// the tool reads them, and VtlRegistrySetup writes them.
#pragma once

#include <string>

namespace platform {

// Below HKEY_LOCAL_MACHINE.
inline constexpr const char* kSettingsKeyPath = "Software\\Vantrel\\RuzadidazuVurudiriz";

// The whole key, root included, as a .reg file and the messages name it.
inline std::string SettingsKeyName() {
  return std::string("HKEY_LOCAL_MACHINE\\") + kSettingsKeyPath;
}

inline constexpr const char* kDatabaseNameValue = "DatabaseName";
inline constexpr const char* kUserNameValue = "Username";
inline constexpr const char* kScrambledPasswordValue = "BlkkTydY";
inline constexpr const char* kDatabaseServerValue = "DatabaseServer";
inline constexpr const char* kPortValue = "Port";

}  // namespace platform
