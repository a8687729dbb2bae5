#include "reports/report_text.h"

namespace {

// isspace in the "C" locale, independent of the process locale.
bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsTrailingTrimmed(char c) { return c == ' ' || c == '\r' || c == '\n'; }

void AppendTeacherName(const UsageRecord& record, std::string& out) {
  out.append(TrimView(record.teacherLoginName));
  out.push_back('/');
  out.append(TrimView(record.teacherMachineName));
}

}  // namespace

std::string_view TrimView(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && IsCSpace(text[begin])) ++begin;
  std::size_t end = text.size();
  while (end > begin && IsTrailingTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string TrimText(std::string_view text) { return std::string(TrimView(text)); }

std::string MakeTeacherName(const UsageRecord& record) {
  std::string name;
  AppendTeacherName(record, name);
  return name;
}

std::string MakeTeacherKey(const UsageRecord& record) {
  std::string key;
  MakeTeacherKeyInto(record, key);
  return key;
}

void MakeTeacherKeyInto(const UsageRecord& record, std::string& key) {
  key.clear();
  AppendTeacherName(record, key);
  key.push_back('/');
  key.append(TrimView(record.schoolName));
}
