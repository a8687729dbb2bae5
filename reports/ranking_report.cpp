#include "reports/ranking_report.h"

#include <algorithm>

void RankingRows(std::string_view nameHeader, std::string_view countHeader,
                 const std::vector<UsageTallies::NameUses>& uses, bool largerFirst,
                 std::size_t maxRows, ReportRows& rows) {
  // The names are seen where the tallies hold them.
  std::vector<UsageTallies::NameUses> ranking(uses);
  // Only the rows that are written need their order. Equal counts stand in byte order of their
  // names, so that the rows written depend on the counts alone, whichever way they were counted.
  std::size_t shown = std::min(ranking.size(), maxRows);
  auto middle = ranking.begin() + static_cast<std::ptrdiff_t>(shown);
  std::partial_sort(ranking.begin(), middle, ranking.end(),
                    [largerFirst](const UsageTallies::NameUses& a,
                                  const UsageTallies::NameUses& b) {
                      if (a.uses != b.uses) return largerFirst ? a.uses > b.uses : a.uses < b.uses;
                      return a.name < b.name;
                    });

  rows.StartRow(ReportRows::Part::kHeader);
  rows.Text(nameHeader);
  rows.Text(countHeader);
  rows.EndRow();
  for (std::size_t i = 0; i < shown; ++i) {
    rows.StartRow(ReportRows::Part::kBody);
    rows.Text(ranking[i].name);
    rows.Count(ranking[i].uses);
    rows.EndRow();
  }
}
