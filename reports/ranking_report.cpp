#include "reports/ranking_report.h"

#include <algorithm>

#include "reports/csv_report_file.h"
#include "reports/report_text.h"

bool WriteRanking(const std::string& path, const char* header, const UsesByName& uses,
                  bool largerFirst, std::size_t maxRows) {
  // The tally is ranked before the file is opened.
  std::vector<ReportCount> ranking;
  ranking.reserve(uses.size());
  for (const auto& [name, count] : uses) ranking.push_back({std::string(name), count});
  // Only the rows that are written need their order.
  std::size_t rows = std::min(ranking.size(), maxRows);
  auto middle = ranking.begin() + static_cast<std::ptrdiff_t>(rows);
  if (largerFirst) {
    std::partial_sort(ranking.begin(), middle, ranking.end(),
                      [](const ReportCount& a, const ReportCount& b) { return a.count > b.count; });
  } else {
    std::partial_sort(ranking.begin(), middle, ranking.end(),
                      [](const ReportCount& a, const ReportCount& b) { return a.count < b.count; });
  }

  CsvReportFile file(path);
  if (!file.IsOpen()) return false;
  file.WriteLine(header);
  for (std::size_t i = 0; i < rows; ++i) {
    file.WriteLine(ranking[i].name + ',' + std::to_string(ranking[i].count));
  }
  return file.Close();
}
