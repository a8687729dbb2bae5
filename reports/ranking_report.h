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

// The uses of every distinct name, the names seen in the records (which outlive the tally).
struct NameUses {
  std::string_view name;
  std::uint64_t uses = 0;
};
using UsesByName = std::vector<NameUses>;

// Adds the uses of every record under the text nameOf gives. When every record has a number
// (numberOf) that stands for its text, the uses are added up by number, with no text looked
// up at all; otherwise by text.
template <typename NameOf, typename NumberOf>
UsesByName TallyUses(const RecordView& records, NameOf nameOf, NumberOf numberOf) {
  UsesByName uses;
  bool numbered = true;
  records.ForEach([&](const CountedUsage& record) {
    if (numberOf(record) == CountedUsage::kNoNumber) numbered = false;
  });
  if (numbered) {
    std::vector<std::uint32_t> placeOfNumber;  // in uses, plus one; 0 for none yet
    records.ForEach([&](const CountedUsage& record) {
      std::uint32_t& place = EntryOfNumber(placeOfNumber, numberOf(record));
      if (place == 0) {
        uses.push_back({nameOf(record), 0});
        place = static_cast<std::uint32_t>(uses.size());
      }
      uses[place - 1].uses += record.uses;
    });
    return uses;
  }
  std::unordered_map<std::string_view, std::size_t> placeOfName;
  records.ForEach([&](const CountedUsage& record) {
    auto [found, isNew] = placeOfName.try_emplace(nameOf(record), uses.size());
    if (isNew) uses.push_back({nameOf(record), 0});
    uses[found->second].uses += record.uses;
  });
  return uses;
}

// Writes header, then at most maxRows rows "name,count", larger counts first or smaller
// counts first; equal counts in byte order of their names. False when the file could not be
// written.
bool WriteRanking(const std::string& path, const char* header, const UsesByName& uses,
                  bool largerFirst, std::size_t maxRows);
