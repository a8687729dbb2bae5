/*
 * Builds the texts that name and tell teachers apart. A name is trimmed login and machine joined
 * by "/", and a key is the pieces TeacherKeyPieces gives, appended in order. The UsageRecord forms
 * gather a record's three texts into a TeacherTexts and go through the same builders.
 */
#include "reports/report_text.h"

void AppendTeacherName(const TeacherTexts& teacher, std::string& out) {
  out.append(TrimView(teacher[kLoginText]));
  out.push_back('/');
  out.append(TrimView(teacher[kMachineText]));
}

void MakeTeacherKeyInto(const TeacherTexts& teacher, std::string& key) {
  // Emptied first so that a key reused from an earlier teacher keeps none of that teacher's text,
  // while its storage serves the next key.
  key.clear();
  for (std::string_view piece : TeacherKeyPieces(teacher)) key.append(piece);
}

namespace {
TeacherTexts TextsOf(const UsageRecord& record) {
  return {record.teacherLoginName, record.teacherMachineName, record.schoolName};
}
}  // namespace

std::string MakeTeacherName(const UsageRecord& record) {
  std::string name;
  AppendTeacherName(TextsOf(record), name);
  return name;
}

std::string MakeTeacherKey(const UsageRecord& record) {
  std::string key;
  MakeTeacherKeyInto(TextsOf(record), key);
  return key;
}
