// What the feature ranking and the school rankings share: the rows of a tally of uses by name
// in order of their counts.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "counting/usage_tallies.h"
#include "reports/report_rows.h"

// The header fields, then at most maxRows rows "name,count", larger counts first or smaller
// counts first; equal counts in byte order of their names.
void RankingRows(std::string_view nameHeader, std::string_view countHeader,
                 const std::vector<UsageTallies::NameUses>& uses, bool largerFirst,
                 std::size_t maxRows, ReportRows& rows);
