// The moments of period texts as the command line reads them, for tests that hand a period on.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/moment.h"

// The moment of a text that must name one; one that does not fails the test.
inline Moment MomentOf(const std::string& text, MomentRole role) {
  std::optional<Moment> moment = ParseMoment(text, role);
  if (!moment) {
    ADD_FAILURE() << "not a period moment: " << text;
    return {};
  }
  return *moment;
}

// A date alone: its midnight.
inline Moment BeginOf(const std::string& text) { return MomentOf(text, MomentRole::kBegin); }

// A date alone: its last microsecond.
inline Moment EndOf(const std::string& text) { return MomentOf(text, MomentRole::kEnd); }
