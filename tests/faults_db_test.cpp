// The connector when the server goes away: stopped before the run, back between attempts,
// stopped while the query waits. Each test runs a server of its own (scripts/pg_cluster), since
// stopping the shared one would fail every other test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/diagnostic_log.h"
#include "db/db_connector.h"
#include "db/db_settings.h"
#include "db/postgres_connector.h"
#include "platform/platform.h"
#include "test_config.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"
#include "tests/support/tool_run.h"
#include "tests/support/connector_harness.h"
#include "tests/support/text_checks.h"

namespace {

// Stops and starts the cluster that pg_cluster made in an info folder, keeping its files, port
// and password: "restart" starts it with the options of its first start.
constexpr const char* kPgCtlScript = R"sh(set -e
bin=$(pg_config --bindir 2>/dev/null || true)
[ -x "$bin/pg_ctl" ] || bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
cluster=$(cat "$1/cluster_path")
run() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
case "$2" in
  stop) run "$bin/pg_ctl" -D "$cluster/data" -m fast -w stop ;;
  start) run "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w restart ;;
esac
)sh";

// A PostgreSQL server of the test's own, removed at the end of the test.
class OwnServer {
 public:
  OwnServer() {
    ToolRun run = RunProgram(VTL_SOURCE_DIR "/scripts/pg_cluster", {"start", info_.path()});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(ReadServerInfo(info_ / "server.env", server))
        << "no server.env in " << info_.path();
  }
  ~OwnServer() { RunProgram(VTL_SOURCE_DIR "/scripts/pg_cluster", {"stop", info_.path()}); }
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;

  bool IsRunning() const { return server.port != 0; }
  bool Stop() { return PgCtl("stop"); }
  bool Start() { return PgCtl("start"); }

  TestServer server;

 private:
  bool PgCtl(const char* action) {
    ToolRun run = RunProgram("/bin/bash", {"-c", kPgCtlScript, "pg_ctl", info_.path(), action});
    EXPECT_EQ(run.exitStatus, 0) << action << ": " << run.out << run.err;
    return run.exitStatus == 0;
  }

  TempDir info_;
};

// The connector's harness on the own server, so that every message of the connector can be
// searched for the password.
class ServerFaultsDbTest : public ConnectorHarness {
 protected:
  void SetUp() override {
    ASSERT_TRUE(own.IsRunning());
    StartHarness(own.server, "postgres");
  }

  // Everything the connector said: its log records, their console copies, and detail, a reason
  // it handed back or told on standard error.
  void ExpectNoPasswordIn(const std::string& console, const std::string& detail) {
    const std::string& password = own.server.password;
    ASSERT_GE(password.size(), 16u);
    EXPECT_EQ(LogText().find(password), std::string::npos);
    EXPECT_EQ(console.find(password), std::string::npos);
    EXPECT_EQ(detail.find(password), std::string::npos);
  }

  OwnServer own;
};

TEST_F(ServerFaultsDbTest, StoppedServerGivesThreeAttemptsThreePausesAndItsReason) {
  ASSERT_TRUE(own.Stop());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::string detail;
  bool connected = ConnectToDatabase(detail);
  std::string err = testing::internal::GetCapturedStderr();
  std::string console = testing::internal::GetCapturedStdout();

  EXPECT_FALSE(connected);
  EXPECT_EQ(DbConnector, nullptr);
  EXPECT_EQ(pauses, (std::vector<unsigned>{20000, 20000, 20000}));
  // Each failed attempt is told at once, with what comes next.
  for (const char* attempt : {"1 of 3", "2 of 3"}) {
    std::string line = std::string("VtlDataQuery: connection attempt ") + attempt + " failed: ";
    std::size_t at = err.find(line);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_NE(err.find("Connection refused", at), std::string::npos) << err;
    EXPECT_NE(err.find("; next attempt in 20 s\n", at), std::string::npos) << err;
  }
  EXPECT_NE(err.find("VtlDataQuery: connection attempt 3 of 3 failed: "), std::string::npos);
  EXPECT_NE(err.find("; waiting 20 s before giving up\n"), std::string::npos) << err;
  ExpectNoPasswordIn(err, "");
  std::string log = LogText();
  EXPECT_EQ(CountOf(log, "\"Connection db [postgres] failed! "), 3);
  EXPECT_EQ(CountOf(log, "Connection refused"), 3);
  EXPECT_EQ(CountOf(log, "\"Failed to connect ot DB, tried 3 times\""), 1);
  EXPECT_NE(detail.find("port " + std::to_string(own.server.port) + " failed: Connection refused"),
            std::string::npos)
      << detail;
  ExpectNoPasswordIn(console, detail);
}

TEST_F(ServerFaultsDbTest, ServerStartedDuringThePauseIsReachedAtTheNextAttempt) {
  ASSERT_TRUE(own.Stop());
  platform::SetPauseHandler([this](unsigned milliseconds) {
    pauses.push_back(milliseconds);
    if (pauses.size() == 1) own.Start();
  });
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::string detail;
  bool connected = ConnectToDatabase(detail);
  std::string err = testing::internal::GetCapturedStderr();
  std::string console = testing::internal::GetCapturedStdout();

  EXPECT_TRUE(connected);
  EXPECT_EQ(detail, "");
  ASSERT_NE(DbConnector, nullptr);
  EXPECT_EQ(pauses, (std::vector<unsigned>{20000}));
  std::string log = LogText();
  EXPECT_EQ(CountOf(log, "Connection db ["), 1);
  EXPECT_LT(log.find("Connection refused"), log.find("\"Connected to DB\""));
  EXPECT_EQ(CountOf(log, "Failed to connect ot DB"), 0);
  // The connection is a real one: the table was made through it, and it answers a query.
  PgConnectionPtr admin = ConnectAsAdmin(own.server, "postgres");
  EXPECT_EQ(QueryScalar(admin.get(), "SELECT to_regclass('public.feature_statistic') IS NOT NULL"),
            "t");
  UsageRecordList records;
  EXPECT_TRUE(DbConnector->QueryData("2020-01-01 00:00:00", "2020-12-31 00:00:00", "", records));
  // The failed attempt's reason, as standard error told it.
  EXPECT_NE(err.find("VtlDataQuery: connection attempt 1 of 3 failed: "), std::string::npos)
      << err;
  EXPECT_NE(err.find("Connection refused"), std::string::npos) << err;
  ExpectNoPasswordIn(console, err);
}

TEST_F(ServerFaultsDbTest, ServerStoppedWhileTheQueryWaitsFailsTheQueryCleanly) {
  PgConnectionPtr admin = ConnectAsAdmin(own.server, "postgres");
  ExecOrFail(admin.get(), kCreateFeatureStatisticSql);
  ExecOrFail(admin.get(), "INSERT INTO feature_statistic VALUES ('Chat', 'North', 'ann', 'PC1', "
                          "'2020-03-02 10:00:00')");
  CPostgresSqlConnector connector;
  ASSERT_TRUE(connector.Connect(DbSettings.server, "postgres", DbSettings.userName,
                                DbSettings.password, own.server.port));
  // Holds the query at the table's lock until the server goes.
  ExecOrFail(admin.get(), "BEGIN");
  ExecOrFail(admin.get(), "LOCK TABLE feature_statistic IN ACCESS EXCLUSIVE MODE");

  std::string waiting;
  std::thread stopper([&] {
    PgConnectionPtr watcher = ConnectAsAdmin(own.server, "postgres");
    for (int tries = 0; tries < 600 && waiting != "1"; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      waiting = QueryScalar(watcher.get(),
                            "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = "
                            "'Lock' AND query LIKE 'SELECT teacher_machine_name%'");
    }
    watcher.reset();
    own.Stop();
  });
  UsageRecordList records(3);
  testing::internal::CaptureStdout();
  bool queried = connector.QueryData("2020-03-01 00:00:00", "2020-03-31 00:00:00", "", records);
  std::string console = testing::internal::GetCapturedStdout();
  stopper.join();

  EXPECT_EQ(waiting, "1") << "the query never waited for the lock";
  EXPECT_FALSE(queried);
  EXPECT_TRUE(records.empty());
  std::string detail = connector.LastFailure();
  EXPECT_NE(detail.find("terminating connection due to administrator command"),
            std::string::npos)
      << detail;
  EXPECT_NE(LogText().find("\"get data failed: "), std::string::npos);
  // The connection is given up, not left half-open.
  EXPECT_FALSE(connector.QueryData("2020-03-01 00:00:00", "2020-03-31 00:00:00", "", records));
  EXPECT_EQ(connector.LastFailure(), "not connected to the database");
  ExpectNoPasswordIn(console, detail);
}

}  // namespace
