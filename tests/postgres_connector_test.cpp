// The connector where libpq refuses the settings before any server is asked.
#include "db/postgres_connector.h"

#include <gtest/gtest.h>

#include <string>

#include "db/db_connector.h"
#include "db/db_settings.h"
#include "tests/support/connector_harness.h"

namespace {

class ConnectorTest : public ConnectorHarness {
 protected:
  void SetUp() override {
    StartHarness(TestServer{"localhost", 5432, "vtl_admin", "password", ""}, "vtl");
  }
};

TEST_F(ConnectorTest, APortStoredAs4294967295IsHandedOnAsMinusOne) {
  DbSettings.port = 4294967295u;
  std::string detail;
  EXPECT_FALSE(ConnectToDatabase(detail));
  EXPECT_EQ(pauses.size(), 3u);
  EXPECT_NE(detail.find("\"-1\""), std::string::npos) << detail;
  EXPECT_EQ(detail.find("4294967295"), std::string::npos) << detail;
}

}  // namespace
