// A base for tests of the connector: DbSettings pointing at a server over TCP, pauses recorded
// instead of waited for, and the diagnostic log open so that the connector's messages can be
// read back. The connector, the pause handler and the log are reset after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/db_base.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

// Connects connector to database on server as the server's own user; true when it connected.
bool ConnectTo(CDbBase& connector, const TestServer& server, const std::string& database);

class ConnectorHarness : public ::testing::Test {
 protected:
  // Points DbSettings at database on server and starts recording; call from SetUp.
  void StartHarness(const TestServer& server, const std::string& database);
  void TearDown() override;

  std::string LogText() const { return ReadFileBytes(logDir / "log.txt"); }

  std::vector<unsigned> pauses;
  TempDir logDir;
};
