#include "reports/ranking_report.h"

#include <algorithm>

#include "reports/csv_report_file.h"
#include "reports/report_text.h"

bool WriteRanking(const std::string& path, const char* header,
                  const std::vector<UsageTallies::NameUses>& uses, bool largerFirst,
                  std::size_t maxRows) {
  // The tally is ranked before the file is opened; the names are seen where the tallies hold
  // them, and only the written ones copied into a line.
  struct Row {
    std::string_view name;
    std::uint64_t count;
  };
  std::vector<Row> ranking;
  ranking.reserve(uses.size());
  for (const auto& [name, count] : uses) ranking.push_back({name, count});
  // Only the rows that are written need their order. Equal counts stand in byte order of their
  // names, so that the rows written depend on the counts alone, whichever way they were counted.
  std::size_t rows = std::min(ranking.size(), maxRows);
  auto middle = ranking.begin() + static_cast<std::ptrdiff_t>(rows);
  std::partial_sort(ranking.begin(), middle, ranking.end(),
                    [largerFirst](const Row& a, const Row& b) {
                      if (a.count != b.count) {
                        return largerFirst ? a.count > b.count : a.count < b.count;
                      }
                      return a.name < b.name;
                    });

  CsvReportFile file(path);
  if (!file.IsOpen()) return false;
  file.WriteLine(header);
  std::string line;
  for (std::size_t i = 0; i < rows; ++i) {
    line.assign(ranking[i].name);
    line += ',';
    line += std::to_string(ranking[i].count);
    file.WriteLine(line);
  }
  return file.Close();
}
