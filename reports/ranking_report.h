// What the feature ranking and the school rankings share: uses tallied by one text of the
// records, and the rows of that tally written in order of their counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reports/record_view.h"

// Uses by name, keyed by views into the records (which outlive the tally).
using UsesByName = std::unordered_map<std::string_view, std::uint64_t>;

// Adds the uses of every record under the text nameOf gives. Records that share a number
// (numberOf) share that text, so its entry is looked up once per number.
template <typename NameOf, typename NumberOf>
UsesByName TallyUses(const RecordView& records, NameOf nameOf, NumberOf numberOf) {
  UsesByName uses;
  std::vector<std::uint64_t*> tallyOfNumber;
  records.ForEach([&](const CountedUsage& record) {
    std::uint32_t number = numberOf(record);
    if (number == CountedUsage::kNoNumber) {
      uses[nameOf(record)] += record.uses;
      return;
    }
    std::uint64_t*& tally = EntryOfNumber(tallyOfNumber, number);
    if (tally == nullptr) tally = &uses[nameOf(record)];
    *tally += record.uses;
  });
  return uses;
}

// Writes header, then at most maxRows rows "name,count", larger counts first or smaller
// counts first; equal counts in byte order of their names. False when the file could not be
// written.
bool WriteRanking(const std::string& path, const char* header, const UsesByName& uses,
                  bool largerFirst, std::size_t maxRows);
