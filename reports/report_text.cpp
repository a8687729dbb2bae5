#include "reports/report_text.h"

#include "reports/record_view.h"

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
