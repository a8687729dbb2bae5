/*
 * Tests CPostgresSqlConnector and the harness's ConnectToDatabase against a scratch database on
 * the test server. SetUp loads the server, makes the database and starts the harness, whose
 * DbSettings point at it. Each test then changes DbSettings, the pause handler or the environment,
 * calls ConnectToDatabase or the connector directly, and reads back captured standard error, the
 * recorded pauses, the log text and admin-side queries of pg_stat_activity and the catalogs.
 * SessionsSettled polls those sessions until the expected count appears, because a closed
 * connection's backend leaves shortly after the close.
 */
#include "db/postgres_connector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/diagnostic_log.h"
#include "db/db_connector.h"
#include "db/db_settings.h"
#include "platform/platform.h"
#include "tests/support/free_port.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"
#include "tests/support/connector_harness.h"
#include "tests/support/text_checks.h"

namespace {

// The connector's harness on a fresh database.
class ConnectorDbTest : public ConnectorHarness {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadTestServer(server));
    database = std::make_unique<ScratchDatabase>(server);
    StartHarness(server, database->name());
  }

  // Process ids of the sessions on the scratch database other than the admin's own, once
  // sessions that are ending have gone (a finished connection's backend exits shortly after).
  std::string SessionsSettled(const std::string& expectedCount) const {
    // The result reads "count:pids", for example "1:4321", or "0:" with no sessions; the admin's
    // own backend and non-client backends are left out.
    const std::string sql =
        "SELECT count(*) || ':' || coalesce(string_agg(pid::text, ',' ORDER BY pid), '') FROM "
        "pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() AND "
        "backend_type = 'client backend'";
    std::string sessions;
    // Up to 100 reads at 50 ms, about 5 s; the last read is returned even if it never matched, so
    // the caller's comparison shows what was seen.
    for (int tries = 0; tries < 100; ++tries) {
      sessions = QueryScalar(database->admin(), sql);
      // A prefix test: asking for "1" matches "1:4321" but not "10:...".
      if (sessions.rfind(expectedCount + ":", 0) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return sessions;
  }

  // Connects with whatever DbSettings hold at the moment, the unsigned port passed as int.
  bool Connect(CPostgresSqlConnector& connector) const {
    return connector.Connect(DbSettings.server, DbSettings.databaseName, DbSettings.userName,
                             DbSettings.password, static_cast<int>(DbSettings.port));
  }

  TestServer server;
  std::unique_ptr<ScratchDatabase> database;
};

// Lists the table's columns in their declared order as "name type nullability", joined by "; ".
constexpr const char* kColumnsSql =
    "SELECT string_agg(column_name || ' ' || data_type || ' ' || is_nullable, '; ' ORDER BY "
    "ordinal_position) FROM information_schema.columns WHERE table_schema = 'public' AND "
    "table_name = 'feature_statistic'";

TEST_F(ConnectorDbTest, RightPasswordConnectsAtTheFirstAttemptAndCreatesTheMissingTable) {
  testing::internal::CaptureStderr();
  bool connected = ConnectToDatabase();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(connected);
  // The table made is said, with where it was made.
  EXPECT_EQ(err,
            "VtlDataQuery: created the table public.feature_statistic in database " +
                database->name() + " on " + server.host + " port " + std::to_string(server.port) +
                ": it was missing\n");
  ASSERT_NE(DbConnector, nullptr);
  // No pause means no second attempt was needed.
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(CountOf(LogText(), "\"ConnectToDatabase called\""), 1);
  EXPECT_EQ(CountOf(LogText(), "\"Connected to DB\""), 1);
  // Zero here; in the later tests a single failed attempt leaves exactly one such entry.
  EXPECT_EQ(CountOf(LogText(), "Connection db ["), 0);
  // The log's own wording for a failed table creation; none is expected.
  EXPECT_EQ(CountOf(LogText(), "Faield to create"), 0);

  EXPECT_EQ(QueryScalar(database->admin(), kColumnsSql),
            "feature_name character varying NO; school_name character varying NO; "
            "teacher_login_name character varying YES; teacher_machine_name character varying "
            "YES; time timestamp without time zone NO");
  // The table made here gets a block range index on time, and no other.
  EXPECT_EQ(QueryScalar(database->admin(),
                        "SELECT string_agg(am.amname || ':' || pg_get_indexdef(i.indexrelid), ';') "
                        "FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid JOIN pg_am am "
                        "ON am.oid = c.relam WHERE i.indrelid = "
                        "'public.feature_statistic'::regclass"),
            "brin:CREATE INDEX feature_statistic_time_brin ON public.feature_statistic USING "
            "brin (\"time\")");
  // Only the count is compared: the connector's own session is still open.
  EXPECT_EQ(SessionsSettled("1").substr(0, 2), "1:");
}

// Waiting cannot heal a refused login or a missing role or database: one attempt, no pause, and
// the reason on standard error at once.
TEST_F(ConnectorDbTest, ARefusalThatWaitingCannotHealEndsAfterOneAttemptWithoutAPause) {
  struct Case {
    const char* setting;
    // A pointer to member, so each case overwrites one setting in a fresh copy of the good
    // settings.
    std::string DatabaseSettings::*field;
    std::string value;
    std::string reason;
  } cases[] = {
      {"password", &DatabaseSettings::password, "not-the-password",
       "password authentication failed for user \"vtl_admin\""},
      {"user", &DatabaseSettings::userName, "no_such_role",
       "password authentication failed for user \"no_such_role\""},
      {"database", &DatabaseSettings::databaseName, "no_such_database",
       "database \"no_such_database\" does not exist"},
  };
  // The good settings are restored before each case, so only one setting is wrong at a time.
  const DatabaseSettings right = DbSettings;
  for (const Case& c : cases) {
    DbSettings = right;
    DbSettings.*c.field = c.value;
    pauses.clear();
    testing::internal::CaptureStderr();
    std::string detail;
    EXPECT_FALSE(ConnectToDatabase(detail)) << c.setting;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(DbConnector, nullptr) << c.setting;
    EXPECT_TRUE(pauses.empty()) << c.setting;
    EXPECT_EQ(CountOf(err, "VtlDataQuery: connection attempt "), 1) << err;
    EXPECT_NE(err.find("VtlDataQuery: connection attempt 1 of 3 failed: "), std::string::npos)
        << err;
    // An unknown role gets the same password-authentication message as a wrong password.
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_NE(err.find("; waiting cannot help, so no further attempt is made\n"),
              std::string::npos)
        << err;
    // The wrong password must appear neither on standard error, nor in the detail, nor in the log.
    EXPECT_EQ(err.find("not-the-password"), std::string::npos);

    EXPECT_NE(detail.find(c.reason), std::string::npos) << detail;
    EXPECT_EQ(detail.find("not-the-password"), std::string::npos);
  }
  EXPECT_EQ(CountOf(LogText(), "not-the-password"), 0);
}

TEST_F(ConnectorDbTest, ServerReachedAtTheSecondAttemptAfterOnePause) {
  const std::uint32_t rightPort = DbSettings.port;
  // FreePort gives a port with nothing listening, so the first attempt is refused.
  DbSettings.port = static_cast<std::uint32_t>(FreePort());
  // Each attempt takes fresh copies of the settings, so the fix made during the pause counts.
  platform::SetPauseHandler([&](unsigned milliseconds) {
    pauses.push_back(milliseconds);
    DbSettings.port = rightPort;
  });

  testing::internal::CaptureStderr();
  EXPECT_TRUE(ConnectToDatabase());
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(DbConnector, nullptr);
  EXPECT_EQ(pauses, (std::vector<unsigned>{20000}));
  EXPECT_EQ(CountOf(err, "VtlDataQuery: connection attempt 1 of 3 failed: "), 1) << err;
  EXPECT_NE(err.find("Connection refused"), std::string::npos) << err;
  EXPECT_NE(err.find("; next attempt in 20 s\n"), std::string::npos) << err;
  std::string log = LogText();
  EXPECT_EQ(CountOf(log, "Connection db ["), 1);
  // The failed attempt's entry comes before the success entry.
  EXPECT_LT(log.find("Connection db ["), log.find("\"Connected to DB\""));
  EXPECT_EQ(CountOf(log, "Failed to connect ot DB"), 0);
  EXPECT_EQ(QueryScalar(database->admin(),
                        "SELECT to_regclass('public.feature_statistic') IS NOT NULL"),
            "t");
}

// An empty database name, server or user name is rejected before any attempt; the detail names the
// empty setting.
TEST_F(ConnectorDbTest, AnEmptyRequiredSettingGivesNoAttemptAndNoPause) {
  struct Case {
    const char* name;
    std::string DatabaseSettings::*field;
  };
  // The password is not among them: libpq looks for it and tells (below).
  const Case cases[] = {{"database name", &DatabaseSettings::databaseName},
                        {"server", &DatabaseSettings::server},
                        {"user name", &DatabaseSettings::userName}};
  const DatabaseSettings complete = DbSettings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbSettings = complete;
    DbSettings.*(c.field) = "";
    pauses.clear();
    std::string detail;
    EXPECT_FALSE(ConnectToDatabase(detail));
    EXPECT_EQ(DbConnector, nullptr);
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(detail, std::string("the database settings have no ") + c.name);
  }
  std::string log = LogText();
  // One entry for each of the three cases.
  EXPECT_EQ(CountOf(log, "\"No database configuration or missing parts\""), 3);
  EXPECT_EQ(CountOf(log, "Connection db ["), 0);
  // No attempt was made, so the table was never created.
  EXPECT_EQ(QueryScalar(database->admin(),
                        "SELECT to_regclass('public.feature_statistic') IS NULL"),
            "t");
}

// No password in the settings and none where libpq looks (here a password file that does not
// exist): the server asks for one, libpq says none was there, and waiting cannot bring one.
TEST_F(ConnectorDbTest, AMissingPasswordIsLibpqsToFindAndEndsAfterOneAttempt) {
  // PGPASSFILE and PGPASSWORD are saved, then the file is pointed at a path that does not exist
  // and PGPASSWORD is cleared, so libpq finds no password anywhere.
  const char* oldFile = std::getenv("PGPASSFILE");
  std::string savedFile = oldFile != nullptr ? oldFile : "";
  const char* oldPassword = std::getenv("PGPASSWORD");
  std::string savedPassword = oldPassword != nullptr ? oldPassword : "";
  setenv("PGPASSFILE", "/nonexistent/vtl-pgpass", 1);
  unsetenv("PGPASSWORD");
  DbSettings.password = "";
  pauses.clear();
  std::string detail;
  EXPECT_FALSE(ConnectToDatabase(detail));
  EXPECT_EQ(DbConnector, nullptr);
  EXPECT_TRUE(pauses.empty());
  // rfind from position 0 tests that the detail starts with this explanation.
  EXPECT_EQ(detail.rfind("the server asks for a password and none is given: the settings have "
                         "none, and neither PGPASSWORD nor libpq's password file (PGPASSFILE, or "
                         "~/.pgpass) nor a service has one",
                         0),
            0u)
      << detail;
  // libpq's own message follows the explanation.
  EXPECT_NE(detail.find("no password supplied"), std::string::npos) << detail;
  // This time the single attempt was made and failed.
  EXPECT_EQ(CountOf(LogText(), "Connection db ["), 1);
  // Puts the environment back for the following tests.
  if (oldFile != nullptr) setenv("PGPASSFILE", savedFile.c_str(), 1); else unsetenv("PGPASSFILE");
  if (oldPassword != nullptr) setenv("PGPASSWORD", savedPassword.c_str(), 1);
}

TEST_F(ConnectorDbTest, ASecondCallReplacesTheExistingConnector) {
  ASSERT_TRUE(ConnectToDatabase());
  std::string first = SessionsSettled("1");
  ASSERT_EQ(first.substr(0, 2), "1:");

  // Both calls succeed; the second logs that it closes the existing connector.
  ASSERT_TRUE(ConnectToDatabase());
  EXPECT_EQ(CountOf(LogText(), "\"Closing existing DB connection\""), 1);
  EXPECT_NE(DbConnector.get(), nullptr);
  std::string second = SessionsSettled("1");
  EXPECT_EQ(second.substr(0, 2), "1:");
  // The count stays at one, but the process id differs: the old session ended and a new one began.
  EXPECT_NE(second, first) << "the old session should have ended, a new one begun";
}

TEST_F(ConnectorDbTest, AnExistingTableIsLeftAloneAlsoWhenEmpty) {
  struct Case {
    const char* name;
    std::string setUp;
    std::string check;
    std::string expected;
  };
  // A table with a row, and an empty table carrying an extra column that a recreated table would
  // not have.
  const Case cases[] = {
      {"with rows",
       std::string(kCreateFeatureStatisticSql) +
           "; INSERT INTO feature_statistic VALUES ('F', 'S', 'l', 'm', '2020-01-01 00:00:00')",
       "SELECT count(*) FROM feature_statistic", "1"},
      {"empty, with a marker column",
       std::string(kCreateFeatureStatisticSql) +
           "; ALTER TABLE feature_statistic ADD COLUMN marker int",
       "SELECT count(*) FROM information_schema.columns WHERE table_name = "
       "'feature_statistic' AND column_name = 'marker'",
       "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from its own freshly made table.
    ExecOrFail(database->admin(), "DROP TABLE IF EXISTS feature_statistic");
    ExecOrFail(database->admin(), c.setUp);
    testing::internal::CaptureStderr();
    bool connected = ConnectToDatabase();
    // Empty standard error: no "created the table" message for a table that already exists.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(connected);
    // Had the probe judged the table missing, the CREATE TABLE would have failed.
    EXPECT_TRUE(DbConnector->CreateTable());
    EXPECT_EQ(QueryScalar(database->admin(), c.check), c.expected);
    // An index on a table the tool did not make is its DBA's to add.
    EXPECT_EQ(QueryScalar(database->admin(), "SELECT count(*) FROM pg_index WHERE indrelid = "
                                             "'public.feature_statistic'::regclass"),
              "0");
    // Releases this case's connector before the next case drops and remakes the table.
    DbConnector.reset();
  }
  EXPECT_EQ(CountOf(LogText(), "Faield to create"), 0);
}

TEST_F(ConnectorDbTest, AUserWhoMayNotCreateTheTableStillConnects) {
  // A login role with no CREATE right on schema public, so the connector cannot make the table.
  const std::string role = database->name() + "_reader";
  const std::string rolePassword = "reader-pw";
  ExecOrFail(database->admin(), "CREATE ROLE " + role + " LOGIN PASSWORD '" + rolePassword + "'");
  ExecOrFail(database->admin(), "REVOKE CREATE ON SCHEMA public FROM PUBLIC");
  DbSettings.userName = role;
  DbSettings.password = rolePassword;

  // Connecting still succeeds; the failed creation is only logged.
  EXPECT_TRUE(ConnectToDatabase());
  ASSERT_NE(DbConnector, nullptr);
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(CountOf(LogText(), "\"Faield to create feature_statistic table\""), 1);
  EXPECT_FALSE(DbConnector->CreateTable());
  EXPECT_EQ(QueryScalar(database->admin(),
                        "SELECT to_regclass('public.feature_statistic') IS NULL"),
            "t");

  // The connector and the scratch database are released first; database->admin() is gone after the
  // reset, so the role is dropped through a new admin connection to the postgres database.
  DbConnector.reset();
  database.reset();
  PgConnectionPtr maintenance = ConnectAsAdmin(server, "postgres");
  ExecOrFail(maintenance.get(), "DROP ROLE " + role);
}

TEST_F(ConnectorDbTest, InsertDataStoresTheTextsExactlyAndReportsFailures) {
  CPostgresSqlConnector connector;
  UsageRecord record;
  // Quotes, surrounding spaces and SQL-like text must be stored as given.
  record.teacherLoginName = " o'neil ";
  record.teacherMachineName = "PC-'1'";
  record.schoolName = "O'Brien Academy";
  record.featureName = "x'); DROP TABLE feature_statistic; --";
  record.time = "2020-03-04 10:00:00";

  // Not yet connected: the insert fails and logs that postgres is not connected.
  EXPECT_FALSE(connector.InsertData(record));
  EXPECT_EQ(CountOf(LogText(), "\"postgres not connected\""), 1);

  ExecOrFail(database->admin(), kCreateFeatureStatisticSql);
  ASSERT_TRUE(Connect(connector));
  EXPECT_TRUE(connector.InsertData(record));
  // Column order here is machine, login, school, feature, time; the spaces around the login name
  // are kept.
  EXPECT_EQ(QueryScalar(database->admin(),
                        "SELECT teacher_machine_name || '|' || teacher_login_name || '|' || "
                        "school_name || '|' || feature_name || '|' || time FROM "
                        "feature_statistic"),
            "PC-'1'| o'neil |O'Brien Academy|x'); DROP TABLE feature_statistic; --|"
            "2020-03-04 10:00:00");
  EXPECT_EQ(CountOf(LogText(), "\"Data inserted into DB\""), 1);

  // A time the server cannot parse makes the insert fail with PGRES_FATAL_ERROR.
  record.time = "not a time";
  EXPECT_FALSE(connector.InsertData(record));
  std::string log = LogText();
  // The log entry holds the status number followed by a newline inside the quotes.
  EXPECT_EQ(CountOf(log, "\"Insert Data failed " + std::to_string(PGRES_FATAL_ERROR) + "\n\""),
            1);
  EXPECT_EQ(CountOf(log, "\"Error: ERROR:  invalid input syntax for type timestamp"), 1);
  // The failed insert added nothing: still the one earlier row.
  EXPECT_EQ(QueryScalar(database->admin(), "SELECT count(*) FROM feature_statistic"), "1");
}

TEST_F(ConnectorDbTest, CheckConnectionConnectsWhenNeededAndReconnectsWhenForced) {
  CPostgresSqlConnector connector;
  auto check = [&](bool force) {
    return connector.CheckConnection(force, DbSettings.server, DbSettings.databaseName,
                                     DbSettings.userName, DbSettings.password,
                                     static_cast<int>(DbSettings.port));
  };

  // The connector has never connected, so the first check logs that and connects.
  ASSERT_TRUE(check(false));
  EXPECT_EQ(CountOf(LogText(), "\"postgresql isn't connected\""), 1);
  std::string first = SessionsSettled("1");
  ASSERT_EQ(first.substr(0, 2), "1:");

  EXPECT_TRUE(check(false));
  // An unforced check on a healthy connection keeps the same session: same count, same process id.
  EXPECT_EQ(SessionsSettled("1"), first) << "a healthy connection is kept";
  EXPECT_EQ(CountOf(LogText(), "Reconnect"), 0);

  // A forced check reconnects even though the connection is fine.
  EXPECT_TRUE(check(true));
  EXPECT_EQ(CountOf(LogText(), "\"postgresql had disconnected, Reconnect\""), 1);
  std::string second = SessionsSettled("1");
  EXPECT_EQ(second.substr(0, 2), "1:");
  EXPECT_NE(second, first) << "a forced check replaces the session";

  // A failed handle counts as a connection that is not OK: the check reconnects.
  std::string rightPassword = DbSettings.password;
  // The wrong password leaves the connector with a failed handle.
  DbSettings.password = "wrong";
  EXPECT_FALSE(Connect(connector));
  DbSettings.password = rightPassword;
  // The unforced check sees the handle is not OK and reconnects with the right password, the
  // second "had disconnected" entry.
  EXPECT_TRUE(check(false));
  EXPECT_EQ(CountOf(LogText(), "\"postgresql had disconnected, Reconnect\""), 2);
  EXPECT_EQ(SessionsSettled("1").substr(0, 2), "1:");
}

TEST_F(ConnectorDbTest, CloseAndDestructionEndTheSession) {
  {
    CPostgresSqlConnector connector;
    ASSERT_TRUE(Connect(connector));
    EXPECT_EQ(SessionsSettled("1").substr(0, 2), "1:");
    connector.Close();
    // Exactly "0:": no session of the scratch database is left.
    EXPECT_EQ(SessionsSettled("0"), "0:");
    connector.Close();  // closing twice is harmless
    ASSERT_TRUE(Connect(connector));
    ASSERT_TRUE(Connect(connector));  // the first session is finished before the second
    EXPECT_EQ(SessionsSettled("1").substr(0, 2), "1:");
  }
  // Leaving the scope destroys the connector, which ends its session too.
  EXPECT_EQ(SessionsSettled("0"), "0:");
}

}  // namespace
