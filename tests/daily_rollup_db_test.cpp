// The daily summary: its triggers keep it equal to the rows, the tool reads it only while they
// are in place, and the reports are the same with it as without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/diagnostic_log.h"
#include "db/postgres_connector.h"
#include "test_config.h"
#include "tests/support/connector_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"
#include "tests/support/tool_run.h"
#include "tests/support/tool_with_database.h"

namespace {

// The rows of the summary that the rows of the table do not give, and the other way round.
std::string SummaryDifferences(PGconn* admin) {
  const std::string fromRows =
      "SELECT time::date, teacher_machine_name COLLATE \"C\", teacher_login_name COLLATE \"C\", "
      "school_name COLLATE \"C\", feature_name COLLATE \"C\", count(*) FROM feature_statistic "
      "GROUP BY 1, 2, 3, 4, 5";
  const std::string fromSummary =
      "SELECT day, teacher_machine_name, teacher_login_name, school_name, feature_name, uses "
      "FROM feature_statistic_daily";
  return QueryScalar(admin, "SELECT count(*) FROM ((" + fromSummary + " EXCEPT ALL " + fromRows +
                                ") UNION ALL (" + fromRows + " EXCEPT ALL " + fromSummary +
                                ")) AS d");
}

TEST(DailyRollupDbTest, TriggersKeepTheSummaryEqualToTheRowsThroughEveryChange) {
  TestServer server;
  ASSERT_TRUE(LoadTestServer(server));
  ScratchDatabase database(server);
  PGconn* admin = database.admin();
  const std::string longLogin(5000, 'x');  // a key of the texts would pass an index's limit
  ExecOrFail(admin, kCreateFeatureStatisticSql);
  ExecOrFail(admin,
             "INSERT INTO feature_statistic (feature_name, school_name, teacher_login_name, "
             "teacher_machine_name, time) VALUES "
             "('Chat', 'Oak', 'ann', 'PC1', '2020-03-02 09:00:00'),"
             "('Chat', 'Oak', 'ann', 'PC1', '2020-03-02 23:59:59.5'),"
             "('chat', 'Oak', 'ann', 'PC1', '2020-03-02 10:00:00'),"
             "('Chat', 'Oak', NULL, 'PC1', '2020-03-02 11:00:00'),"
             "('Chat', 'Oak', '', 'PC1', '2020-03-02 11:00:00'),"
             "('Chat', 'Oak', ' ann ', NULL, '2020-03-03 00:00:00'),"
             "('Chat', 'Oak', '" + longLogin + "', 'PC2', '2020-03-03 08:00:00')");
  InstallDailyRollup(admin);
  EXPECT_EQ(SummaryDifferences(admin), "0");
  EXPECT_EQ(QueryScalar(admin, "SELECT count(*) FROM feature_statistic_daily"), "6");

  // A writer with rights on the rows alone: the triggers work with the summary's owner's.
  const std::string writer = "vtl_writer_" + database.name();
  ExecOrFail(admin, "CREATE ROLE " + writer);
  ExecOrFail(admin, "GRANT SELECT, INSERT, UPDATE, DELETE ON feature_statistic TO " + writer);
  ExecOrFail(admin, "SET ROLE " + writer);
  ExecOrFail(admin,
             "INSERT INTO feature_statistic (feature_name, school_name, teacher_login_name, "
             "teacher_machine_name, time) VALUES "
             "('Chat', 'Oak', 'ann', 'PC1', '2020-03-02 12:00:00'),"
             "('Chat', 'Oak', NULL, 'PC1', '2020-03-04 11:00:00'),"
             "('Chat', 'Oak', NULL, 'PC1', '2020-03-04 12:00:00')");
  ExecOrFail(admin, "RESET ROLE");
  EXPECT_EQ(SummaryDifferences(admin), "0");
  ExecOrFail(admin, "SET ROLE " + writer);
  ExecOrFail(admin, "UPDATE feature_statistic SET time = time + interval '1 day' WHERE "
                    "teacher_login_name = 'ann' AND time < '2020-03-02 10:00:00'");
  ExecOrFail(admin, "UPDATE feature_statistic SET teacher_login_name = 'bob' WHERE "
                    "teacher_login_name IS NULL AND time > '2020-03-04 11:30:00'");
  ExecOrFail(admin, "DELETE FROM feature_statistic WHERE teacher_login_name = '' OR "
                    "feature_name = 'chat'");
  ExecOrFail(admin, "RESET ROLE");
  EXPECT_EQ(SummaryDifferences(admin), "0");
  // A day and teacher whose rows are all gone leaves no row behind, not one of no uses.
  EXPECT_EQ(QueryScalar(admin, "SELECT count(*) FROM feature_statistic_daily WHERE uses <= 0"),
            "0");
  ExecOrFail(admin, "SET ROLE " + writer);
  ExecOrFail(admin, "DELETE FROM feature_statistic WHERE teacher_machine_name = 'PC2'");
  ExecOrFail(admin, "RESET ROLE");
  EXPECT_EQ(SummaryDifferences(admin), "0");

  ExecOrFail(admin, "TRUNCATE feature_statistic");
  EXPECT_EQ(QueryScalar(admin, "SELECT count(*) FROM feature_statistic_daily"), "0");
  ExecOrFail(admin, "DROP OWNED BY " + writer);
  ExecOrFail(admin, "DROP ROLE " + writer);
}

// The uses the connector counts for the period, by either mode's way, against the rows.
void ExpectUsesOfTheRows(CPostgresSqlConnector& connector, const std::string& begin,
                         const std::string& end) {
  UsageRecordList rows;
  ASSERT_TRUE(connector.QueryData(begin, end, "", rows));
  std::uint64_t teacherUses = 0;
  PeriodTotalsVisitor visit;
  visit.teacher = [&](const TeacherTexts&, std::uint64_t uses) { teacherUses += uses; };
  visit.feature = [](std::string_view, std::uint64_t) {};
  visit.chooseTeachers = [] { return std::vector<TeacherTexts>(); };
  visit.teacherFeature = [](std::size_t, std::string_view, std::uint64_t) {};
  QueryVolume volume;
  ASSERT_TRUE(connector.QueryPeriodTotals(begin, end, "", visit, volume));
  EXPECT_EQ(teacherUses, rows.size());
  std::uint64_t streamed = 0;
  ASSERT_TRUE(connector.StreamPeriodRows(begin, end, "",
                                         [&](const PeriodRow& row) { streamed += row.uses; },
                                         volume));
  EXPECT_EQ(streamed, rows.size());
}

// A summary that its triggers no longer keep current misses rows; it is left aside.
TEST(DailyRollupDbTest, ASummaryWithoutAllItsTriggersEnabledIsNotRead) {
  TestServer server;
  ASSERT_TRUE(LoadTestServer(server));
  ScratchDatabase database(server);
  PGconn* admin = database.admin();
  ExecOrFail(admin, kCreateFeatureStatisticSql);
  ExecOrFail(admin,
             "INSERT INTO feature_statistic (feature_name, school_name, teacher_login_name, "
             "teacher_machine_name, time) SELECT 'Chat', 'Oak', 'ann', 'PC1', timestamp "
             "'2020-03-02 09:00:00' + n * interval '1 hour' FROM generate_series(0, 99) AS n");
  InstallDailyRollup(admin);
  // Five summary rows for 100 rows, as the statistics tell: clearly smaller, so read.
  ExecOrFail(admin, "ANALYZE feature_statistic");
  CPostgresSqlConnector connector;
  ASSERT_TRUE(ConnectTo(connector, server, database.name()));
  const std::string begin = "2020-03-02 00:00:00", end = "2020-03-07 00:00:00";
  TempDir logDir;
  ASSERT_TRUE(OpenLogForTesting(logDir / "log.txt"));
  ExpectUsesOfTheRows(connector, begin, end);
  EXPECT_NE(ReadFileBytes(logDir / "log.txt").find("from feature_statistic_daily"),
            std::string::npos);

  ExecOrFail(admin, "ALTER TABLE feature_statistic DISABLE TRIGGER feature_statistic_daily_insert");
  ExecOrFail(admin,
             "INSERT INTO feature_statistic (feature_name, school_name, teacher_login_name, "
             "teacher_machine_name, time) VALUES ('Chat', 'Oak', 'ann', 'PC1', "
             "'2020-03-03 10:30:00')");
  ExpectUsesOfTheRows(connector, begin, end);
  ExecOrFail(admin, "ALTER TABLE feature_statistic ENABLE TRIGGER feature_statistic_daily_insert");
  ExecOrFail(admin, "DROP TRIGGER feature_statistic_daily_truncate ON feature_statistic");
  ExpectUsesOfTheRows(connector, begin, end);
  // Run again, the script builds the summary anew, with the rows it missed.
  InstallDailyRollup(admin);
  EXPECT_EQ(SummaryDifferences(admin), "0");
  ExpectUsesOfTheRows(connector, begin, end);
  // Or wanted no more.
  connector.SetDailyRollupUse(CPostgresSqlConnector::DailyRollupUse::kNever);
  ExpectUsesOfTheRows(connector, begin, end);
  CloseLog();
}

// The tool run as an administrator runs it writes the same reports, period and weekly, with the
// summary as without it.
using DailyRollupE2eTest = ToolWithDatabase;

TEST_F(DailyRollupE2eTest, ReportsAreTheSameWithTheSummaryAsWithout) {
  ToolRun load = RunProgram(VTL_SAMPLE_DATA_PATH,
                            {"--rows", "8000", "--seed", "5", "--start", "2019-12-09", "--days",
                             "40", "--host", server.host, "--port", std::to_string(server.port),
                             "--user", server.user, "--dbname", database->name()},
                            {{"PGPASSWORD", server.password}});
  ASSERT_EQ(load.exitStatus, 0) << load.err;
  const std::vector<std::vector<std::string>> runs = {
      {"-b", "2019-12-11 12:00:00", "-e", "2020-01-14 18:00:00"},
      {"-b", "2019-12-11 12:00:00", "-e", "2020-01-14 18:00:00", "-w"},
  };
  // The CSV reports of one run into a fresh folder, each as its name and its bytes.
  auto csvReports = [&](const std::vector<std::string>& args) {
    std::filesystem::remove_all(reportFolder());
    ToolRun run = Run(args);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::vector<std::string> files;
    for (const std::string& name : ReportFiles()) {
      if (name.ends_with(".csv")) files.push_back(name + "\n" + ReadReport(name));
    }
    return files;
  };
  std::vector<std::vector<std::string>> before;
  for (const auto& args : runs) {
    before.push_back(csvReports(args));
    ASSERT_GT(before.back().size(), 4u);
  }
  InstallDailyRollup(database->admin());
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(csvReports(runs[i]), before[i]);
  // The runs above read the summary: a count changed in it shows in the reports.
  ExecOrFail(database->admin(),
             "UPDATE feature_statistic_daily SET uses = uses + 1000 WHERE (day, row_key) = "
             "(SELECT day, row_key FROM feature_statistic_daily WHERE day > '2019-12-12' AND "
             "day < '2020-01-14' LIMIT 1)");
  EXPECT_NE(csvReports(runs[0]), before[0]);
}

}  // namespace
