// Whether the database settings can be used to connect: the one rule that the settings' readers
// and the connector apply, each with its own words.
#pragma once

#include "db/db_settings.h"

// The settings, in the order in which UnusableSettingsReason looks at them.
enum DbSetting {
  kServerSetting,
  kPortSetting,
  kDatabaseNameSetting,
  kUserNameSetting,
  kPasswordSetting,
  kDbSettingCount
};

// What keeps one setting from connecting.
enum class SettingFault {
  kNone,
  kMissing,   // empty where nothing else fills it in (a port of 0)
  kBlank,     // only blanks and tabs
  kNotAPort,  // a port above 65535
};

// The fault of setting in settings. An empty password is always left to libpq, which knows
// where its password file is and whether the server asks for one at all; an empty user name is
// left to it when it can supply one (PGUSER, a service).
SettingFault FaultOf(const DatabaseSettings& settings, DbSetting setting);

// Whether settings from source are checked at all: libpq reads its own environment and says
// itself what it lacks.
bool SettingsAreChecked(SettingsSource source);

// The first of the database name, the server and the user name that is missing from settings,
// named plainly ("database name"); null when none is, or when source is not checked.
const char* FirstMissingSetting(const DatabaseSettings& settings, SettingsSource source);
