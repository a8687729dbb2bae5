/*
 * Checks that CountingSettingsFor turns each setting read from the server, given as name, value
 * and source, into SET LOCAL statements. A setting is only changed when its source is "default" or
 * "configuration file" and its value is not already at or past the counting's target. The test
 * also checks that LowersParallelTupleCost agrees with whether the result names
 * parallel_tuple_cost.
 */
#include "db/counting_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One table row: a label for failure traces, the settings as read, and the exact statement text
// expected back, where empty means nothing is changed.
struct Case {
  const char* what;
  std::vector<ServerSetting> current;
  std::string expected;
};

TEST(CountingSettingsTest, OnlyServerWideValuesAreChangedAndOnlyTowardsTheCounting) {
  const std::vector<ServerSetting> defaults = {{"work_mem", "4096", "default"},
                                               {"jit", "on", "default"},
                                               {"parallel_setup_cost", "1000", "default"},
                                               {"parallel_tuple_cost", "0.1", "default"}};
  // The full text comes back only when all four settings come from server-wide sources and are
  // away from their targets; the statements keep this order.
  const std::string all =
      "SET LOCAL work_mem = '128MB'; SET LOCAL jit = off; SET LOCAL parallel_setup_cost = 0; "
      "SET LOCAL parallel_tuple_cost = 0";
  // In "a mix" only jit (on, default) and parallel_tuple_cost (0.1, default) qualify. work_mem
  // comes from "database" and parallel_setup_cost from "user", so the result holds just two
  // statements.
  const Case cases[] = {
      {"the server's defaults", defaults, all},
      {"the configuration file's values",
       {{"work_mem", "65536", "configuration file"},
        {"jit", "on", "configuration file"},
        {"parallel_setup_cost", "10", "configuration file"},
        {"parallel_tuple_cost", "0.01", "configuration file"}},
       all},
      {"values the DBA gave the role, the database or both",
       {{"work_mem", "64", "user"},
        {"jit", "on", "database"},
        {"parallel_setup_cost", "1000", "database user"},
        {"parallel_tuple_cost", "0.1", "user"}},
       ""},
      {"values of the client's own options and session",
       {{"work_mem", "1024", "client"}, {"jit", "on", "session"}},
       ""},
      {"more work memory than the counting asks is never lowered",
       {{"work_mem", "1048576", "configuration file"}, {"jit", "on", "user"}},
       ""},
      {"already where the counting wants them",
       {{"work_mem", "131072", "default"},
        {"jit", "off", "configuration file"},
        {"parallel_setup_cost", "0", "configuration file"},
        {"parallel_tuple_cost", "0", "default"}},
       ""},
      {"a mix",
       {{"work_mem", "64", "database"},
        {"jit", "on", "default"},
        {"parallel_setup_cost", "5000", "user"},
        {"parallel_tuple_cost", "0.1", "default"}},
       "SET LOCAL jit = off; SET LOCAL parallel_tuple_cost = 0"},
      {"nothing read", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string settings = CountingSettingsFor(c.current);
    EXPECT_EQ(settings, c.expected);
    // The empty-result cases must make LowersParallelTupleCost false, and the full text must make
    // it true.
    EXPECT_EQ(LowersParallelTupleCost(settings),
              c.expected.find("parallel_tuple_cost") != std::string::npos);
  }
}

}  // namespace
