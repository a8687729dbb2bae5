// The database settings: from the registry key, or from vtlDB.ini beside the executable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DatabaseSettings {
  std::string userName;
  std::string password;  // plain text; never logged or printed
  std::string server;
  std::uint32_t port = 0;
  std::string databaseName;
};

// The process-wide settings, filled by ReadConfiguation or ReadIniConfiguration.
extern DatabaseSettings DbSettings;

// The readers of the sources of settings below that take failure add, when they fail, why to
// it: after the reasons already there (those of the sources tried before), with "; " between.

// Reads HKEY_LOCAL_MACHINE\Software\Vantrel\RuzadidazuVurudiriz into DbSettings; false only
// when the key cannot be opened.
bool ReadConfiguation();
bool ReadConfiguation(std::string& failure);

// The .reg file of the registry key that ReadConfiguation reads, holding settings with the
// password scrambled; false, with text empty, when a text holds a line feed.
bool FormatSettingsRegFile(const DatabaseSettings& settings, std::string& text);

// Writes the same key with the same values into the system registry, where there is one
// (platform::HasSystemRegistry()); false with the reason when it cannot.
bool WriteSettingsRegistryKey(const DatabaseSettings& settings, std::string& reason);

// Reads section DBInfo of <folder>/vtlDB.ini into DbSettings; true when server and database name
// are not empty, the user name is not empty or libpq can supply it, and the port does not read
// as 0. An empty password is left to libpq.
bool ReadIniConfiguration(std::string folder);
bool ReadIniConfiguration(std::string folder, std::string& failure);

// The third source, after the registry and the ini file: libpq's own environment. True when it
// names a server, port, database, user or service (PGHOST, PGHOSTADDR, PGPORT, PGDATABASE,
// PGUSER, PGSERVICE); DbSettings is then left empty, port 0, so that libpq fills every setting
// (the password from PGPASSWORD, the password file or the service).
bool ReadLibpqEnvironment(std::string& failure);

// The variables ReadLibpqEnvironment looks for, for messages.
std::string LibpqEnvironmentNames();

// Where the settings of the last read came from.
enum class SettingsSource { kRegistry, kIniFile, kLibpqEnvironment };
SettingsSource LastSettingsSource();

// Those of PGHOST, PGHOSTADDR, PGPORT, PGDATABASE, PGUSER and PGSERVICE (in this order) that are set but
// have no say over the settings the last read took from the registry or the ini file: a
// variable counts only when every setting it could fill is given (PGSERVICE: all five), since
// libpq fills an empty one from it. Empty when the settings are libpq's environment itself.
std::vector<std::string> LibpqVariablesLeftUnused();

// Whether libpq can supply an empty user name by itself (PGUSER, a service). An empty password
// is always left to libpq, which tells after the attempt whether the server wanted one.
bool LibpqSuppliesUserName();

// What the last ReadConfiguation noticed besides its result, for standard error: values that
// are there but not in the form expected, each with what was used instead. Taken and forgotten.
std::vector<std::string> TakeSettingsWarnings();

// Why the last ReadConfiguation could not read the registry file although it exists (the
// system's reason, "Permission denied"); empty otherwise.
std::string RegistryFileReadError();

// Why the settings that the last ReadConfiguation or ReadIniConfiguration filled in can never
// connect: a required text empty (an empty user name that libpq can supply and an empty
// password are fine; a blank password is not), or too long for the buffer it is read into, or a port outside
// 1 to 65535. Names the setting as its source spells it, never holds the password's text; empty
// when the settings may connect.
std::string UnusableSettingsReason();

// The value of key in section DBInfo of the ini file at iniPath; empty when missing.
std::string ReadIniValue(const char* iniPath, const char* key);

// Writes count descrambled bytes of source to destination, without a terminating zero.
void DescramblePassword(const unsigned char* source, unsigned char* destination,
                        std::uint32_t count);

// The inverse of DescramblePassword, for writing the registry value.
void ScramblePassword(const unsigned char* source, unsigned char* destination,
                      std::uint32_t count);
