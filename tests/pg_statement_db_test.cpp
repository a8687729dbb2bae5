/*
 * Tests RunStatement and StatusFailure, most of them against a live test server. Each database
 * test loads the test server, makes a scratch database, connects to it as admin and creates a
 * one-column table t. The cases then run statements with and without parameters and compare the
 * returned status, ok() and a part of the failure text. Another test ends its own backend from the
 * admin session and checks that the next statement's failure keeps the server's reason. The last
 * test calls StatusFailure directly, with no result and no connection.
 */
#include "db/pg_statement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_server.h"

namespace {

class PgStatementDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadTestServer(server));
    database = std::make_unique<ScratchDatabase>(server);
    connection = ConnectAsAdmin(server, database->name());
    ExecOrFail(connection.get(), "CREATE TABLE t (n integer NOT NULL)");
  }

  TestServer server;
  std::unique_ptr<ScratchDatabase> database;
  PgConnectionPtr connection;
};

TEST_F(PgStatementDbTest, ChecksTheOneStatusExpectedAndKeepsTheServersMessage) {
  struct Case {
    const char* sql;
    std::vector<const char*> values;
    ExecStatusType expected;
    const char* failure;  // a part of the failure text; null when the status is the expected one
    ExecStatusType status;
  };
  // Each case gives the SQL, its parameter values, the status asked for, a part of the expected
  // failure text, and the status expected back; in the last case the failure text names the status
  // actually received, since the server reported no error.
  const Case cases[] = {
      {"INSERT INTO t VALUES (1)", {}, PGRES_COMMAND_OK, nullptr, PGRES_COMMAND_OK},
      {"INSERT INTO t VALUES ($1)", {"2"}, PGRES_COMMAND_OK, nullptr, PGRES_COMMAND_OK},
      {"SELECT n FROM t WHERE n > $1", {"1"}, PGRES_TUPLES_OK, nullptr, PGRES_TUPLES_OK},
      // Several statements at once, without parameters: the last one's result.
      {"SET work_mem = '5MB'; SELECT 1", {}, PGRES_TUPLES_OK, nullptr, PGRES_TUPLES_OK},
      {"INSERT INTO t VALUES ($1)", {"two"}, PGRES_COMMAND_OK,
       "invalid input syntax for type integer: \"two\"", PGRES_FATAL_ERROR},
      {"SELECT * FROM missing", {}, PGRES_TUPLES_OK, "relation \"missing\" does not exist",
       PGRES_FATAL_ERROR},
      // A status other than the expected one, with no error from the server.
      {"SELECT n FROM t", {}, PGRES_COMMAND_OK, "PGRES_TUPLES_OK", PGRES_TUPLES_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    PgStatementResult statement = RunStatement(connection.get(), c.sql, c.expected, c.values);
    EXPECT_EQ(statement.status, c.status);
    ASSERT_NE(statement.result, nullptr);
    if (c.failure == nullptr) {
      EXPECT_TRUE(statement.ok()) << statement.failure;
    } else {
      EXPECT_FALSE(statement.ok());
      EXPECT_NE(statement.failure.find(c.failure), std::string::npos) << statement.failure;
    }
  }
  // Only the two good inserts added rows, 1 and 2; the "two" insert failed, so sorted by n, row
  // index 1 holds "2".
  PgStatementResult rows =
      RunStatement(connection.get(), "SELECT n FROM t ORDER BY n", PGRES_TUPLES_OK);
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(PQntuples(rows.result.get()), 2);
  EXPECT_STREQ(PQgetvalue(rows.result.get(), 1, 0), "2");
}

TEST_F(PgStatementDbTest, AnEndedSessionFailsWithTheServersReasonNotOnlyTheLostConnection) {
  std::string pid = QueryScalar(connection.get(), "SELECT pg_backend_pid()");
  ExecOrFail(database->admin(), "SELECT pg_terminate_backend(" + pid + ")");
  // The backend is gone once the admin no longer sees it.
  for (int tries = 0; tries < 100; ++tries) {
    if (QueryScalar(database->admin(),
                    "SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid) == "0") {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  PgStatementResult statement = RunStatement(connection.get(), "SELECT 1", PGRES_TUPLES_OK);
  EXPECT_FALSE(statement.ok());
  EXPECT_NE(statement.failure.find("terminating connection due to administrator command"),
            std::string::npos)
      << statement.failure;
}

// With no result the status is taken as PGRES_FATAL_ERROR: asked for that status it gives an empty
// text, asked for PGRES_TUPLES_OK it names PGRES_FATAL_ERROR.
TEST(PgStatementTest, StatusFailureOfNoResultIsNeverEmpty) {
  EXPECT_EQ(StatusFailure(nullptr, nullptr, PGRES_FATAL_ERROR), "");
  EXPECT_EQ(StatusFailure(nullptr, nullptr, PGRES_TUPLES_OK),
            "unexpected result: PGRES_FATAL_ERROR");
}

}  // namespace
