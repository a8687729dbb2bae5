// The connector's session: how its settings reach libpq, and that the counting statement's own
// settings end with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "db/postgres_connector.h"
#include "tests/support/connector_harness.h"
#include "tests/support/period_queries.h"
#include "tests/support/test_server.h"

namespace {

constexpr const char* kBegin = "2020-03-01 00:00:00";
constexpr const char* kEnd = "2020-03-31 00:00:00";

std::string UniqueSuffix() {
  static std::atomic<int> counter{0};
  return std::to_string(getpid()) + "_" + std::to_string(counter++);
}

// The table with one row whose feature names the database, so that a query shows which
// database the connector reached.
void FillWithMarker(PGconn* admin, const std::string& marker) {
  ExecOrFail(admin, kCreateFeatureStatisticSql);
  ExecOrFail(admin, "INSERT INTO feature_statistic VALUES ('" + marker +
                        "', 'North', 'ann', 'PC1', '2020-03-02 10:00:00')");
}

// The feature names the connector's period query returns, joined; "<failed>" when it fails.
std::string FeaturesSeen(CPostgresSqlConnector& connector) {
  UsageRecordList records;
  if (!connector.QueryData(kBegin, kEnd, "", records)) return "<failed>";
  std::string features;
  for (const UsageRecord& record : records) features += record.featureName + ";";
  return features;
}

TEST(ConnectorSessionDbTest, ADatabaseNameHoldingEqualsAndBlanksIsTakenAsTheNameItIs) {
  TestServer server;
  ASSERT_TRUE(LoadTestServer(server));
  // The first would read as a connection string to another database, the second as a broken
  // one.
  const std::string names[] = {"dbname=postgres application_name=vtl_" + UniqueSuffix(),
                               "Oak Hill = " + UniqueSuffix()};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ScratchDatabase database(server, name);
    FillWithMarker(database.admin(), "in " + name);
    CPostgresSqlConnector connector;
    ASSERT_TRUE(ConnectTo(connector, server, name))
        << connector.LastFailure();
    EXPECT_EQ(FeaturesSeen(connector), "in " + name + ";");
  }
}

// RAII for one environment variable of the process.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (hadOld_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool hadOld_ = false;
};

TEST(ConnectorSessionDbTest, AnEmptySettingIsLeftToLibpqsEnvironment) {
  TestServer server;
  ASSERT_TRUE(LoadTestServer(server));
  ScratchDatabase database(server, "vtl_env_" + UniqueSuffix());
  FillWithMarker(database.admin(), "from the environment");
  ScopedEnvironment databaseName("PGDATABASE", database.name());
  ScopedEnvironment password("PGPASSWORD", server.password);
  CPostgresSqlConnector connector;
  ASSERT_TRUE(connector.Connect(server.host, "", server.user, "", server.port))
      << connector.LastFailure();
  EXPECT_EQ(FeaturesSeen(connector), "from the environment;");
}

// The counting statement's settings as the session sees them, read through a view in place of
// the table; the view sets the session's own work memory while the arm table says so.
class CountingSettingsDbTest : public ::testing::Test {
 protected:
  static constexpr const char* kSettings =
      "current_setting('work_mem') || ',' || current_setting('jit') || ',' || "
      "current_setting('parallel_setup_cost') || ',' || current_setting('parallel_tuple_cost')";

  void SetUp() override {
    ASSERT_TRUE(LoadTestServer(server));
    database = std::make_unique<ScratchDatabase>(server);
    ExecOrFail(database->admin(), "CREATE TABLE arm (armed boolean NOT NULL)");
    ExecOrFail(database->admin(), "INSERT INTO arm VALUES (false)");
    ExecOrFail(database->admin(),
               std::string("CREATE VIEW feature_statistic AS SELECT ") + kSettings +
                   " AS teacher_machine_name, CASE WHEN (SELECT armed FROM arm) THEN "
                   "set_config('work_mem', '7MB', false) ELSE 'ann' END AS teacher_login_name, "
                   "'North'::varchar AS school_name, 'Chat'::varchar AS feature_name, "
                   "timestamp '2020-03-02 10:00:00' AS time");
    ASSERT_TRUE(Connect());
  }

  bool Connect() {
    return ConnectTo(connector, server, database->name());
  }

  // The settings of the connector's session, as the period query sees them.
  std::string SessionSettings() {
    UsageRecordList records;
    if (!connector.QueryData(kBegin, kEnd, "", records) || records.size() != 1) {
      return "<failed>";
    }
    return records[0].teacherMachineName;
  }

  TestServer server;
  std::unique_ptr<ScratchDatabase> database;
  CPostgresSqlConnector connector;
};

TEST_F(CountingSettingsDbTest, ASuccessfulCountingLeavesTheSessionsOwnSettingsAsTheyWere) {
  // The session sets its work memory itself, as a session may; a RESET would lose that.
  ExecOrFail(database->admin(), "UPDATE arm SET armed = true");
  SessionSettings();
  ExecOrFail(database->admin(), "UPDATE arm SET armed = false");
  const std::string before = SessionSettings();
  ASSERT_EQ(before.substr(0, 4), "7MB,");

  UsageRecordList counts;
  QueryVolume volume;
  ASSERT_TRUE(QueryUsageCounts(connector, kBegin, kEnd, "", counts, volume));
  ASSERT_EQ(counts.size(), 1u);
  // In force while it counted: the session's own work memory, which the counting leaves as it
  // is, and the server's defaults of the rest changed for the counting.
  EXPECT_EQ(counts[0].teacherMachineName, "7MB,off,0,0");
  EXPECT_EQ(counts[0].uses, 1u);
  EXPECT_EQ(SessionSettings(), before);

  // Twice, and after a streamed period, which has no settings of its own.
  ASSERT_TRUE(StreamPeriodRows(connector, kBegin, kEnd, "", [](const PeriodRow&) {}, volume));
  ASSERT_TRUE(QueryUsageCounts(connector, kBegin, kEnd, "", counts, volume));
  EXPECT_EQ(SessionSettings(), before);
}

// What the DBA gave the tool's role or its database stands while the tool counts; only the
// server's own defaults are changed, for the counting transaction alone.
TEST_F(CountingSettingsDbTest, TheDbasSettingsForTheRoleOrTheDatabaseStandWhileItCounts) {
  UsageRecordList counts;
  QueryVolume volume;
  ASSERT_TRUE(QueryUsageCounts(connector, kBegin, kEnd, "", counts, volume));
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0].teacherMachineName, "128MB,off,0,0");

  ExecOrFail(database->admin(), "ALTER ROLE " + server.user + " IN DATABASE " +
                                    database->name() + " SET work_mem = '64kB'");
  ExecOrFail(database->admin(),
             "ALTER DATABASE " + database->name() + " SET parallel_setup_cost = 5000");
  ASSERT_TRUE(Connect());  // a new session, which takes up the role's and database's values
  ASSERT_TRUE(QueryUsageCounts(connector, kBegin, kEnd, "", counts, volume));
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0].teacherMachineName, "64kB,off,5000,0");
  // Every way of counting the period runs under the same rule.
  std::string inForce;
  PeriodTotalsVisitor visit;
  visit.teacher = [&](const TeacherTexts& teacher, std::uint64_t) {
    inForce = std::string(teacher[1]);
  };
  visit.feature = [](std::string_view, std::uint64_t) {};
  visit.chooseTeachers = [] { return std::vector<TeacherTexts>(); };
  visit.use = [&](const TeacherTexts& teacher, std::string_view, std::uint64_t) {
    inForce = std::string(teacher[1]);
  };
  for (auto counting : {CPostgresSqlConnector::PeriodCounting::kTotals,
                        CPostgresSqlConnector::PeriodCounting::kRows,
                        CPostgresSqlConnector::PeriodCounting::kTeacherUses,
                        CPostgresSqlConnector::PeriodCounting::kTeacherFeatureCounts}) {
    connector.SetPeriodCounting(counting);
    inForce.clear();
    ASSERT_TRUE(connector.QueryPeriodTotals(kBegin, kEnd, "", visit, volume));
    EXPECT_EQ(inForce.substr(0, 10), "64kB,off,5");
  }
  ExecOrFail(database->admin(), "ALTER ROLE " + server.user + " IN DATABASE " +
                                    database->name() + " RESET work_mem");
}

TEST_F(CountingSettingsDbTest, AFailedCountingLeavesNoSettingBehind) {
  const std::string defaults = QueryScalar(database->admin(), std::string("SELECT ") + kSettings);
  ASSERT_EQ(SessionSettings(), defaults);

  // A statement the server refuses ends the session, and its settings with it.
  UsageRecordList counts;
  QueryVolume volume;
  EXPECT_FALSE(QueryUsageCounts(connector, "no time", kEnd, "", counts, volume));
  EXPECT_EQ(SessionSettings(), "<failed>");
  EXPECT_EQ(connector.LastFailure(), "not connected to the database");
  ASSERT_TRUE(Connect());
  EXPECT_EQ(SessionSettings(), defaults);
  ASSERT_TRUE(QueryUsageCounts(connector, kBegin, kEnd, "", counts, volume));
  EXPECT_EQ(SessionSettings(), defaults);
}

}  // namespace
