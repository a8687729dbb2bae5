// vtl_sample_data against the test server: the shape of what it loads, that a seed fixes the
// rows, and its failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_config.h"
#include "tests/support/test_server.h"
#include "tests/support/tool_run.h"


namespace {

// Hashes all five columns of every row, fields joined by '|' and rows by line feeds under an ORDER
// BY over every column, so two tables with the same rows give the same digest whatever order the
// rows were inserted in. It is compared across runs to show that the seed alone fixes the content.
constexpr const char* kContentMd5 =
    "SELECT md5(string_agg(concat_ws('|', feature_name, school_name, teacher_login_name, "
    "teacher_machine_name, time::text), E'\\n' ORDER BY time, teacher_machine_name, feature_name, "
    "school_name, teacher_login_name)) FROM feature_statistic";

// Keeps the arguments in a fixed order so that callers can edit them by index: the rows value is
// at 1 and the seed at 3, and dropping the first two entries removes --rows together with its
// value. The host may be a TCP host or a socket folder, and the user always comes from the server.
std::vector<std::string> LoadArgs(const std::string& host, int port, const TestServer& server,
                                  const std::string& database, const std::string& rows,
                                  const std::string& seed) {
  return {"--rows", rows,   "--seed", seed, "--host",   host, "--port", std::to_string(port),
          "--user", server.user, "--dbname", database};
}

class SampleDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("PGPASSWORD");  // each case chooses how the password arrives
    // A fatal failure in SetUp makes gtest skip the test body, so no case runs without a loaded
    // server description.
    ASSERT_TRUE(LoadTestServer(server_));
  }
  TestServer server_;
};

TEST_F(SampleDataTest, LoadsASchoolYearAndTheSameSeedGivesTheSameRows) {
  ScratchDatabase first(server_);
  // The first load gets its password only through the environment given to the child process.
  ToolRun run = RunProgram(VTL_SAMPLE_DATA_PATH,
                           LoadArgs(server_.host, server_.port, server_, first.name(), "20000", "1"),
                           {{"PGPASSWORD", server_.password}});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // Only the start of the summary on standard error is checked, so the text after "in " may vary
  // from run to run.
  EXPECT_NE(run.err.find("vtl_sample_data: 20000 rows in "), std::string::npos) << run.err;

  PGconn* db = first.admin();
  // Pins the column order, types and nullability; only the two teacher columns may be null.
  EXPECT_EQ(QueryScalar(db,
                        "SELECT string_agg(column_name || ' ' || data_type || ' ' || is_nullable, "
                        "', ' ORDER BY ordinal_position) FROM information_schema.columns "
                        "WHERE table_schema = 'public' AND table_name = 'feature_statistic'"),
            "feature_name character varying NO, school_name character varying NO, "
            "teacher_login_name character varying YES, teacher_machine_name character varying "
            "YES, time timestamp without time zone NO");
  EXPECT_EQ(QueryScalar(db, "SELECT count(*) FROM feature_statistic"), "20000");
  // School days only: Monday to Friday, 08:00 to 16:00, closed over the year end and in August.
  EXPECT_EQ(QueryScalar(db, "SELECT count(*) FROM feature_statistic WHERE "
                            "extract(isodow FROM time) > 5 OR time::time < '08:00' OR "
                            "time::time >= '16:00' OR time BETWEEN '2019-12-23' AND '2019-12-31' "
                            "OR extract(month FROM time) = 8"),
            "0");
  // Both sides of the new year must hold more than 1000 rows, so the generated span reaches into
  // two calendar years.
  EXPECT_EQ(QueryScalar(db, "SELECT count(*) FILTER (WHERE time < '2020-01-01') > 1000 AND "
                            "count(*) FILTER (WHERE time >= '2020-01-01') > 1000 FROM "
                            "feature_statistic"),
            "t");
  // Ranges rather than exact counts, so any seed passes as long as the totals stay plausible.
  EXPECT_EQ(QueryScalar(db, "SELECT count(DISTINCT school_name) BETWEEN 100 AND 120 AND "
                            "count(DISTINCT teacher_login_name) BETWEEN 1500 AND 2000 AND "
                            "count(DISTINCT teacher_machine_name) BETWEEN 1500 AND 2200 AND "
                            "count(DISTINCT feature_name) BETWEEN 30 AND 40 FROM feature_statistic"),
            "t");
  // A machine belongs to one teacher, and a teacher to one school.
  EXPECT_EQ(QueryScalar(db, "SELECT count(*) FROM (SELECT teacher_machine_name FROM "
                            "feature_statistic GROUP BY 1 HAVING count(DISTINCT teacher_login_name) "
                            "> 1 UNION ALL SELECT teacher_login_name FROM feature_statistic GROUP BY "
                            "1 HAVING count(DISTINCT school_name) > 1) AS mixed"),
            "0");
  // Skewed popularity: the favourite is used far more than the median feature.
  EXPECT_EQ(QueryScalar(db, "SELECT max(uses) > 10 * percentile_disc(0.5) WITHIN GROUP (ORDER BY "
                            "uses) FROM (SELECT count(*) AS uses FROM feature_statistic GROUP BY "
                            "feature_name) AS f"),
            "t");
  const std::string content = QueryScalar(db, kContentMd5);
  // An md5 digest is 32 hexadecimal digits; a value of any other length means the query gave no
  // digest, and the equality checks below would then prove nothing.
  ASSERT_EQ(content.size(), 32u) << content;

  // The same seed again, the password on standard input this time.
  ScratchDatabase again(server_);
  // Same seed into a fresh database, with the password only on standard input and none in the
  // environment; the digest must match the first load.
  run = RunProgram(VTL_SAMPLE_DATA_PATH,
                   LoadArgs(server_.host, server_.port, server_, again.name(), "20000", "1"), {},
                   server_.password + "\n");
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(QueryScalar(again.admin(), kContentMd5), content);

  // Another seed, through the Unix socket folder without a password.
  ScratchDatabase other(server_);
  run = RunProgram(VTL_SAMPLE_DATA_PATH,
                   LoadArgs(server_.socketDir, server_.port, server_, other.name(), "20000", "2"));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(QueryScalar(other.admin(), "SELECT count(*) FROM feature_statistic"), "20000");
  // A seed that changed nothing would produce the first load's digest and fail here.
  EXPECT_NE(QueryScalar(other.admin(), kContentMd5), content);

  // A table that exists already gets the new rows added.
  run = RunProgram(VTL_SAMPLE_DATA_PATH,
                   LoadArgs(server_.socketDir, server_.port, server_, other.name(), "100", "3"));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // 20000 plus 100: the rows are appended to the existing table, not replacing it.
  EXPECT_EQ(QueryScalar(other.admin(), "SELECT count(*) FROM feature_statistic"), "20100");
}

TEST_F(SampleDataTest, FailsWithAReasonBeforeCreatingTheTable) {
  ScratchDatabase database(server_);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string stdinText;
    const char* reason;
  };
  std::vector<std::string> good = LoadArgs(server_.host, server_.port, server_, database.name(),
                                           "100", "1");
  auto with = [&](size_t index, const std::string& value) {
    std::vector<std::string> args = good;
    args[index] = value;
    return args;
  };
  // "rows missing" drops the first two arguments, "--rows" and its value. "no school day" asks for
  // 20 days from 1 August, a month in which the load above holds no rows at all. Every case except
  // the last sends the correct password on standard input.
  const std::vector<Case> cases = {
      {"rows missing", {good.begin() + 2, good.end()}, server_.password + "\n", "--rows"},
      {"rows not a number", with(1, "12x"), server_.password + "\n", "--rows"},
      {"impossible date", [&] {
         auto args = good;
         args.insert(args.end(), {"--start", "2019-02-29"});
         return args;
       }(), server_.password + "\n", "--start"},
      {"no school day", [&] {
         auto args = good;
         args.insert(args.end(), {"--start", "2019-08-01", "--days", "20"});
         return args;
       }(), server_.password + "\n", "no school day"},
      {"wrong password", good, "not-the-password\n", "cannot connect to database"},
  };
  for (const Case& c : cases) {
    ToolRun run = RunProgram(VTL_SAMPLE_DATA_PATH, c.args, {}, c.stdinText);
    EXPECT_EQ(run.exitStatus, 1) << c.name;
    // rfind with position 0 only matches at the start, so the message must begin with the tool's
    // prefix.
    EXPECT_EQ(run.err.rfind("vtl_sample_data: ", 0), 0u) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
    // Neither the real password nor the wrong one may be echoed back in the error text.
    EXPECT_EQ(run.err.find(server_.password), std::string::npos) << c.name;
    EXPECT_EQ(run.err.find("not-the-password"), std::string::npos) << c.name;
  }
  // to_regclass yields null for a missing table, so "t" shows that no case created the table, even
  // though every case pointed at this database.
  EXPECT_EQ(QueryScalar(database.admin(), "SELECT to_regclass('public.feature_statistic') IS NULL"),
            "t");
}

}  // namespace

