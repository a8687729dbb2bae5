// TEMPORARY STUB - being replaced by the real settings reader.
#include "db/db_settings.h"
#include "platform/registry.h"
DatabaseSettings DbSettings;
bool ReadConfiguation() { return false; }
bool ReadIniConfiguration(std::string) { return false; }
std::string ReadIniValue(const char*, const char*) { return {}; }
void DescramblePassword(const unsigned char*, unsigned char*, std::uint32_t) {}
void ScramblePassword(const unsigned char*, unsigned char*, std::uint32_t) {}
namespace platform { std::string RegistryFilePath() { return VTL_REGISTRY_FILE; } }
