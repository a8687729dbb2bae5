// The tool against a hot standby of the test server and through PgBouncer in transaction
// pooling mode: the same runs write the same bytes as against the server itself, and the
// standby is only read.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/pg_handles.h"
#include "reports/report_names.h"
#include "test_config.h"
#include "tests/support/free_port.h"
#include "tests/support/registry_file_aside.h"
#include "tests/support/report_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"
#include "tests/support/tool_run.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kClusterScript = VTL_SOURCE_DIR "/scripts/pg_cluster";
constexpr const char* kPgBouncer = "/usr/sbin/pgbouncer";

// Eight school weeks of generated uses (2020-02-03 is the Monday of week 5), and the runs an
// administrator makes of them.
const std::string kBegin = "2020-02-03";
const std::string kEnd = "2020-03-29 23:59:59";
const std::string kDates = "2020-02-03 to 2020-03-29";

struct RunCase {
  std::string name;                // the run's -d folder
  std::vector<std::string> args;   // besides -d
  std::vector<std::string> files;  // what it must write, among others
};

std::vector<RunCase> Runs(const std::string& school) {
  auto summary = [](const char* title, const char* ending, const std::string& atSchool = "") {
    return title + kDates + SchoolSuffix(atSchool) + ending;
  };
  std::vector<RunCase> runs = {
      {"period", {"-b", kBegin, "-e", kEnd}, PeriodReportFiles(kDates)},
      {"weekly", {"-b", kBegin, "-e", kEnd, "-w"}, WeeklyReportFiles("5,2020")},
      {"school", {"-b", kBegin, "-e", kEnd, "-s", school}, PeriodReportFiles(kDates, school)},
  };
  runs[0].files.push_back(summary(kPeriodSummaryTitle, kSummaryPageEnding));
  runs[1].files.push_back(summary(kWeeklySummaryTitle, kSummaryPageEnding));
  runs[1].files.push_back(summary(kWeeklyTableTitle, kReportFileEnding));
  runs[1].files.push_back(WeeklyReportFile(Report::kTeachers, "12,2020"));
  runs[2].files.push_back(summary(kPeriodSummaryTitle, kSummaryPageEnding, school));
  return runs;
}

// The lines of text that hold any of words.
std::string LinesWith(const std::string& text, std::initializer_list<const char*> words) {
  std::istringstream in(text);
  std::string line, found;
  while (std::getline(in, line)) {
    for (const char* word : words) {
      if (line.find(word) != std::string::npos) {
        found += line + "\n";
        break;
      }
    }
  }
  return found;
}

// A hot standby of the test server (scripts/pg_cluster standby), stopped and removed at the end.
class Standby {
 public:
  Standby() {
    std::string primaryInfo = std::filesystem::path(VTL_TEST_SERVER_INFO).parent_path().string();
    ToolRun start = RunProgram(kClusterScript, {"standby", info.path(), primaryInfo});
    started = start.exitStatus == 0 && ReadServerInfo(info / "server.env", server);
    startFailure = start.err;
  }
  ~Standby() { RunProgram(kClusterScript, {"stop", info.path()}); }
  Standby(const Standby&) = delete;
  Standby& operator=(const Standby&) = delete;

  std::string Log() const { return ReadFileBytes(info / "server.log"); }

  TempDir info;
  TestServer server;
  bool started = false;
  std::string startFailure;
};

// Waits until standby has replayed all that primary has written so far; false after a minute.
bool WaitForReplay(PGconn* primary, PGconn* standby) {
  std::string written = QueryScalar(primary, "SELECT pg_current_wal_lsn()");
  if (written == "<error>") return false;
  auto deadline = Clock::now() + 60s;
  while (QueryScalar(standby, "SELECT pg_last_wal_replay_lsn() >= '" + written + "'::pg_lsn") !=
         "t") {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// PgBouncer in transaction pooling mode in front of one database of the test server, a child
// process stopped at the end. Its two server connections are handed out in turn
// (server_round_robin), so that one client's transactions run in different server sessions and
// anything the tool left in a session would be missing from the next transaction.
class PgBouncer {
 public:
  PgBouncer(const TestServer& server, const std::string& database)
      : server_(server), database_(database), port_(FreePort()) {
    std::string ini = folder_ / "pgbouncer.ini";
    bool written =
        WriteFileBytes(folder_ / "users.txt",
                       "\"" + server.user + "\" \"" + server.password + "\"\n") &&
        WriteFileBytes(ini, "[databases]\n" + database + " = host=" + server.host +
                                " port=" + std::to_string(server.port) + " dbname=" + database +
                                "\n[pgbouncer]\nlisten_addr = 127.0.0.1\nlisten_port = " +
                                std::to_string(port_) + "\nunix_socket_dir =\n" +
                                "auth_type = scram-sha-256\nauth_file = " + (folder_ / "users.txt") +
                                "\npool_mode = transaction\ndefault_pool_size = 2\n"
                                "max_client_conn = 10\nserver_round_robin = 1\nlogfile = " +
                                (folder_ / "pgbouncer.log") + "\n");
    if (port_ == 0 || !written) {
      failure = "no free port, or the configuration could not be written";
      return;
    }
    std::vector<std::string> args = {kPgBouncer, "-q"};
    if (geteuid() == 0) {
      // It refuses to run as root: it runs as postgres, which must own its files then.
      const passwd* owner = getpwnam("postgres");
      if (owner == nullptr) {
        failure = "pgbouncer cannot run as root, and there is no postgres user";
        return;
      }
      for (const std::string& path : {folder_.path(), folder_ / "users.txt", ini}) {
        if (chown(path.c_str(), owner->pw_uid, owner->pw_gid) != 0) {
          failure = "cannot hand " + path + " to postgres";
          return;
        }
      }
      args.insert(args.end(), {"-u", "postgres"});
    }
    args.push_back(ini);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    child_ = fork();
    if (child_ == 0) {
      execv(kPgBouncer, argv.data());
      _exit(127);
    }
    // Ready once a client gets through it to the server.
    auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) {
        child_ = -1;
        failure = "pgbouncer ended at once";
        return;
      }
      if (PQstatus(Connect().get()) == CONNECTION_OK) {
        started = true;
        return;
      }
      std::this_thread::sleep_for(100ms);
    }
    failure = "pgbouncer did not let a client in within 20 s";
  }

  ~PgBouncer() {
    if (child_ <= 0) return;
    kill(child_, SIGTERM);  // its immediate shutdown
    auto deadline = Clock::now() + 10s;
    while (waitpid(child_, nullptr, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
  }
  PgBouncer(const PgBouncer&) = delete;
  PgBouncer& operator=(const PgBouncer&) = delete;

  int port() const { return port_; }
  std::string Log() const { return ReadFileBytes(folder_ / "pgbouncer.log"); }

  // A client connection through the pooler, as the test server's user.
  PgConnectionPtr Connect() const {
    std::string port = std::to_string(port_);
    const char* keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout",
                          nullptr};
    const char* values[] = {"127.0.0.1",           port.c_str(), database_.c_str(),
                            server_.user.c_str(),  server_.password.c_str(), "5",
                            nullptr};
    return PgConnectionPtr(PQconnectdbParams(keys, values, 0));
  }

  bool started = false;
  std::string failure;

 private:
  TempDir folder_;
  TestServer server_;
  std::string database_;
  int port_ = 0;
  pid_t child_ = -1;
};

// The server processes in which one client's statements ran through the pooler, once a second
// client has made it open its second server connection.
std::set<std::string> ServerProcessesOfOneClient(const PgBouncer& bouncer) {
  PgConnectionPtr one = bouncer.Connect(), other = bouncer.Connect();
  ExecOrFail(one.get(), "BEGIN");
  ExecOrFail(other.get(), "BEGIN");  // the first server connection is taken: a second one opens
  ExecOrFail(one.get(), "COMMIT");
  ExecOrFail(other.get(), "COMMIT");
  std::set<std::string> processes;
  for (int i = 0; i < 4; ++i) processes.insert(QueryScalar(one.get(), "SELECT pg_backend_pid()"));
  return processes;
}

class ReplicaTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadTestServer(primary)); }

  // A fresh database of generated uses on the test server, and its busiest school.
  void LoadUses() {
    database = std::make_unique<ScratchDatabase>(primary);
    ToolRun load = RunProgram(VTL_SAMPLE_DATA_PATH,
                              {"--rows", "4000", "--seed", "5", "--start", kBegin, "--days", "56",
                               "--host", primary.host, "--port", std::to_string(primary.port),
                               "--user", primary.user, "--dbname", database->name()},
                              {{"PGPASSWORD", primary.password}});
    ASSERT_EQ(load.exitStatus, 0) << load.err;
    // Statistics taken now, so that autovacuum does not change the planner's figures (from
    // which the tool chooses its way of counting) between two runs that are compared.
    ExecOrFail(database->admin(), "ANALYZE feature_statistic");
    school = QueryScalar(database->admin(),
                         "SELECT school_name FROM feature_statistic GROUP BY 1 "
                         "ORDER BY count(*) DESC, 1 LIMIT 1");
    ASSERT_NE(school, "<error>");
  }

  // The tool installed in folder with a vtlDB.ini for host:port; each run writes into
  // folder/<its name>.
  void RunEach(const std::string& folder, const std::string& host, int port) {
    std::string tool = InstallToolInto(folder);
    ASSERT_TRUE(
        WriteIniFile(folder, host, port, primary.user, primary.password, database->name()));
    for (const RunCase& c : Runs(school)) {
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"-d", folder + "/" + c.name});
      ToolRun run = RunProgram(tool, args, {{"TZ", "UTC"}});
      std::string where = c.name + " run against " + host + ":" + std::to_string(port);
      EXPECT_EQ(run.exitStatus, 0) << where << "\n" << run.out << run.err;
      EXPECT_EQ(run.err, "") << where;
    }
  }

  // Every run against host:port writes the files that it writes against the test server
  // itself, byte for byte. The summary page holds no time of its run, so it is compared as
  // strictly as the CSV files.
  void ExpectSameFilesAsTheServer(const std::string& host, int port) {
    TempDir direct, other;
    RunEach(direct.path(), primary.host, primary.port);
    RunEach(other.path(), host, port);
    for (const RunCase& c : Runs(school)) {
      SCOPED_TRACE(c.name + " run");
      std::vector<std::string> names = FileNamesIn(direct / c.name);
      for (const std::string& file : c.files) {
        EXPECT_TRUE(std::binary_search(names.begin(), names.end(), file)) << file;
      }
      ASSERT_EQ(FileNamesIn(other / c.name), names);
      for (const std::string& name : names) {
        std::string want = ReadFileBytes(direct / (c.name + "/" + name));
        std::string got = ReadFileBytes(other / (c.name + "/" + name));
        EXPECT_TRUE(got == want) << name << ": " << got.size() << " bytes against "
                                 << want.size() << " from the server itself";
      }
    }
  }

  RegistryFileSetAside noRegistry;  // the ini file beside the tool gives the settings
  TestServer primary;
  std::unique_ptr<ScratchDatabase> database;
  std::string school;
};

TEST_F(ReplicaTest, AHotStandbyWritesTheSameFilesAndIsOnlyRead) {
  Standby standby;
  ASSERT_TRUE(standby.started) << standby.startFailure;
  PgConnectionPtr standbyAdmin = ConnectAsAdmin(standby.server, "postgres");
  ASSERT_EQ(QueryScalar(standbyAdmin.get(), "SELECT pg_is_in_recovery()"), "t");

  // Loaded after the copy was taken, so the rows reach the standby by streaming.
  LoadUses();
  ASSERT_TRUE(WaitForReplay(database->admin(), standbyAdmin.get())) << standby.Log();
  PgConnectionPtr replica = ConnectAsAdmin(standby.server, database->name());
  ASSERT_EQ(QueryScalar(replica.get(), "SELECT count(*) FROM feature_statistic"), "4000");
  replica.reset();
  standbyAdmin.reset();

  ExpectSameFilesAsTheServer(standby.server.host, standby.server.port);

  // A standby refuses every write; a statement it refused, a CREATE TABLE say, would be in
  // its log.
  std::string log = standby.Log();
  ASSERT_NE(log.find("database system is ready to accept read-only connections"),
            std::string::npos)
      << log;
  EXPECT_EQ(LinesWith(log, {"ERROR:", "FATAL:"}), "") << log;
}

TEST_F(ReplicaTest, PgBouncerInTransactionModeWritesTheSameFiles) {
  if (!std::filesystem::exists(kPgBouncer)) {
    GTEST_SKIP() << kPgBouncer << " is missing (scripts/install_deps test installs pgbouncer)";
  }
  LoadUses();
  PgBouncer bouncer(primary, database->name());
  ASSERT_TRUE(bouncer.started) << bouncer.failure << "\n" << bouncer.Log();
  ASSERT_EQ(ServerProcessesOfOneClient(bouncer).size(), 2u) << bouncer.Log();

  ExpectSameFilesAsTheServer("127.0.0.1", bouncer.port());
  EXPECT_EQ(LinesWith(bouncer.Log(), {"ERROR", "FATAL"}), "") << bouncer.Log();
}

}  // namespace
