// A reason handed back for the one line that tells it ends where its text ends: libpq ends its
// messages with a line feed, and the line adds its own.
#include "common/failure_reason.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TrimmedReasonTest, DropsLineEndsAndBlanksAtTheEndOnly) {
  const struct {
    std::string reason;
    std::string trimmed;
  } cases[] = {
      {"ERROR:  division by zero\n", "ERROR:  division by zero"},
      {"FATAL:  no\r\n \n", "FATAL:  no"},
      {"first line\n\tsecond line\n", "first line\n\tsecond line"},
      {" \n lead kept", " \n lead kept"},
      {"a tab stays\t", "a tab stays\t"},
      {"\n \r", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimmedReason(c.reason), c.trimmed) << c.reason;
}

}  // namespace
