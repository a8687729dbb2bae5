// Counting as the rows arrive (the server's counts in period mode, the streamed rows counted by
// week here) against the row-by-row records: the same report files, on generated data.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/date_time_text.h"
#include "common/week_boundaries.h"
#include "common/diagnostic_log.h"
#include "app/driver.h"
#include "db/postgres_connector.h"
#include "counting/weekly_usage_counter.h"
#include "app/period_counting.h"
#include "counting/usage_tallies.h"
#include "reports/weekly_report_writer.h"
#include "reports/report_text.h"
#include "reports/report_writers.h"
#include "test_config.h"
#include "tests/support/report_bytes.h"
#include "tests/support/report_files.h"
#include "tests/support/connector_harness.h"
#include "tests/support/period_moments.h"
#include "tests/support/period_queries.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"
#include "tests/support/tool_run.h"

namespace {

// ---- Report files compared ------------------------------------------------------------------

// Where two reports first differ: the line number and both lines, for the failure message.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::size_t line = 1, start = 0;
  while (true) {
    std::size_t wantEnd = expected.find('\n', start), gotEnd = actual.find('\n', start);
    std::string want = expected.substr(start, wantEnd == std::string::npos ? wantEnd
                                                                             : wantEnd - start);
    std::string got = actual.substr(start, gotEnd == std::string::npos ? gotEnd : gotEnd - start);
    if (want != got || wantEnd == std::string::npos || gotEnd == std::string::npos) {
      return "line " + std::to_string(line) + ": expected \"" + want + "\", got \"" + got + "\"";
    }
    start = wantEnd + 1;
    ++line;
  }
}

// The rows of equal totals stand in one order whichever way they were counted, and a cut at
// the row limit falls among them alike: every report agrees byte for byte.
void ExpectSameReport(const std::string& name, const std::string& expected,
                      const std::string& actual) {
  EXPECT_TRUE(actual == expected) << name << " differs at " << FirstDifference(expected, actual);
}

// Every file of want is in got with the same report, and no other.
void ExpectSameFolders(const std::string& want, const std::string& got) {
  std::vector<std::string> names = FileNamesIn(want);
  EXPECT_EQ(FileNamesIn(got), names);
  for (const std::string& name : names) {
    ExpectSameReport(name, ReadFileBytes(want + "/" + name), ReadFileBytes(got + "/" + name));
  }
}

void WritePeriodReports(const std::string& folder, const UsageTallies& tallies) {
  for (std::size_t i = 0; i < kReports.size(); ++i) {
    kReports[i].write(folder + "/" + PeriodReportFile(kAllReports[i], "a period"), tallies);
  }
}

void WritePeriodReports(const std::string& folder, const UsageRecordList& records) {
  WritePeriodReports(folder, TallyRecords(records));
}

// Generated rows around a year end, a few hand-made ones with the texts the rules look at, and
// a connector connected over TCP.
class UsageCountingDbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = std::make_unique<TestServer>();
    if (!LoadTestServer(*server)) return;
    database = std::make_unique<ScratchDatabase>(*server);
    ToolRun load = RunProgram(VTL_SAMPLE_DATA_PATH,
                              {"--rows", "60000", "--seed", "7", "--start", "2019-11-25", "--days",
                               "80", "--host", server->host, "--port",
                               std::to_string(server->port), "--user", server->user, "--dbname",
                               database->name()},
                              {{"PGPASSWORD", server->password}});
    ASSERT_EQ(load.exitStatus, 0) << load.err;
    ExecOrFail(database->admin(),
               "INSERT INTO feature_statistic (feature_name, school_name, teacher_login_name, "
               "teacher_machine_name, time) VALUES "
               "('Chat', 'Oak Hill', NULL, 'PC-9', '2019-12-31 23:59:59.75'),"
               "('Chat', 'Oak Hill', '', 'PC-9', '2020-01-01 00:00:00'),"
               "('Chat', 'Oak Hill', '  zed ', 'PC-9 ', '2020-01-06 08:00:00'),"
               "('Chat', 'Oak Hill', 'zed', 'PC-9', '2020-01-06 09:00:00'),"
               "('Chat ', 'Elm, Park', 'zed', 'PC-9', '2020-01-07 09:00:00'),"
               "('chat', 'Elm, Park', 'Zed', 'PC-9', '2020-01-07 09:00:00'),"
               "('Chat', 'Oak Hill', 'yan', 'PC-8', '2019-11-24 23:59:59'),"   // before
               "('Chat', 'Oak Hill', 'yan', 'PC-8', '2020-02-13 00:00:01')");  // after
  }
  static void TearDownTestSuite() {
    database.reset();
    server.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(database);
    SetTimeZone("UTC");
    ASSERT_TRUE(OpenLogForTesting(logDir / "log.txt"));
    ASSERT_TRUE(ConnectTo(connector, *server, database->name()));
  }
  void TearDown() override {
    connector.Close();
    CloseLog();
  }

  std::string LogText() const { return ReadFileBytes(logDir / "log.txt"); }

  std::string Count(const std::string& condition) {
    return QueryScalar(database->admin(), "SELECT count(*) FROM feature_statistic WHERE " +
                                              condition);
  }

  static std::unique_ptr<TestServer> server;
  static std::unique_ptr<ScratchDatabase> database;
  CPostgresSqlConnector connector;
  TempDir logDir;
};

std::unique_ptr<TestServer> UsageCountingDbTest::server;
std::unique_ptr<ScratchDatabase> UsageCountingDbTest::database;

constexpr const char* kBegin = "2019-11-25 00:00:00";
constexpr const char* kEnd = "2020-02-13 00:00:00";

TEST_F(UsageCountingDbTest, ServerCountsGiveThePeriodReportsOfTheRows) {
  struct Case {
    const char* begin;
    const char* end;
    std::string school;
  };
  std::string school = QueryScalar(database->admin(),
                                   "SELECT school_name FROM feature_statistic GROUP BY 1 "
                                   "ORDER BY count(*) DESC, 1 LIMIT 1");
  const Case cases[] = {{kBegin, kEnd, ""},
                        {kBegin, kEnd, school},
                        {kBegin, kEnd, "Elm, Park"},
                        {"2020-01-06 08:00:00", "2020-01-06 08:00:00", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.begin) + " to " + c.end + " school " + c.school);
    UsageRecordList rows;
    ASSERT_TRUE(connector.QueryData(c.begin, c.end, c.school, rows));
    UsageRecordList counts(3);  // stale records go
    QueryVolume volume;
    ASSERT_TRUE(QueryUsageCounts(connector, c.begin, c.end, c.school, counts, volume));

    EXPECT_EQ(volume.rowsCounted, rows.size());
    EXPECT_EQ(volume.rowsShipped, counts.size());
    if (rows.size() > 1000) {
      EXPECT_LT(volume.rowsShipped * 3, volume.rowsCounted);
    }
    for (const UsageRecord& record : counts) EXPECT_EQ(record.time, "");

    TempDir want, got;
    WritePeriodReports(want.path(), rows);
    WritePeriodReports(got.path(), counts);
    EXPECT_EQ(FileNamesIn(want.path()).size(), rows.empty() ? 0u : 5u);
    ExpectSameFolders(want.path(), got.path());
  }
  EXPECT_EQ(Count("time BETWEEN '2020-01-06 08:00:00' AND '2020-01-06 08:00:00'"), "1");
}

// The reports from the server's totals (per teacher, per feature, and per feature for the top
// teachers only) as the rows give them.
// With offerUses the connector may ship every combination of teacher and feature instead, when
// the statistics promise few; shipped gets the rows it sent.
void ExpectPeriodTotalsGiveTheReportsOfTheRows(CPostgresSqlConnector& connector,
                                               const std::string& begin, const std::string& end,
                                               const std::string& school,
                                               bool offerUses = false,
                                               std::uint64_t* shipped = nullptr) {
  SCOPED_TRACE(begin + " to " + end + " school " + school + (offerUses ? " uses offered" : ""));
  UsageRecordList rows;
  ASSERT_TRUE(connector.QueryData(begin, end, school, rows));
  PeriodUsageCounter counter;
  PeriodTotalsVisitor visit = PeriodTotalsVisitorOf(counter);
  // The totals handed over, counted beside the counter.
  std::uint64_t teacherUses = 0;
  visit.teacher = [&, add = visit.teacher](const TeacherTexts& teacher, std::uint64_t uses) {
    add(teacher, uses);
    teacherUses += uses;
  };
  if (offerUses) {
    visit.use = [&, add = visit.use](const TeacherTexts& teacher, std::string_view feature,
                                     std::uint64_t uses) {
      add(teacher, feature, uses);
      teacherUses += uses;
    };
    visit.teacherUses = [&, add = visit.teacherUses](const TeacherTexts& teacher,
                                                     std::span<const std::string_view> features,
                                                     std::span<const std::uint64_t> uses) {
      add(teacher, features, uses);
      for (std::uint64_t count : uses) teacherUses += count;
    };
  } else {
    visit.use = nullptr;
    visit.teacherUses = nullptr;
  }
  QueryVolume volume;
  ASSERT_TRUE(connector.QueryPeriodTotals(begin, end, school, visit, volume));
  if (shipped != nullptr) *shipped = volume.rowsShipped;
  EXPECT_EQ(volume.rowsCounted, rows.size());
  EXPECT_EQ(teacherUses, rows.size());
  UsageTallies tallies = counter.Finish();
  EXPECT_EQ(tallies.uses(), rows.size());

  TempDir want, got;
  WritePeriodReports(want.path(), rows);
  WritePeriodReports(got.path(), tallies);
  EXPECT_EQ(FileNamesIn(want.path()).size(), rows.empty() ? 0u : 5u);
  ExpectSameFolders(want.path(), got.path());

  // Every row of the top teachers holds that teacher's true counts, also at a cut among equal
  // totals, where the comparison above looks at the totals only.
  if (rows.empty()) return;
  std::map<std::string, std::pair<std::string, std::map<std::string, std::uint64_t>>> teachers;
  std::map<std::string, std::uint64_t> noUses;
  // A teacher shows the login and machine of its raw texts with the most uses, and the school
  // as most of its uses spell it, of equal uses the least each.
  std::map<std::string, std::map<std::array<std::string, 3>, std::uint64_t>> variants;
  std::map<std::string, std::map<std::string, std::uint64_t>> schools;
  for (const UsageRecord& row : rows) {
    noUses[row.featureName] = 0;
    ++teachers[MakeTeacherKey(row)].second[row.featureName];
    ++variants[MakeTeacherKey(row)][{row.teacherLoginName, row.teacherMachineName, row.schoolName}];
    ++schools[MakeTeacherKey(row)][row.schoolName];
  }
  for (auto& [key, teacher] : teachers) {
    const std::array<std::string, 3>* shown = nullptr;
    std::uint64_t most = 0;
    for (const auto& [texts, uses] : variants[key]) {
      if (uses > most) most = uses, shown = &texts;
    }
    const std::string* school = nullptr;
    most = 0;
    for (const auto& [spelling, uses] : schools[key]) {
      if (uses > most) most = uses, school = &spelling;
    }
    UsageRecord record;
    record.teacherLoginName = (*shown)[0];
    record.teacherMachineName = (*shown)[1];
    teacher.first = MakeTeacherName(record) + "," + *school;
  }
  std::set<std::string> trueRows;
  for (const auto& [key, teacher] : teachers) {
    std::map<std::string, std::uint64_t> counts = noUses;
    std::uint64_t total = 0;
    for (const auto& [feature, uses] : teacher.second) total += counts[feature] = uses;
    std::string line = teacher.first;
    for (const auto& [feature, uses] : counts) line += "," + std::to_string(uses);
    trueRows.insert(line + "," + std::to_string(total));
  }
  std::vector<std::string> written = LinesOf(ReadFileBytes(
      got.path() + "/" + PeriodReportFile(kAllReports[2], "a period")));
  for (std::size_t i = 1; i < written.size(); ++i) {
    EXPECT_TRUE(trueRows.contains(written[i])) << written[i];
  }
}

TEST_F(UsageCountingDbTest, PeriodTotalsGiveThePeriodReportsOfTheRows) {
  std::string school = QueryScalar(database->admin(),
                                   "SELECT school_name FROM feature_statistic GROUP BY 1 "
                                   "ORDER BY count(*) DESC, 1 LIMIT 1");
  ExpectPeriodTotalsGiveTheReportsOfTheRows(connector, kBegin, kEnd, "");
  ExpectPeriodTotalsGiveTheReportsOfTheRows(connector, kBegin, kEnd, school);
  ExpectPeriodTotalsGiveTheReportsOfTheRows(connector, kBegin, kEnd, "Elm, Park");
  ExpectPeriodTotalsGiveTheReportsOfTheRows(connector, "2020-01-06 08:00:00",
                                            "2020-01-06 08:00:00", "");
  ExpectPeriodTotalsGiveTheReportsOfTheRows(connector, "2030-01-01", "2030-01-02", "");

  // Analysed, the table promises few combinations: they are shipped whole, in one scan.
  ExecOrFail(database->admin(), "ANALYZE feature_statistic");
  std::uint64_t shipped = 0;
  ExpectPeriodTotalsGiveTheReportsOfTheRows(connector, kBegin, kEnd, "", true, &shipped);
  EXPECT_EQ(std::to_string(shipped),
            QueryScalar(database->admin(),
                        "SELECT count(*) FROM (SELECT 1 FROM feature_statistic WHERE time BETWEEN "
                        "'" + std::string(kBegin) + "' AND '" + kEnd + "' GROUP BY "
                        "teacher_machine_name, teacher_login_name, school_name, feature_name) g"));
  ExpectPeriodTotalsGiveTheReportsOfTheRows(connector, kBegin, kEnd, "Elm, Park", true);
}

// Generated data of every shape the benchmark measures, small, with texts that differ only in
// blanks the teacher key trims, in letter case, or as null and empty values.
// The weekly reports of the period's weeks, read as the connector is set to read them and
// counted as the driver counts them, are those of the rows.
void ExpectWeeksGiveTheWeeklyReportsOfTheRows(CPostgresSqlConnector& connector,
                                              const std::string& begin, const std::string& end,
                                              const std::string& school) {
  SCOPED_TRACE(begin + " to " + end + " weekly, school " + school);
  UsageRecordList rows;
  ASSERT_TRUE(connector.QueryData(begin, end, school, rows));
  const PeriodWeeks weeks(BeginOf(begin), EndOf(end));
  TempDir want, got;
  WeeklyReportWriter writer(school, got.path(), [] { return true; });
  WeeklyCounting counting(weeks, writer);
  QueryVolume volume;
  ASSERT_TRUE(connector.StreamPeriodRowsInSlices(
      begin, end, school, weeks, [&](const PeriodRow& row) { counting.CountRow(row); },
      [&](const TeacherTexts& teacher, std::span<const std::string_view> features,
          std::span<const std::size_t> weekOfUse) {
        counting.CountTeacherUses(teacher, features, weekOfUse);
      },
      [&](std::size_t slice, bool allIn) { return counting.TakeSlice(slice, allIn).combinations; },
      volume));
  EXPECT_TRUE(writer.Finish());
  EXPECT_EQ(volume.rowsCounted, rows.size());
  EXPECT_EQ(counting.counter().rows(), rows.size());
  EXPECT_TRUE(WriteWeeklyReports(begin, end, school, rows, want.path()));
  EXPECT_FALSE(FileNamesIn(want.path()).empty());
  ExpectSameFolders(want.path(), got.path());
}

TEST(UsageCountingShapesDbTest, PeriodAndWeeksGiveTheReportsOfTheRowsOnEveryShape) {
  TestServer server;
  ASSERT_TRUE(LoadTestServer(server));
  const std::vector<std::vector<std::string>> shapes = {
      {"--rows", "20000"},
      {"--rows", "20000", "--teachers", "5000"},
      {"--rows", "20000", "--schools", "700"},
      {"--rows", "20000", "--features", "400"},
      {"--rows", "30000", "--features", "300", "--teachers", "60"},
      {"--rows", "2000", "--teachers", "100", "--login-length", "5000"},
  };
  for (const std::vector<std::string>& shape : shapes) {
    std::string options;
    for (const std::string& option : shape) options += option + " ";
    SCOPED_TRACE(options);
    ScratchDatabase database(server);
    std::vector<std::string> arguments = shape;
    for (const std::string& argument :
         {std::string("--days"), std::string("30"), std::string("--host"), server.host,
          std::string("--port"), std::to_string(server.port), std::string("--user"), server.user,
          std::string("--dbname"), database.name()}) {
      arguments.push_back(argument);
    }
    ToolRun load = RunProgram(VTL_SAMPLE_DATA_PATH, arguments, {{"PGPASSWORD", server.password}});
    ASSERT_EQ(load.exitStatus, 0) << load.err;
    ExecOrFail(database.admin(),
               "UPDATE feature_statistic SET teacher_login_name = CASE "
               "extract(second FROM time)::int % 6 WHEN 0 THEN '  ' || teacher_login_name || "
               "E' \r\n' WHEN 1 THEN upper(teacher_login_name) WHEN 2 THEN NULL WHEN 3 THEN '' "
               "ELSE teacher_login_name END, teacher_machine_name = CASE "
               "extract(minute FROM time)::int % 5 WHEN 0 THEN E'\t' || teacher_machine_name "
               "|| ' ' WHEN 1 THEN NULL WHEN 2 THEN '' ELSE teacher_machine_name END");
    // Some of every school's rows with blanks around its name: a teacher then has two school
    // texts, one teacher by the key, and every way of counting must show the same one.
    ExecOrFail(database.admin(),
               "UPDATE feature_statistic SET school_name = E' \\t' || school_name || '  ' "
               "WHERE extract(second FROM time)::int % 7 = 0");
    std::string school = QueryScalar(database.admin(),
                                     "SELECT min(school_name) FROM feature_statistic");
    CPostgresSqlConnector connector;
    ASSERT_TRUE(ConnectTo(connector, server, database.name()));
    // Every way of counting, whatever the statistics would choose on this shape (features
    // counted one by one where the period has at most 64, else listed per teacher).
    using Counting = CPostgresSqlConnector::PeriodCounting;
    for (Counting counting : {Counting::kCombinations, Counting::kTotals, Counting::kRows,
                              Counting::kTeacherUses, Counting::kTeacherFeatureCounts}) {
      SCOPED_TRACE("counting " + std::to_string(static_cast<int>(counting)));
      connector.SetPeriodCounting(counting);
      ExpectPeriodTotalsGiveTheReportsOfTheRows(connector, "2019-09-01", "2019-10-31", "", true);
      ExpectPeriodTotalsGiveTheReportsOfTheRows(connector, "2019-09-01", "2019-10-31", school,
                                                true);
    }
    // Every way of reading the weeks but slice by slice, which the weekly slices' test tries.
    for (WeekReading reading : {WeekReading::kOneStatement, WeekReading::kTeacherUses}) {
      SCOPED_TRACE("week reading " + std::to_string(static_cast<int>(reading)));
      connector.SetWeekReading(reading);
      ExpectWeeksGiveTheWeeklyReportsOfTheRows(connector, "2019-09-01 00:00:00",
                                               "2019-10-31 23:59:59", "");
      ExpectWeeksGiveTheWeeklyReportsOfTheRows(connector, "2019-09-01 00:00:00",
                                               "2019-10-31 23:59:59", school);
    }
  }
}

// Listed per teacher, or passed to the server to be counted, a feature is read back byte for
// byte whatever its text: quotes, backslashes, commas, braces, blanks, the text NULL, the empty
// text and a null value.
TEST(TeacherUsesDbTest, FeaturesOfEveryTextAreListedPerTeacherAndReadBack) {
  TestServer server;
  ASSERT_TRUE(LoadTestServer(server));
  ScratchDatabase database(server);
  ExecOrFail(database.admin(), kCreateFeatureStatisticSql);
  ExecOrFail(database.admin(),
             "ALTER TABLE feature_statistic ALTER COLUMN feature_name DROP NOT NULL");
  ExecOrFail(database.admin(),
             "INSERT INTO feature_statistic (feature_name, school_name, teacher_login_name, "
             "teacher_machine_name, time) SELECT f, 'Oak Hill', t, 'PC1', '2020-03-02 09:00:00' "
             "FROM unnest(ARRAY['Chat', 'Lock Screens', 'a,b', '{x}', 'say \"hi\"', "
             "E'back\\\\slash', 'NULL', 'null', '', E'\\ttab ', 'été', NULL, 'Chat', "
             "'a,b', '']) AS f, unnest(ARRAY['ann', 'bob', 'bob']) AS t");
  ASSERT_EQ(QueryScalar(database.admin(), "SELECT count(*) FROM feature_statistic"), "45");
  ASSERT_EQ(QueryScalar(database.admin(), "SELECT count(*) FROM feature_statistic WHERE "
                                          "feature_name = E'back\\\\slash'"),
            "3");
  CPostgresSqlConnector connector;
  ASSERT_TRUE(ConnectTo(connector, server, database.name()));
  // Listed per teacher, and counted per feature from the features passed back to the server.
  for (auto counting : {CPostgresSqlConnector::PeriodCounting::kTeacherUses,
                        CPostgresSqlConnector::PeriodCounting::kTeacherFeatureCounts}) {
    SCOPED_TRACE(static_cast<int>(counting));
    connector.SetPeriodCounting(counting);
    ExpectPeriodTotalsGiveTheReportsOfTheRows(connector, "2020-03-02", "2020-03-03", "", true);
    ExpectPeriodTotalsGiveTheReportsOfTheRows(connector, "2020-03-02", "2020-03-03", "Oak Hill",
                                              true);
  }
}

// Under a case-insensitive collation the server's grouping would make "Chat" and "chat" one
// feature and "ann" and "ANN" one teacher; the reports compare texts byte for byte.
TEST(UsageCountingCollationDbTest, TextsAreCountedByteForByteWhateverTheColumnsCollation) {
  TestServer server;
  ASSERT_TRUE(LoadTestServer(server));
  ScratchDatabase database(server);
  ExecOrFail(database.admin(), kCreateFeatureStatisticSql);
  ExecOrFail(database.admin(),
             "CREATE COLLATION case_blind (provider = icu, locale = 'und-u-ks-level2', "
             "deterministic = false)");
  for (const char* column :
       {"feature_name", "school_name", "teacher_login_name", "teacher_machine_name"}) {
    ExecOrFail(database.admin(), std::string("ALTER TABLE feature_statistic ALTER COLUMN ") +
                                     column + " TYPE varchar COLLATE case_blind");
  }
  ExecOrFail(database.admin(),
             "INSERT INTO feature_statistic (feature_name, school_name, teacher_login_name, "
             "teacher_machine_name, time) VALUES "
             "('Chat', 'Oak Hill', 'ann', 'PC1', '2020-03-02 09:00:00'),"
             "('chat', 'Oak Hill', 'ann', 'PC1', '2020-03-02 10:00:00'),"
             "('Chat', 'oak hill', 'ANN', 'pc1', '2020-03-02 11:00:00'),"
             "('Chat', 'Oak Hill', 'ann', 'PC1', '2020-03-02 12:00:00')");
  ASSERT_EQ(QueryScalar(database.admin(), "SELECT count(DISTINCT feature_name) FROM "
                                          "feature_statistic"),
            "1")
      << "the collation does not fold case, so it cannot show the fault";

  CPostgresSqlConnector connector;
  ASSERT_TRUE(ConnectTo(connector, server, database.name()));
  UsageRecordList rows, counts;
  QueryVolume volume;
  ASSERT_TRUE(connector.QueryData("2020-03-02", "2020-03-03", "", rows));
  ASSERT_TRUE(QueryUsageCounts(connector, "2020-03-02", "2020-03-03", "", counts, volume));
  EXPECT_EQ(counts.size(), 3u);
  EXPECT_EQ(volume.rowsCounted, 4u);
  TempDir want, got;
  WritePeriodReports(want.path(), rows);
  WritePeriodReports(got.path(), counts);
  ExpectSameFolders(want.path(), got.path());
}

// The weekly mode's ways: rows streamed week by week (one statement per week when an index on
// the time finds a week's rows, else one for all and the weeks after it), each week counted,
// taken and written as it is done; or each teacher once with its uses' days and features, taken
// at once or one by one. The reports are those of the rows.
TEST(WeeklySlicesDbTest, WeeksStreamedCountedAndWrittenOneByOneGiveTheWeeklyReportsOfTheRows) {
  TestServer server;
  ASSERT_TRUE(LoadTestServer(server));
  ScratchDatabase database(server);
  ToolRun load = RunProgram(VTL_SAMPLE_DATA_PATH,
                            {"--rows", "20000", "--seed", "11", "--start", "2019-11-25", "--days",
                             "80", "--host", server.host, "--port", std::to_string(server.port),
                             "--user", server.user, "--dbname", database.name()},
                            {{"PGPASSWORD", server.password}});
  ASSERT_EQ(load.exitStatus, 0) << load.err;
  CPostgresSqlConnector connector;
  ASSERT_TRUE(ConnectTo(connector, server, database.name()));
  const std::string begin = "2019-11-27 12:00:00", end = "2020-02-10 08:00:00";
  const PeriodWeeks weeks(BeginOf(begin), EndOf(end));
  std::vector<std::string> boundaries;
  for (std::size_t i = 0; i <= weeks.size(); ++i) boundaries.push_back(weeks.Boundary(i));
  // Without an index; with one, week by week; with one, two weeks alone and the rest at once;
  // each teacher's uses, to the teacher's visitor, then to the rows' visitor.
  for (int way : {0, 1, 2, 3, 4}) {
    bool timeIndex = way == 1 || way == 2;
    bool oneByOne = way == 1;
    bool teacherUses = way >= 3;
    if (teacherUses) connector.SetWeekReading(WeekReading::kTeacherUses);
    if (way == 1) {
      // Rows stored in the order of their times, found by an index: a week is read alone.
      ExecOrFail(database.admin(), "CREATE INDEX fs_time ON feature_statistic (time)");
      ExecOrFail(database.admin(), "CLUSTER feature_statistic USING fs_time");
      ExecOrFail(database.admin(), "ANALYZE feature_statistic");
    }
    // Pacific/Fiji turns its clocks back on 2020-01-12.
    for (const char* zone : {"UTC", "America/Havana", "Pacific/Fiji"}) {
      SetTimeZone(zone);
      SCOPED_TRACE(std::string(zone) + ", way " + std::to_string(way));
      UsageRecordList rows;
      ASSERT_TRUE(connector.QueryData(begin, end, "", rows));
      TempDir want, got;
      WeeklyReportWriter writer("", got.path(), [] { return true; });
      WeeklyCounting counting(weeks, writer);
      std::size_t slicesDone = 0, rowsAfterASlice = 0, rowsOutOfTheirSlice = 0, rowsAfterAllIn = 0;
      bool rowsAllIn = false;
      // The rows of each week, as their times say and as the stream says.
      std::vector<std::size_t> wantInWeek(weeks.size()), gotInWeek(weeks.size() + 1);
      for (const UsageRecord& row : rows) {
        std::size_t week = 0;
        while (week + 1 < weeks.size() && row.time >= boundaries[week + 1]) ++week;
        ++wantInWeek[week];
      }
      QueryVolume volume;
      std::size_t teachersVisited = 0;
      auto visitRow = [&](const PeriodRow& row) {
        counting.CountRow(row);
        ++gotInWeek[std::min(row.week, weeks.size())];
        if (slicesDone > 0) ++rowsAfterASlice;
        if (rowsAllIn) ++rowsAfterAllIn;
        // Read week by week, a row belongs to the first slice not yet done; never to a slice
        // done.
        if (row.week < slicesDone ||
            (timeIndex && row.week != slicesDone && (oneByOne || slicesDone < 2))) {
          ++rowsOutOfTheirSlice;
        }
      };
      auto visitTeacher = [&](const TeacherTexts& teacher,
                              std::span<const std::string_view> features,
                              std::span<const std::size_t> weekOfUse) {
        ASSERT_EQ(features.size(), weekOfUse.size());
        ++teachersVisited;
        counting.CountTeacherUses(teacher, features, weekOfUse);
        for (std::size_t week : weekOfUse) ++gotInWeek[std::min(week, weeks.size())];
        if (slicesDone > 0) rowsAfterASlice += features.size();
      };
      ASSERT_TRUE(connector.StreamPeriodRowsInSlices(
          begin, end, "", weeks, visitRow,
          way == 3 ? TeacherWeekUsesVisitor(visitTeacher) : TeacherWeekUsesVisitor(),
          [&](std::size_t slice, bool allIn) {
            EXPECT_EQ(slice, slicesDone);
            ++slicesDone;
            // Once the rows are all in, they stay so.
            EXPECT_TRUE(allIn || !rowsAllIn);
            rowsAllIn = allIn;
            counting.TakeSlice(slice, allIn);
            // More combinations than any memory holds keep every week alone; none end the
            // weeks alone after the second.
            return oneByOne ? std::numeric_limits<std::size_t>::max() : std::size_t {0};
          },
          volume));
      EXPECT_TRUE(writer.Finish());
      EXPECT_EQ(slicesDone, boundaries.size() - 1);
      EXPECT_EQ(rowsOutOfTheirSlice, 0u);
      // The last slice tells that the rows are all in, and none came after any slice that did.
      EXPECT_TRUE(rowsAllIn);
      EXPECT_EQ(rowsAfterAllIn, 0u);
      wantInWeek.push_back(0);  // no row in no week
      EXPECT_EQ(gotInWeek, wantInWeek);
      EXPECT_EQ(rowsAfterASlice > 0, timeIndex);
      // Each teacher comes once, with all its uses.
      std::set<std::string> teachers;
      for (const UsageRecord& row : rows) {
        teachers.insert(row.teacherMachineName + '\n' + row.teacherLoginName + '\n' +
                        row.schoolName);
      }
      EXPECT_EQ(volume.rowsShipped, teacherUses ? teachers.size() : rows.size());
      EXPECT_EQ(teachersVisited, way == 3 ? teachers.size() : 0u);
      EXPECT_EQ(volume.rowsCounted, rows.size());
      EXPECT_EQ(counting.counter().rows(), rows.size());

      for (auto& [segmentBegin, segmentEnd] :
           {std::pair {begin, std::string("2019-12-31 23:59:59")},
            std::pair {std::string("2020-01-01 00:00:00"), end}}) {
        EXPECT_TRUE(WriteWeeklyReports(segmentBegin, segmentEnd, "", rows, want.path()));
      }
      // The ten weeks of the 13 with school days (none in the winter holidays), five files each.
      EXPECT_EQ(FileNamesIn(want.path()).size(), 10u * 5u);
      ExpectSameFolders(want.path(), got.path());
    }
  }
  SetTimeZone("UTC");
}

TEST_F(UsageCountingDbTest, FailuresLeaveNothingAndAFailedStatementClosesTheConnection) {
  // A visitor that gives up: the rest of the rows are read, and the connection goes on.
  QueryVolume volume;
  int seen = 0;
  EXPECT_FALSE(StreamPeriodRows(connector, kBegin, kEnd, "", [&](const PeriodRow&) {
    if (++seen == 10) throw std::runtime_error("no room");
  }, volume));
  EXPECT_EQ(seen, 10);
  EXPECT_NE(connector.LastFailure().find("no room"), std::string::npos);
  UsageRecordList counts;
  ASSERT_TRUE(QueryUsageCounts(connector, kBegin, kEnd, "", counts, volume));
  EXPECT_FALSE(counts.empty());
  EXPECT_EQ(connector.LastFailure(), "");  // a reason never outlives its operation

  // A statement the server refuses (a begin text that is no time) closes the connection.
  EXPECT_FALSE(QueryUsageCounts(connector, "no time", kEnd, "", counts, volume));
  EXPECT_TRUE(counts.empty());
  EXPECT_NE(connector.LastFailure().find("no time"), std::string::npos);
  EXPECT_NE(LogText().find("get data failed: "), std::string::npos);
  EXPECT_FALSE(StreamPeriodRows(connector, kBegin, kEnd, "", [](const PeriodRow&) {}, volume));
  EXPECT_EQ(connector.LastFailure(), "not connected to the database");
  EXPECT_FALSE(QueryUsageCounts(connector, kBegin, kEnd, "", counts, volume));
  EXPECT_EQ(connector.LastFailure(), "not connected to the database");

  // Streaming a refused statement closes it too.
  ASSERT_TRUE(ConnectTo(connector, *server, database->name()));
  EXPECT_FALSE(StreamPeriodRows(connector, kBegin, "later", "", [](const PeriodRow&) {}, volume));
  EXPECT_NE(connector.LastFailure().find("later"), std::string::npos);
  EXPECT_FALSE(connector.QueryData(kBegin, kEnd, "", counts));
}

// A school text that is no text of a UTF8 session fails the query as the server refuses it.
TEST(StreamedRowsDbTest, SchoolNotOfTheSessionsEncodingFailsAndCloses) {
  TestServer server;
  ASSERT_TRUE(LoadTestServer(server));
  ScratchDatabase database(server, "", "ENCODING 'UTF8' TEMPLATE template0");
  InsertRows(database.admin(), {{"ann", "PC1", "Oak", "Chat", "2020-03-02 09:00:00"}});
  TempDir logDir;
  ASSERT_TRUE(OpenLogForTesting(logDir / "log.txt"));
  CPostgresSqlConnector connector;
  ASSERT_TRUE(ConnectTo(connector, server, database.name()));
  QueryVolume volume;
  int seen = 0;
  EXPECT_FALSE(StreamPeriodRows(connector, "2020-03-02", "2020-03-03", "Oak \xff",
                                [&](const PeriodRow&) { ++seen; }, volume));
  EXPECT_EQ(seen, 0);
  EXPECT_NE(connector.LastFailure(), "");
  UsageRecordList rows;
  EXPECT_FALSE(connector.QueryData("2020-03-02", "2020-03-03", "", rows));
  EXPECT_EQ(connector.LastFailure(), "not connected to the database");
  CloseLog();
}

// Far more rows than the sockets' buffers hold, so that the session dies while it still sends.
TEST(StreamedRowsDbTest, ConnectionKilledWhileTheRowsStreamFailsWithTheReasonAndCloses) {
  TestServer server;
  ASSERT_TRUE(LoadTestServer(server));
  ScratchDatabase database(server);
  ExecOrFail(database.admin(), kCreateFeatureStatisticSql);
  ExecOrFail(database.admin(),
             "INSERT INTO feature_statistic SELECT 'Chat', 'Oak Hill', 'login' || n % 1000, "
             "'PC' || n % 1000, '2020-03-02'::timestamp + n * interval '1 millisecond' FROM "
             "generate_series(1, 1000000) AS n");
  TempDir logDir;
  ASSERT_TRUE(OpenLogForTesting(logDir / "log.txt"));
  CPostgresSqlConnector connector;
  ASSERT_TRUE(ConnectTo(connector, server, database.name()));
  // The connector's session is the one of this database named as the tool names itself.
  std::string pid = QueryScalar(database.admin(),
                                "SELECT pid FROM pg_stat_activity WHERE datname = "
                                "current_database() AND application_name = 'VtlDataQuery'");
  ASSERT_NE(pid, "<error>");
  QueryVolume volume;
  std::uint64_t seen = 0;
  std::string killed;
  EXPECT_FALSE(StreamPeriodRows(connector, "2020-03-02", "2020-03-03", "",
                                [&](const PeriodRow&) {
                                  if (++seen == 1) {
                                    killed = QueryScalar(
                                        database.admin(),
                                        "SELECT pg_terminate_backend(" + pid + ")");
                                  }
                                },
                                volume));
  EXPECT_EQ(killed, "t");
  EXPECT_GE(seen, 1u);
  EXPECT_LT(seen, 1000000u);
  std::string reason = connector.LastFailure();
  EXPECT_TRUE(reason.find("terminating connection due to administrator command") !=
                  std::string::npos ||
              reason.find("server closed the connection unexpectedly") != std::string::npos)
      << reason;
  CloseLog();
  EXPECT_NE(ReadFileBytes(logDir / "log.txt").find("get data failed: "), std::string::npos);
  UsageRecordList rows;
  EXPECT_FALSE(connector.QueryData("2020-03-02", "2020-03-03", "", rows));
  EXPECT_EQ(connector.LastFailure(), "not connected to the database");
}

}  // namespace

namespace {

// Texts that the streamed rows' encoding has to carry through: every byte but zero (in a
// SQL_ASCII database, which keeps bytes as they are), each escape of the COPY text, and texts
// that look like escapes or like a null value.
TEST(StreamedRowsDbTest, HostileTextsAndNullsArriveAsQueryDataReadsThem) {
  TestServer server;
  ASSERT_TRUE(LoadTestServer(server));
  ScratchDatabase database(server, "",
                           "ENCODING 'SQL_ASCII' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C'");
  std::string allBytes;  // 0x01 .. 0xFF
  for (int byte = 1; byte <= 0xFF; ++byte) allBytes += static_cast<char>(byte);
  const std::string school = "O'Brien \\ \"High\"\t\n";
  const std::vector<std::string> texts = {
      allBytes, "", "\t", "\n", "\r\n", "\\", "\\\\", "\\N", "N", "\\x41\\101", "a\tb\nc\\d",
      "\b\f\v\x7f", "\xff\xfe", " lead and trail ", "'quoted' \"twice\"", "$1 $2 $3"};
  std::vector<Row> rows;
  std::vector<std::string> times = {"2020-03-02 09:00:00", "2020-03-02 09:00:00.5",
                                    "2020-03-03 23:59:59.999999"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const char* text = texts[i].c_str();
    const char* time = times[i % times.size()].c_str();
    rows.push_back({text, text, text, text, time});
    rows.push_back({nullptr, nullptr, school.c_str(), text, time});
    rows.push_back({text, nullptr, allBytes.c_str(), "Chat", time});
  }
  rows.push_back({"ann", "PC1", "Oak", "Chat", "2020-03-05 00:00:00"});  // after the period
  // A school whose text looks like the statement's placeholders.
  const std::string dollars = "$2 or $1 or $3";
  rows.push_back({"bob", "PC2", dollars.c_str(), "Chat", "2020-03-02 10:00:00"});
  InsertRows(database.admin(), rows);

  CPostgresSqlConnector connector;
  ASSERT_TRUE(ConnectTo(connector, server, database.name()));
  using Texts = std::vector<std::string>;  // machine, login, school, feature, time
  // The rows streamed, and each teacher once with its uses' days and features.
  for (bool teacherUses : {false, true}) {
  connector.SetWeekReading(teacherUses ? std::optional(WeekReading::kTeacherUses) : std::nullopt);
  for (const std::string& only :
       {std::string(), school, allBytes, dollars, std::string("nowhere")}) {
    SCOPED_TRACE(std::to_string(only.size()) + (teacherUses ? ", teacher uses" : ", rows"));
    UsageRecordList records;
    ASSERT_TRUE(connector.QueryData("2020-03-02", "2020-03-04", only, records));
    std::multiset<Texts> want, got;
    std::set<Texts> teachers;
    for (const UsageRecord& record : records) {
      want.insert({record.teacherMachineName, record.teacherLoginName, record.schoolName,
                   record.featureName});
      teachers.insert({record.teacherMachineName, record.teacherLoginName, record.schoolName});
    }
    QueryVolume volume;
    ASSERT_TRUE(StreamPeriodRows(connector, "2020-03-02", "2020-03-04", only,
                                 [&](const PeriodRow& row) {
                                   got.insert({std::string(row.machine),
                                               std::string(row.login),
                                               std::string(row.school),
                                               std::string(row.feature)});
                                 },
                                 volume));
    EXPECT_EQ(volume.rowsShipped, teacherUses ? teachers.size() : records.size());
    EXPECT_EQ(volume.rowsCounted, records.size());
    EXPECT_EQ(got, want);
    std::size_t expected = only.empty() ? 3 * texts.size() + 1
                           : only == "nowhere" ? 0
                           : only == dollars   ? 1
                           : only == allBytes  ? texts.size() + 1
                                               : texts.size();
    EXPECT_EQ(records.size(), expected);
  }
  }
  connector.SetWeekReading(std::nullopt);
  // The texts as they were stored, not only as QueryData reads them.
  std::multiset<std::string> logins;
  QueryVolume volume;
  ASSERT_TRUE(StreamPeriodRows(connector, "2020-03-02", "2020-03-04", school,
                               [&](const PeriodRow& row) {
                                 EXPECT_TRUE(row.login.empty());
                                 EXPECT_TRUE(row.machine.empty());
                                 logins.insert(std::string(row.feature));
                               },
                               volume));
  EXPECT_EQ(logins, std::multiset<std::string>(texts.begin(), texts.end()));
}

}  // namespace
