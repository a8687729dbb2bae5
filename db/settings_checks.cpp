/*
 * Judges each database setting on its own and names the first required one that is missing.
 * FaultOf checks the port by its range and each text by being empty or only blanks, leaving an
 * empty password to libpq always and an empty user name when libpq can supply one.
 * FirstMissingSetting applies FaultOf to three settings, but not to settings read from libpq's
 * environment.
 */
#include "db/settings_checks.h"

#include <cstdint>
#include <string>
#include <utility>

namespace {

constexpr std::uint32_t kHighestPort = 65535;

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

const std::string& SettingText(const DatabaseSettings& settings, DbSetting setting) {
  switch (setting) {
    case kServerSetting: return settings.server;
    case kDatabaseNameSetting: return settings.databaseName;
    case kUserNameSetting: return settings.userName;
    // FaultOf handles the port before it calls this, so the default stands for the password.
    default: return settings.password;
  }
}

}  // namespace

SettingFault FaultOf(const DatabaseSettings& settings, DbSetting setting) {
  if (setting == kPortSetting) {
    // A port of 0 is missing rather than out of range; 65536 and above is kNotAPort.
    if (settings.port == 0) return SettingFault::kMissing;
    return settings.port > kHighestPort ? SettingFault::kNotAPort : SettingFault::kNone;
  }
  const std::string& text = SettingText(settings, setting);
  if (text.empty()) {
    bool leftToLibpq = setting == kPasswordSetting ||
                       (setting == kUserNameSetting && LibpqSuppliesUserName());
    return leftToLibpq ? SettingFault::kNone : SettingFault::kMissing;
  }
  // Only spaces and tabs make a text blank, so " db " passes.
  return IsBlank(text) ? SettingFault::kBlank : SettingFault::kNone;
}

bool SettingsAreChecked(SettingsSource source) {
  return source != SettingsSource::kLibpqEnvironment;
}

const char* FirstMissingSetting(const DatabaseSettings& settings, SettingsSource source) {
  if (!SettingsAreChecked(source)) return nullptr;
  // Checked in this order rather than the enum's. Only kMissing is reported, so a blank server
  // gives null here.
  const std::pair<DbSetting, const char*> required[] = {{kDatabaseNameSetting, "database name"},
                                                        {kServerSetting, "server"},
                                                        {kUserNameSetting, "user name"}};
  for (const auto& [setting, name] : required) {
    if (FaultOf(settings, setting) == SettingFault::kMissing) return name;
  }
  return nullptr;
}
