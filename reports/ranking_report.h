// What the feature ranking and the school rankings share: the rows of a tally of uses by name
// written in order of their counts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "counting/usage_tallies.h"

// Writes header, then at most maxRows rows "name,count", larger counts first or smaller
// counts first; equal counts in byte order of their names. False when the file could not be
// written.
bool WriteRanking(const std::string& path, const char* header,
                  const std::vector<UsageTallies::NameUses>& uses, bool largerFirst,
                  std::size_t maxRows);
