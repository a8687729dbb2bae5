// The settings the counting statements ask of their transaction, and which of them the tool may
// change: only what the server's defaults or its configuration file set, and only in the
// direction that helps the counting. A value the DBA gave the role or the database stands.
#pragma once

#include <string>
#include <vector>

// One row of pg_settings, as pgsql::kCountingSettingsNowSql reads it: the setting's name, its
// value in its base unit, and where it came from.
struct ServerSetting {
  std::string name;
  std::string setting;
  std::string source;
};

// The SET LOCAL statements, separated by "; ", that bring the given settings where the counting
// wants them: work memory raised to 128 MB, so that the server counts in a hash table instead of
// sorting on disk; no JIT compilation, which costs more than it saves on these plans; parallel
// workers for free, so that the scan is shared whenever the table is large enough. Empty when
// nothing is to change.
std::string CountingSettingsFor(const std::vector<ServerSetting>& current);

// Whether settings (as CountingSettingsFor made them) lowered the cost of a parallel worker's
// tuple, which a statement that ships rows undoes for itself.
bool LowersParallelTupleCost(const std::string& settings);
