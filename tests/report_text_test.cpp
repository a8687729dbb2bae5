/*
 * Tests the text helpers that identify a teacher. TrimView strips white space from the front of a
 * field and only blanks and line ends from its back. The teacher name joins the trimmed login and
 * machine with a slash, and the key adds the school after a second slash. Each test walks a table
 * of cases, so a new edge case is one more row.
 */
#include "reports/report_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Fixes the feature and time so that cases differ only in the three fields that the name and key
// are built from.
UsageRecord Teacher(std::string login, std::string machine, std::string school) {
  return UsageRecord{std::move(login), std::move(machine), std::move(school), "Chat",
                     "2020-03-02 10:00:00"};
}

// The cases show the asymmetry: the front loses any ASCII white space, but the back loses only
// spaces, CR and LF. So "jdoe \t \r\n" sheds " \r\n" and stops at the tab, giving "jdoe \t". The
// embedded-zero case is built with an explicit length because a plain literal would end at the
// zero byte.
TEST(TrimViewTest, DropsLeadingWhiteSpaceAndTrailingBlanksCrLf) {
  struct Case {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"jdoe", "jdoe"},
      {"  jdoe \r\n", "jdoe"},
      {" \t\n\v\f\rjdoe", "jdoe"},
      {"jdoe\t", "jdoe\t"},          // a trailing tab stays
      {"jdoe \t \r\n", "jdoe \t"},   // trimming stops at the tab
      {"jdoe\v", "jdoe\v"},
      {"jdoe\f", "jdoe\f"},
      {"j d\no e", "j d\no e"},      // inside the text nothing changes
      {"   ", ""},
      {"\t\v\f", ""},                // white space only: empty, also with no blank in it
      {"", ""},
      {std::string("a\0b ", 4), std::string("a\0b", 3)},
      {"\xa0jdoe\xa0", "\xa0jdoe\xa0"},  // non-ASCII bytes are not white space
  };
  // The text is printed inside quotes on failure so that its leading and trailing blanks can be
  // seen.
  for (const Case& c : cases) EXPECT_EQ(TrimView(c.text), c.trimmed) << '"' << c.text << '"';
}

// Empty fields still keep their slashes, so three empty fields give "/" and "//". Case, commas and
// a trailing tab pass through unchanged.
TEST(TeacherTextTest, NameAndKeyJoinTrimmedFieldsWithSlashes) {
  struct Case {
    UsageRecord record;
    std::string name;
    std::string key;
  } cases[] = {
      {Teacher("jdoe", "PC7", "Oak Hill"), "jdoe/PC7", "jdoe/PC7/Oak Hill"},
      {Teacher("  jdoe \r\n", "\tPC7 ", " Oak Hill\n"), "jdoe/PC7", "jdoe/PC7/Oak Hill"},
      {Teacher("jdoe", "", "Oak Hill"), "jdoe/", "jdoe//Oak Hill"},
      {Teacher("", "", ""), "/", "//"},
      {Teacher("jdoe\t", "PC7", "Oak Hill\t"), "jdoe\t/PC7", "jdoe\t/PC7/Oak Hill\t"},
      {Teacher("JDoe", "PC7", "Oak, Hill"), "JDoe/PC7", "JDoe/PC7/Oak, Hill"},
  };
  std::string reused = "an earlier, much longer key that must not leak into the next one";
  for (const Case& c : cases) {
    EXPECT_EQ(MakeTeacherName(c.record), c.name);
    EXPECT_EQ(MakeTeacherKey(c.record), c.key);
    MakeTeacherKeyInto(
        {c.record.teacherLoginName, c.record.teacherMachineName, c.record.schoolName}, reused);
    EXPECT_EQ(reused, c.key);
  }
}

// Checks that no length cap cuts the key, since a cut at 600 characters or fewer would merge these
// two logins into one teacher.
TEST(TeacherTextTest, LongNamesAreKeptWhole) {
  // Two logins that agree in their first 600 characters stay two teachers.
  std::string common(600, 'a');
  UsageRecord first = Teacher(common + "1", std::string(300, 'm'), "Oak Hill");
  UsageRecord second = Teacher(common + "2", std::string(300, 'm'), "Oak Hill");
  EXPECT_EQ(MakeTeacherName(first), common + "1/" + std::string(300, 'm'));
  EXPECT_EQ(MakeTeacherKey(first), common + "1/" + std::string(300, 'm') + "/Oak Hill");
  EXPECT_NE(MakeTeacherKey(first), MakeTeacherKey(second));
}

}  // namespace
