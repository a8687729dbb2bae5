/*
 * Fills the fixture's DbSettings from a test server and routes platform pauses into the pauses
 * vector while a test runs; TearDown drops the connector, then removes the pause handler and
 * closes the log.
 */
#include "tests/support/connector_harness.h"

#include "common/diagnostic_log.h"
#include "db/db_connector.h"
#include "db/db_settings.h"
#include "platform/platform.h"

bool ConnectTo(CDbBase& connector, const TestServer& server, const std::string& database) {
  return connector.Connect(server.host, database, server.user, server.password, server.port);
}

void ConnectorHarness::StartHarness(const TestServer& server, const std::string& database) {
  DbSettings = DatabaseSettings{};
  DbSettings.server = server.host;
  DbSettings.port = static_cast<std::uint32_t>(server.port);
  DbSettings.userName = server.user;
  DbSettings.password = server.password;
  DbSettings.databaseName = database;
  // The lambda captures this, so TearDown must clear the handler before the fixture is destroyed.
  platform::SetPauseHandler([this](unsigned milliseconds) { pauses.push_back(milliseconds); });
  ASSERT_TRUE(OpenLogForTesting(logDir / "log.txt"));
}

void ConnectorHarness::TearDown() {
  DbConnector.reset();
  platform::SetPauseHandler({});
  CloseLog();
}
