// The number-of-teachers report: every distinct teacher key in byte order, then their number.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "reports/csv_report_file.h"
#include "reports/record_view.h"
#include "reports/report_text.h"
#include "reports/report_writers.h"

namespace {
constexpr const char* kHeader = "Teacher";
constexpr const char* kTotalLabel = "Total Number: ";
constexpr int kEmptyLinesBeforeTotal = 3;
}  // namespace

bool WriteTeacherCountReport(const std::string& path, const RecordView& records) {
  if (path.empty() || records.empty()) return false;

  // Records with a teacher number give their key once per number, gathered in keys; the
  // others go through a set first, so that keys holds one copy per distinct key of theirs.
  std::vector<std::string> keys;
  std::unordered_set<std::string> seen;
  std::vector<char> numberSeen;
  std::string key;
  records.ForEach([&](const CountedUsage& record) {
    if (record.teacherNumber != CountedUsage::kNoNumber) {
      char& entry = EntryOfNumber(numberSeen, record.teacherNumber);
      if (entry != 0) return;
      entry = 1;
      MakeTeacherKeyInto(record, key);
      keys.push_back(key);
      return;
    }
    MakeTeacherKeyInto(record, key);
    if (!seen.contains(key)) seen.insert(key);
  });
  keys.reserve(keys.size() + seen.size());
  while (!seen.empty()) keys.push_back(std::move(seen.extract(seen.begin()).value()));
  // std::string compares its bytes as unsigned values: upper case before lower case, and a
  // key before every longer key it begins. Texts that differ only in blanks trimmed away give
  // one key under several numbers: equal keys end up side by side, and one of them stays.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

  CsvReportFile file(path);
  if (!file.IsOpen()) return false;
  file.WriteLine(kHeader);
  for (const std::string& teacher : keys) file.WriteLine(teacher);
  for (int i = 0; i < kEmptyLinesBeforeTotal; ++i) file.WriteLine("");
  file.WriteLine(kTotalLabel + std::to_string(keys.size()));
  return file.Close();
}

bool WriteTeacherCountReport(std::string path, const UsageRecordList& records) {
  return WriteTeacherCountReport(path, RecordView(records));
}
