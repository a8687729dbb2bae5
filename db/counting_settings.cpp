#include "db/counting_settings.h"

#include <cstdlib>
#include <string_view>

namespace {

// How the counting wants a setting changed, if at all.
enum class Direction { kRaise, kLower, kTurnOff };

struct WantedSetting {
  const char* name;
  const char* value;     // in the setting's base unit, as pg_settings gives it
  const char* assigned;  // as the SET statement writes it
  Direction direction;
};

constexpr WantedSetting kWanted[] = {
    {"work_mem", "131072", "'128MB'", Direction::kRaise},  // kB
    {"jit", "off", "off", Direction::kTurnOff},
    {"parallel_setup_cost", "0", "0", Direction::kLower},
    {"parallel_tuple_cost", "0", "0", Direction::kLower},
};

// Only values that nobody chose for this role, database or session: the server's own default
// and what its configuration file says for every database alike.
bool ServerWide(std::string_view source) {
  return source == "default" || source == "configuration file";
}

bool Helps(const WantedSetting& wanted, const std::string& now) {
  switch (wanted.direction) {
    case Direction::kTurnOff:
      return now != wanted.value;
    case Direction::kRaise:
      return std::strtod(now.c_str(), nullptr) < std::strtod(wanted.value, nullptr);
    case Direction::kLower:
      return std::strtod(now.c_str(), nullptr) > std::strtod(wanted.value, nullptr);
  }
  return false;
}

}  // namespace

std::string CountingSettingsFor(const std::vector<ServerSetting>& current) {
  std::string statements;
  for (const WantedSetting& wanted : kWanted) {
    for (const ServerSetting& setting : current) {
      if (setting.name != wanted.name || !ServerWide(setting.source) ||
          !Helps(wanted, setting.setting)) {
        continue;
      }
      if (!statements.empty()) statements += "; ";
      statements += std::string("SET LOCAL ") + wanted.name + " = " + wanted.assigned;
    }
  }
  return statements;
}

bool LowersParallelTupleCost(const std::string& settings) {
  return settings.find("SET LOCAL parallel_tuple_cost") != std::string::npos;
}
