#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/diagnostic_log.h"
#include "db/postgres_connector.h"
#include "tests/support/connector_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace {

// feature, school, login (NULL when null), machine, time; the feature names are unique.
constexpr const char* kRowsSql =
    "INSERT INTO feature_statistic (feature_name, school_name, teacher_login_name, "
    "teacher_machine_name, time) VALUES "
    "('Before', 'North', 'dave', 'PC-5', '2020-02-29 23:59:59'),"
    "('AtBegin', 'Oak Hill', 'alice', 'PC-1', '2020-03-01 00:00:00'),"
    "(' Blanks ', ' Blank School ', '  frank ', ' PC-7 ', '2020-03-02 08:00:00'),"
    "('Middle', 'Oak Hill', 'bob', 'PC-2', '2020-03-04 10:00:00'),"
    "('NoLogin', 'North', NULL, 'PC-3', '2020-03-05 12:00:00'),"
    "('Quoted', 'O''Brien Academy', 'o''neil', 'PC-8', '2020-03-06 09:30:00'),"
    "('AtEnd', 'North', 'carol', 'PC-4', '2020-03-07 23:59:59'),"
    "('After', 'Oak Hill', 'erin', 'PC-6', '2020-03-08 00:00:00')";

constexpr const char* kBegin = "2020-03-01 00:00:00";
constexpr const char* kEnd = "2020-03-07 23:59:59";

// The record's fields in their order, and the count it stands for.
std::string Describe(const UsageRecord& record) {
  return record.teacherLoginName + "|" + record.teacherMachineName + "|" + record.schoolName +
         "|" + record.featureName + "|" + record.time + "|" + std::to_string(record.uses);
}

// The feature names of the records, sorted (the statement has no ORDER BY).
std::vector<std::string> Features(const UsageRecordList& records) {
  std::vector<std::string> features;
  for (const UsageRecord& record : records) features.push_back(record.featureName);
  std::sort(features.begin(), features.end());
  return features;
}

UsageRecordList Leftover() {
  UsageRecord stale;
  stale.featureName = "stale";
  return UsageRecordList{stale};
}

// A fresh database with the table and its rows, and a connector connected to it over TCP.
class QueryDataDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadTestServer(server));
    database = std::make_unique<ScratchDatabase>(server);
    ExecOrFail(database->admin(), kCreateFeatureStatisticSql);
    ExecOrFail(database->admin(), kRowsSql);
    ASSERT_TRUE(OpenLogForTesting(logDir / "log.txt"));
    ASSERT_TRUE(Connect());
  }

  void TearDown() override {
    connector.Close();
    CloseLog();
  }

  bool Connect() {
    return ConnectTo(connector, server, database->name());
  }

  std::string LogText() const { return ReadFileBytes(logDir / "log.txt"); }

  TestServer server;
  std::unique_ptr<ScratchDatabase> database;
  CPostgresSqlConnector connector;
  TempDir logDir;
};

TEST_F(QueryDataDbTest, FillsEveryFieldFromItsColumnKeepingBlanksAndNullAsEmpty) {
  UsageRecordList records = Leftover();
  ASSERT_TRUE(connector.QueryData(kBegin, kEnd, "", records));
  std::vector<std::string> described;
  for (const UsageRecord& record : records) described.push_back(Describe(record));
  std::sort(described.begin(), described.end());
  EXPECT_EQ(described, (std::vector<std::string>{
                           "  frank | PC-7 | Blank School | Blanks |2020-03-02 08:00:00|1",
                           "alice|PC-1|Oak Hill|AtBegin|2020-03-01 00:00:00|1",
                           "bob|PC-2|Oak Hill|Middle|2020-03-04 10:00:00|1",
                           "carol|PC-4|North|AtEnd|2020-03-07 23:59:59|1",
                           "o'neil|PC-8|O'Brien Academy|Quoted|2020-03-06 09:30:00|1",
                           "|PC-3|North|NoLogin|2020-03-05 12:00:00|1",
                       }));
}

TEST_F(QueryDataDbTest, SelectsThePeriodWithBothEndsAndOnlyTheGivenSchool) {
  struct Case {
    const char* name;
    std::string begin, end, school;
    std::vector<std::string> features;
  };
  const Case cases[] = {
      {"whole period, both ends included", kBegin, kEnd, "",
       {" Blanks ", "AtBegin", "AtEnd", "Middle", "NoLogin", "Quoted"}},
      {"begin equal to end", "2020-03-04 10:00:00", "2020-03-04 10:00:00", "", {"Middle"}},
      {"a period without rows", "2021-01-01 00:00:00", "2021-12-31 23:59:59", "", {}},
      {"one school", kBegin, kEnd, "North", {"AtEnd", "NoLogin"}},
      {"school and period together", "2020-02-01 00:00:00", "2020-03-05 12:00:00", "North",
       {"Before", "NoLogin"}},
      {"a school name with a quote", kBegin, kEnd, "O'Brien Academy", {"Quoted"}},
      {"a school name with blanks, matched as it stands", kBegin, kEnd, " Blank School ",
       {" Blanks "}},
      {"a school name is not trimmed", kBegin, kEnd, "Blank School", {}},
      {"a crafted school text selects nothing", kBegin, kEnd, "x' OR '1'='1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsageRecordList records = Leftover();
    ASSERT_TRUE(connector.QueryData(c.begin, c.end, c.school, records));
    EXPECT_EQ(Features(records), c.features);
  }
}

TEST_F(QueryDataDbTest, ACraftedPeriodTextIsRejectedNotRun) {
  UsageRecordList records = Leftover();
  EXPECT_FALSE(connector.QueryData("2020-03-01 00:00:00' OR '1'='1", kEnd, "", records));
  EXPECT_TRUE(records.empty());
  EXPECT_NE(connector.LastFailure().find("invalid input syntax for type timestamp"),
            std::string::npos);
}

TEST_F(QueryDataDbTest, ASecondCallReplacesTheList) {
  UsageRecordList records;
  ASSERT_TRUE(connector.QueryData(kBegin, kEnd, "Oak Hill", records));
  ASSERT_EQ(Features(records), (std::vector<std::string>{"AtBegin", "Middle"}));
  ASSERT_TRUE(connector.QueryData(kBegin, kEnd, "North", records));
  EXPECT_EQ(Features(records), (std::vector<std::string>{"AtEnd", "NoLogin"}));
}

TEST_F(QueryDataDbTest, WithoutAConnectionTheListIsEmptiedAndFalseReturned) {
  connector.Close();
  UsageRecordList records = Leftover();
  EXPECT_FALSE(connector.QueryData(kBegin, kEnd, "", records));
  EXPECT_TRUE(records.empty());
  EXPECT_NE(LogText().find("\"PostgresSql don't be connected\xA3\xA1\n\""), std::string::npos);
  EXPECT_EQ(connector.LastFailure(), "not connected to the database");
}

TEST_F(QueryDataDbTest, AFailedStatementClosesTheConnection) {
  ExecOrFail(database->admin(), "DROP TABLE feature_statistic");
  UsageRecordList records = Leftover();
  EXPECT_FALSE(connector.QueryData(kBegin, kEnd, "", records));
  EXPECT_TRUE(records.empty());
  EXPECT_NE(LogText().find("\"get data failed: ERROR:  relation "
                           "\"public.feature_statistic\" does not exist"),
            std::string::npos);
  EXPECT_NE(connector.LastFailure().find("relation \"public.feature_statistic\" does not exist"),
            std::string::npos);

  // With the table back, the query still fails: the connector is no longer connected.
  ExecOrFail(database->admin(), kCreateFeatureStatisticSql);
  EXPECT_FALSE(connector.QueryData(kBegin, kEnd, "", records));
  EXPECT_NE(LogText().find("PostgresSql don't be connected"), std::string::npos);
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(connector.QueryData(kBegin, kEnd, "", records));
}

TEST_F(QueryDataDbTest, TimesComeBackAsIsoWhateverTheServersDateStyle) {
  ExecOrFail(database->admin(), "ALTER DATABASE " + database->name() +
                                    " SET DateStyle TO 'SQL, DMY'");
  // A session that does not set its own style sees the database's.
  PgConnectionPtr plain = ConnectAsAdmin(server, database->name());
  ASSERT_EQ(QueryScalar(plain.get(), "SHOW DateStyle"), "SQL, DMY");
  ASSERT_EQ(QueryScalar(plain.get(), "SELECT time FROM feature_statistic WHERE feature_name = "
                                     "'Middle'"),
            "04/03/2020 10:00:00");

  ASSERT_TRUE(Connect());  // a new session, which picks up the database's style
  UsageRecordList records;
  ASSERT_TRUE(connector.QueryData("2020-03-04 10:00:00", "2020-03-06 09:30:00", "", records));
  std::vector<std::string> times;
  for (const UsageRecord& record : records) times.push_back(record.time);
  std::sort(times.begin(), times.end());
  EXPECT_EQ(times, (std::vector<std::string>{"2020-03-04 10:00:00", "2020-03-05 12:00:00",
                                             "2020-03-06 09:30:00"}));
}

}  // namespace
