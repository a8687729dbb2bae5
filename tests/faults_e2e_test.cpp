// The built tool when its server or its output fails it: every such run ends with exit status
// 1, a reason on standard error, no report cut short, and no password anywhere in what it says.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "tests/support/free_port.h"
#include "tests/support/registry_file_aside.h"
#include "tests/support/report_files.h"
#include "tests/support/tool_with_database.h"
#include "tests/support/text_checks.h"

namespace {

const std::string kBegin = "2020-03-02";
const std::string kEnd = "2020-03-06";
const std::string kDates = kBegin + " to " + kEnd;
const std::string kTeachersFile = PeriodReportFile(Report::kTeachers, kDates);
const std::vector<std::string> kFiveFiles = PeriodReportFiles(kDates);
const std::string kSummaryPage = "Summary of Vantrel use(from " + kDates + ").html";
// The five reports and the summary page beside them, in the order of their names.
const std::vector<std::string> kAllFiles = {kFiveFiles[0], kFiveFiles[1], kFiveFiles[2],
                                            kSummaryPage,  kFiveFiles[3], kFiveFiles[4]};

const std::vector<Row> kUses = {
    {"ann", "PC1", "North", "Chat", "2020-03-02 09:00:00"},
    {"ann", "PC1", "North", "Chat", "2020-03-03 09:00:00"},
    {"bob", "PC2", "South", "Quiz", "2020-03-04 10:00:00"},
};

void ExpectNoPassword(const ToolRun& run, const std::string& password) {
  ASSERT_GE(password.size(), 12u);
  EXPECT_EQ(run.out.find(password), std::string::npos) << "password on standard output";
  EXPECT_EQ(run.err.find(password), std::string::npos) << "password on standard error";
}

// Three attempts, each followed by the 20-second pause: this run takes a minute. It runs
// beside the other end-to-end tests (tests/CMakeLists.txt, Isolated*): its run sees no registry
// file whatever they write there, and its port stays taken from any server they start.
TEST(IsolatedServerFaults, NoServerListeningGivesThreeAttemptsTheMessageAndTheReason) {
  RegistryFileHidden registry;
  if (!registry.hidden()) {
    GTEST_SKIP() << "the registry file cannot be hidden: " << registry.reason();
  }
  TempDir folder;
  std::string tool = InstallToolInto(folder.path());
  const std::string password = "Distinct-Pw-9c41f-no-server";
  HeldPort held;
  int port = held.port();
  ASSERT_NE(port, 0);
  ASSERT_TRUE(WriteIniFile(folder.path(), "127.0.0.1", port, "reporter", password, "vtl"));

  auto started = std::chrono::steady_clock::now();
  ToolRun run = RunProgram(tool, {"-b", kBegin, "-e", kEnd}, {{"TZ", "UTC"}});
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::steady_clock::now() - started).count();

  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.out, "Failed to connect to database");
  EXPECT_NE(run.err.find("VtlDataQuery: cannot connect to database vtl on 127.0.0.1 port " +
                         std::to_string(port)),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Connection refused"), std::string::npos) << run.err;
  EXPECT_GE(seconds, 60) << "three pauses of 20 seconds";
  EXPECT_LT(seconds, 120);
  ExpectNoPassword(run, password);
  EXPECT_FALSE(std::filesystem::exists(folder / "Report"));
}

class DatabaseFaultsTest : public ToolWithDatabase {
 protected:
  // The process id of the one session of the scratch database that waits for a lock, or ""
  // when none does within a minute.
  std::string WaitingSession() {
    PgConnectionPtr watcher = ConnectAsAdmin(server, database->name());
    for (int tries = 0; tries < 1200; ++tries) {
      std::string pid = QueryScalar(watcher.get(),
                                    "SELECT coalesce(min(pid)::text, '') FROM pg_stat_activity "
                                    "WHERE datname = current_database() AND wait_event_type = "
                                    "'Lock'");
      if (!pid.empty() && pid != "<error>") return pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }
};

TEST_F(DatabaseFaultsTest, ConnectionKilledWhileTheQueryRunsLeavesTheReportsAlone) {
  Insert(kUses);
  // The table check asks the catalog only, which takes no lock on the table: locking the table
  // lets the check through and holds the query itself until its session is killed.
  PGconn* admin = database->admin();
  ExecOrFail(admin, "BEGIN");
  ExecOrFail(admin, "LOCK TABLE public.feature_statistic IN ACCESS EXCLUSIVE MODE");
  std::filesystem::create_directory(reportFolder());
  ASSERT_TRUE(WriteFileBytes(reportFolder() + "/" + kTeachersFile, "older report\r\n"));

  ToolRun run;
  std::thread tool([&] { run = Run({"-b", kBegin, "-e", kEnd}); });
  std::string pid = WaitingSession();
  std::string killed =
      pid.empty() ? "" : QueryScalar(admin, "SELECT pg_terminate_backend(" + pid + ")");
  tool.join();
  ExecOrFail(admin, "ROLLBACK");

  ASSERT_FALSE(pid.empty()) << "the tool's query never waited: " << run.err;
  EXPECT_EQ(killed, "t");
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("VtlDataQuery: the query of the period failed: "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("terminating connection due to administrator command"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReportFiles(), std::vector<std::string>{kTeachersFile});
  EXPECT_EQ(ReadReport(kTeachersFile), "older report\r\n");
  ExpectNoPassword(run, server.password);
}

// Names and bytes of the files in folder.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
  }
  return files;
}

// A weekly run reads its first weeks one by one and writes each as it completes, then the rest
// of the period at once. The table is cut by time into January and the rest, and the rest is
// locked: the run writes weeks 1 and 2, then waits for the lock until its session is killed.
// Every earlier file stays as it was, and no file of the run is left.
TEST_F(DatabaseFaultsTest, ConnectionKilledHalfWayThroughAWeeklyRunKeepsEveryEarlierReport) {
  PGconn* admin = database->admin();
  ExecOrFail(admin,
             "CREATE TABLE public.feature_statistic(feature_name varchar NOT NULL, school_name "
             "varchar NOT NULL, teacher_login_name varchar, teacher_machine_name varchar, time "
             "timestamp without time zone NOT NULL) PARTITION BY RANGE (time)");
  ExecOrFail(admin, "CREATE TABLE public.uses_january PARTITION OF public.feature_statistic "
                    "FOR VALUES FROM ('2020-01-01') TO ('2020-02-01')");
  ExecOrFail(admin, "CREATE TABLE public.uses_later PARTITION OF public.feature_statistic "
                    "FOR VALUES FROM ('2020-02-01') TO ('2021-01-01')");
  ExecOrFail(admin, "CREATE INDEX ON public.feature_statistic (time)");
  // Every hour of six weeks from Monday 2020-01-06 a use, in the order of time, so that the
  // server can read one week alone.
  auto fill = [&](const std::string& login) {
    ExecOrFail(admin, "TRUNCATE public.feature_statistic");
    ExecOrFail(admin,
               "INSERT INTO public.feature_statistic SELECT 'Feature ' || (h % 5), 'School ' || "
               "(h % 7), '" + login + "' || (h % 30), 'PC' || (h % 3), timestamp '2020-01-06' + "
               "h * interval '1 hour' FROM generate_series(0, 6 * 7 * 24 - 1) AS h");
    ExecOrFail(admin, "ANALYZE public.feature_statistic");
  };
  const std::vector<std::string> args = {"-b", "2020-01-06", "-e", "2020-02-16", "-w"};
  fill("old");
  ToolRun run = Run(args);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::map<std::string, std::string> earlier = FilesIn(reportFolder());
  ASSERT_EQ(earlier.size(), 6u * 5 + 2);  // six weeks of five reports, the page and its table

  fill("new");
  ExecOrFail(admin, "BEGIN");
  ExecOrFail(admin, "LOCK TABLE public.uses_later IN ACCESS EXCLUSIVE MODE");
  std::thread tool([&] { run = Run(args); });
  std::string pid = WaitingSession();
  // The first weeks are written (or being written) while the run waits for the rest.
  bool halfWay = false;
  for (int tries = 0; tries < 1200 && !pid.empty() && !halfWay; ++tries) {
    for (const auto& [name, bytes] : FilesIn(reportFolder())) {
      if (!earlier.contains(name) || earlier.at(name) != bytes) halfWay = true;
    }
    if (!halfWay) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string killed =
      pid.empty() ? "" : QueryScalar(admin, "SELECT pg_terminate_backend(" + pid + ")");
  tool.join();
  ExecOrFail(admin, "ROLLBACK");

  ASSERT_FALSE(pid.empty()) << "the tool's query never waited: " << run.err;
  EXPECT_TRUE(halfWay) << "no week was written before the kill";
  EXPECT_EQ(killed, "t");
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_NE(run.err.find("VtlDataQuery: the query of the period failed: "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("terminating connection due to administrator command"),
            std::string::npos)
      << run.err;
  std::map<std::string, std::string> after = FilesIn(reportFolder());
  EXPECT_EQ(after.size(), earlier.size());
  for (const auto& [name, bytes] : after) {
    ASSERT_TRUE(earlier.contains(name)) << "a file of the run was left: " << name;
    EXPECT_TRUE(bytes == earlier.at(name)) << name << " was replaced";
  }
}

TEST_F(DatabaseFaultsTest, TableMissingAndNotCreatableFailsTheQueryCleanly) {
  const std::string role = database->name() + "_reader";
  const std::string password = "Reader-Pw-5d2e8-no-create";
  ExecOrFail(database->admin(), "CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'");
  ExecOrFail(database->admin(), "REVOKE CREATE ON SCHEMA public FROM PUBLIC");
  ASSERT_TRUE(WriteIniFile(folder.path(), server.host, server.port, role, password,
                           database->name()));

  ToolRun run = Run({"-b", kBegin, "-e", kEnd});

  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("VtlDataQuery: the query of the period failed: "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("relation \"public.feature_statistic\" does not exist"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(QueryScalar(database->admin(), "SELECT to_regclass('feature_statistic') IS NULL"),
            "t");
  EXPECT_FALSE(std::filesystem::exists(reportFolder()));
  ExpectNoPassword(run, password);

  database.reset();
  PgConnectionPtr maintenance = ConnectAsAdmin(server, "postgres");
  ExecOrFail(maintenance.get(), "DROP ROLE " + role);
}

// A database without the table is most often the wrong database (a mistyped name, PGDATABASE
// left over): the table is created, as it must be, and standard error says where, once (a run
// ended with "no uses" and exit 0 in silence before).
TEST_F(DatabaseFaultsTest, AMissingTableIsCreatedAndSaidSo) {
  ScratchDatabase named(server);  // the database libpq's environment names
  RegistryFileSetAside noRegistry;
  const std::string noUses = "VtlDataQuery: no uses between " + kBegin +
                             " 00:00:00 and the end of " + kEnd + "; no report was written\n";
  struct Case {
    const char* name;
    const ScratchDatabase& database;
    std::vector<std::pair<std::string, std::string>> environment;
  } cases[] = {
      {"vtlDB.ini names the database", *database, {}},
      {"PGDATABASE names the database",
       named,
       {{"PGHOST", server.host},
        {"PGPORT", std::to_string(server.port)},
        {"PGUSER", server.user},
        {"PGPASSWORD", server.password},
        {"PGDATABASE", named.name()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.environment.empty()) std::filesystem::remove(folder / "vtlDB.ini");
    std::vector<std::pair<std::string, std::string>> environment = c.environment;
    environment.emplace_back("TZ", "UTC");
    const std::string created = "VtlDataQuery: created the table public.feature_statistic in "
                                "database " + c.database.name() + " on " + server.host +
                                " port " + std::to_string(server.port) + ": it was missing\n";
    ToolRun first = RunProgram(tool, {"-b", kBegin, "-e", kEnd}, environment);
    EXPECT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(first.err, created + noUses);
    EXPECT_EQ(QueryScalar(c.database.admin(),
                          "SELECT to_regclass('public.feature_statistic') IS NOT NULL"),
              "t");
    // The table is there now: nothing more to say of it.
    ToolRun second = RunProgram(tool, {"-b", kBegin, "-e", kEnd}, environment);
    EXPECT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(second.err, noUses);
  }
}

// A table the tool's role may not read is there all the same: the run ends with the server's
// reason, and the tool never tries to create it. Every DDL statement the role attempts, even one
// the server refuses, moves a sequence, which no rollback undoes.
TEST_F(DatabaseFaultsTest, TableThatMayNotBeReadEndsWithTheServersReasonAndNoCreate) {
  const std::string role = database->name() + "_unread";
  const std::string password = "Unread-Pw-7c41a-no-select";
  ExecOrFail(database->admin(), "CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'");
  Insert(kUses);
  ExecOrFail(database->admin(),
             "CREATE SEQUENCE ddl_attempts; GRANT USAGE ON SEQUENCE ddl_attempts TO PUBLIC; "
             "CREATE FUNCTION note_ddl() RETURNS event_trigger LANGUAGE plpgsql AS "
             "$$BEGIN PERFORM nextval('public.ddl_attempts'); END$$");
  // The role may create tables in public, so that only the rule keeps it from trying.
  ExecOrFail(database->admin(), "GRANT CREATE ON SCHEMA public TO " + role);
  ExecOrFail(database->admin(),
             "CREATE EVENT TRIGGER note_ddl ON ddl_command_start EXECUTE FUNCTION note_ddl()");
  ASSERT_TRUE(WriteIniFile(folder.path(), server.host, server.port, role, password,
                           database->name()));

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-b", kBegin, "-e", kEnd},
        std::vector<std::string>{"-b", kBegin, "-e", kEnd, "-w"}}) {
    ToolRun run = Run(args);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.err.find("permission denied for table feature_statistic"), std::string::npos)
        << run.err;
    ExpectNoPassword(run, password);
  }
  EXPECT_EQ(QueryScalar(database->admin(), "SELECT is_called FROM ddl_attempts"), "f")
      << "the tool attempted a CREATE on a table that exists";
  EXPECT_FALSE(std::filesystem::exists(reportFolder()));

  ExecOrFail(database->admin(), "DROP EVENT TRIGGER note_ddl");
  database.reset();
  PgConnectionPtr maintenance = ConnectAsAdmin(server, "postgres");
  ExecOrFail(maintenance.get(), "DROP ROLE " + role);
}

using OutputFaultsTest = ToolWithDatabase;

// Permissions do not hold root back, so as root the tool runs as nobody. The first report that
// cannot be written is told, and the run stops there: one line, not one per report.
TEST_F(OutputFaultsTest, ReadOnlyReportFolderIsToldAtTheFirstReport) {
  std::vector<std::string> asUser;
  if (geteuid() == 0) {
    std::string runuser = RunuserPath();
    if (runuser.empty()) GTEST_SKIP() << "root without runuser";
    asUser = {runuser, "-u", "nobody", "--"};
    chmod(folder.path().c_str(), 0755);
    chmod((folder / "vtlDB.ini").c_str(), 0644);
  }
  Insert(kUses);
  std::filesystem::create_directory(reportFolder());
  ASSERT_EQ(chmod(reportFolder().c_str(), 0555), 0);

  std::vector<std::string> args = asUser;
  args.insert(args.end(), {tool, "-b", kBegin, "-e", kEnd});
  std::string program = args.front();
  args.erase(args.begin());
  ToolRun run = RunProgram(program, args, {{"TZ", "UTC"}});

  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "VtlDataQuery: cannot write report " + reportFolder() + "/" +
                         kTeachersFile + ": Permission denied\nVtlDataQuery: no report in " +
                         reportFolder() + " was replaced or added\n");
  EXPECT_TRUE(ReportFiles().empty());
  ExpectNoPassword(run, server.password);
}

// A report folder that names a file is told in one line, in both modes, and nothing else is
// tried.
TEST_F(OutputFaultsTest, AFileNamedAsTheReportFolderIsToldOnce) {
  Insert(kUses);
  const std::string file = folder / "a file";
  ASSERT_TRUE(WriteFileBytes(file, "not a folder\n"));
  for (bool weekly : {false, true}) {
    SCOPED_TRACE(weekly ? "weekly" : "period");
    std::vector<std::string> args = {"-b", kBegin, "-e", kEnd, "-d", file};
    if (weekly) args.push_back("-w");
    ToolRun run = Run(args);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_EQ(run.err,
              "VtlDataQuery: cannot create the report folder " + file + ": Not a directory\n");
    EXPECT_EQ(ReadFileBytes(file), "not a folder\n");
  }
}

// The run's reports replace the earlier ones together: a folder where one of them should go
// keeps every earlier report as it was, and no new one appears.
TEST_F(OutputFaultsTest, FolderInPlaceOfAReportKeepsEveryEarlierReport) {
  Insert(kUses);
  std::filesystem::create_directories(reportFolder() + "/" + kTeachersFile);
  for (const std::string& name : kAllFiles) {
    if (name == kTeachersFile || name == kFiveFiles[4]) continue;  // the last one is new
    ASSERT_TRUE(WriteFileBytes(reportFolder() + "/" + name, "earlier " + name + "\r\n"));
  }
  ToolRun run = Run({"-b", kBegin, "-e", kEnd});

  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.err, "VtlDataQuery: cannot write report " + reportFolder() + "/" + kTeachersFile +
                         ": Is a directory\nVtlDataQuery: no report in " + reportFolder() +
                         " was replaced or added\n");
  std::vector<std::string> kept;
  for (const std::string& name : kAllFiles) {
    if (name != kFiveFiles[4]) kept.push_back(name);
  }
  EXPECT_EQ(ReportFiles(), kept);
  EXPECT_TRUE(std::filesystem::is_empty(reportFolder() + "/" + kTeachersFile));
  for (const std::string& name : kept) {
    if (name != kTeachersFile) {
      EXPECT_EQ(ReadReport(name), "earlier " + name + "\r\n") << name;
    }
  }
}

}  // namespace
