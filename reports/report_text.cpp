#include "reports/report_text.h"

#include "reports/record_view.h"

namespace {

// isspace in the "C" locale, independent of the process locale.
bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsTrailingTrimmed(char c) { return c == ' ' || c == '\r' || c == '\n'; }

}  // namespace

std::string_view TrimView(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && IsCSpace(text[begin])) ++begin;
  std::size_t end = text.size();
  while (end > begin && IsTrailingTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

void AppendTeacherName(const CountedUsage& record, std::string& out) {
  out.append(TrimView(record.teacherLoginName));
  out.push_back('/');
  out.append(TrimView(record.teacherMachineName));
}

void MakeTeacherKeyInto(const CountedUsage& record, std::string& key) {
  key.clear();
  AppendTeacherName(record, key);
  key.push_back('/');
  key.append(TrimView(record.schoolName));
}

std::string MakeTeacherName(const UsageRecord& record) {
  std::string name;
  AppendTeacherName(CountedUsage::Of(record), name);
  return name;
}

std::string MakeTeacherKey(const UsageRecord& record) {
  std::string key;
  MakeTeacherKeyInto(record, key);
  return key;
}

void MakeTeacherKeyInto(const UsageRecord& record, std::string& key) {
  MakeTeacherKeyInto(CountedUsage::Of(record), key);
}
