// The settings' third source, libpq's own environment, which a settings file outranks out loud,
// and libpq's conventions in every run: the password file, a service, PGSSLMODE and the
// session's application name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/db_settings.h"
#include "test_config.h"
#include "tests/support/registry_file_aside.h"
#include "tests/support/report_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_checks.h"
#include "tests/support/test_server.h"
#include "tests/support/tool_run.h"

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

const std::vector<Row> kUses = {
    {"ann", "PC1", "North", "Chat", "2020-03-02 09:00:00"},
    {"bob", "PC2", "North", "Quiz", "2020-03-04 08:00:00"},
};
const std::string kTeachersFile =
    PeriodReportFile(Report::kTeachers, "2020-03-01 to 2020-03-31");
const std::vector<std::string> kPeriod = {"-b", "2020-03-01", "-e", "2020-03-31"};

std::string TeachersReport(const std::string& teachers, int count) {
  return "Teacher\r\n" + teachers + "\r\n\r\n\r\n\r\nTotal Number: " + std::to_string(count) + "\r\n";
}

// The tool alone in a folder, no registry file; each test gives the settings its own way.
class LibpqEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadTestServer(server));
    database = std::make_unique<ScratchDatabase>(server);
    InsertRows(database->admin(), kUses);
    tool = InstallToolInto(folder.path());
  }

  ToolRun Run(Environment environment) {
    environment.emplace_back("TZ", "UTC");
    // An empty home folder of its own, so that no password file of the machine's user counts.
    if (std::none_of(environment.begin(), environment.end(),
                     [](const auto& variable) { return variable.first == "HOME"; })) {
      environment.emplace_back("HOME", home.path());
    }
    return RunProgram(tool, kPeriod, environment);
  }

  // A password file in dir for the test server's user.
  void WritePasswordFile(const std::string& path) {
    ASSERT_TRUE(WriteFileBytes(path, server.host + ":" + std::to_string(server.port) + ":*:" +
                                         server.user + ":" + server.password + "\n"));
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  }

  std::string Teachers() const { return ReadFileBytes(folder / ("Report/" + kTeachersFile)); }

  RegistryFileSetAside noRegistry;
  TempDir folder;
  TempDir home;
  TestServer server;
  std::unique_ptr<ScratchDatabase> database;
  std::string tool;
};

TEST_F(LibpqEnvironmentTest, WithoutRegistryAndIniFileTheSettingsComeFromLibpqsEnvironment) {
  TempDir services;
  std::string serviceFile = services / "pg_service.conf";
  ASSERT_TRUE(WriteFileBytes(serviceFile, "[reports]\nhost=" + server.host + "\nport=" +
                                              std::to_string(server.port) + "\ndbname=" +
                                              database->name() + "\nuser=" + server.user +
                                              "\npassword=" + server.password + "\n"));
  std::string passwordHome = home / "with-pgpass";
  std::filesystem::create_directory(passwordHome);
  WritePasswordFile(passwordHome + "/.pgpass");
  Environment variables = {{"PGHOST", server.host}, {"PGPORT", std::to_string(server.port)},
                           {"PGDATABASE", database->name()}, {"PGUSER", server.user}};
  struct Case {
    const char* name;
    Environment environment;
  } cases[] = {
      {"PGPASSWORD", [&] {
         Environment e = variables;
         e.emplace_back("PGPASSWORD", server.password);
         return e;
       }()},
      {"~/.pgpass", [&] {
         Environment e = variables;
         e.emplace_back("HOME", passwordHome);
         return e;
       }()},
      {"PGSERVICE", {{"PGSERVICEFILE", serviceFile}, {"PGSERVICE", "reports"}}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(folder / "Report");
    ToolRun run = Run(c.environment);
    ASSERT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(Teachers(), TeachersReport("ann/PC1/North\r\nbob/PC2/North", 2)) << c.name;
  }
}

TEST_F(LibpqEnvironmentTest, WithoutAnySourceTheFailureNamesAllThree) {
  ToolRun run = Run({{"PGPASSWORD", "not a source on its own"}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "Failed to read database configuration");
  for (const std::string& source :
       {std::string("the registry file ") + RegistryFileSetAside::kPath, folder / "vtlDB.ini",
        std::string("libpq's environment (PGHOST, PGHOSTADDR, PGPORT, PGDATABASE, PGUSER, "
                    "PGSERVICE)")}) {
    EXPECT_NE(run.err.find(source), std::string::npos) << source << "\n" << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "Report"));
}

TEST_F(LibpqEnvironmentTest, AFileOutranksTheEnvironmentAndNamesTheVariablesItLeavesUnused) {
  // What the environment names instead: a server that does not exist, or another database of
  // the test server holding another teacher, directly or through a service.
  ScratchDatabase other(server);
  InsertRows(other.admin(), {{"eve", "PC9", "South", "Chat", "2020-03-03 09:00:00"}});
  TempDir services;
  std::string serviceFile = services / "pg_service.conf";
  ASSERT_TRUE(WriteFileBytes(serviceFile, "[replica]\nhost=" + server.host + "\nport=" +
                                              std::to_string(server.port) + "\ndbname=" +
                                              other.name() + "\nuser=" + server.user +
                                              "\npassword=" + server.password + "\n"));
  std::string registry = RegistryFileSetAside::kPath;
  std::filesystem::create_directories(std::filesystem::path(registry).parent_path());
  std::string ini = folder / "vtlDB.ini";
  const std::string prefix = "VtlDataQuery: the database settings come from ";
  enum class File { kIni, kRegistry };
  struct Case {
    const char* name;
    File file;
    std::string user;  // the file's; empty leaves it to PGUSER
    Environment environment;
    std::string err;
  } cases[] = {
      {"vtlDB.ini, PGHOST and PGPORT of a server that does not exist", File::kIni, server.user,
       {{"PGHOST", "standby.invalid"}, {"PGPORT", "1"}},
       prefix + ini + "; PGHOST and PGPORT are not used\n"},
      {"vtlDB.ini, PGHOSTADDR of an address where no server listens", File::kIni, server.user,
       {{"PGHOSTADDR", "127.0.0.3"}},
       prefix + ini + "; PGHOSTADDR is not used\n"},
      {"vtlDB.ini, the environment names another database", File::kIni, server.user,
       {{"PGHOST", server.host}, {"PGPORT", std::to_string(server.port)},
        {"PGDATABASE", other.name()}, {"PGUSER", server.user}, {"PGPASSWORD", server.password}},
       prefix + ini + "; PGHOST, PGPORT, PGDATABASE and PGUSER are not used\n"},
      {"the registry file, a service names another database", File::kRegistry, server.user,
       {{"PGSERVICEFILE", serviceFile}, {"PGSERVICE", "replica"}, {"PGUSER", "nobody"}},
       prefix + "the registry file " + registry + "; PGUSER and PGSERVICE are not used\n"},
      {"vtlDB.ini without userName, which PGUSER gives", File::kIni, "",
       {{"PGUSER", server.user}, {"PGHOST", "standby.invalid"}},
       prefix + ini + "; PGHOST is not used\n"},
      {"vtlDB.ini, PGHOST empty and only PGPASSWORD set", File::kIni, server.user,
       {{"PGHOST", ""}, {"PGPASSWORD", server.password}}, ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(registry);
    std::filesystem::remove(ini);
    std::filesystem::remove_all(folder / "Report");
    if (c.file == File::kIni) {
      ASSERT_TRUE(WriteIniFile(folder.path(), server.host, server.port, c.user, server.password,
                               database->name()));
    } else {
      std::string text;
      ASSERT_TRUE(FormatSettingsRegFile(
          {c.user, server.password, server.host, static_cast<std::uint32_t>(server.port),
           database->name()},
          text));
      ASSERT_TRUE(WriteFileBytes(registry, text));
    }
    ToolRun run = Run(c.environment);
    ASSERT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
    // One line and nothing else: in particular not the password.
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_EQ(Teachers(), TeachersReport("ann/PC1/North\r\nbob/PC2/North", 2)) << c.name;
  }
}

TEST_F(LibpqEnvironmentTest, LibpqTellsWhetherAPasswordIsMissing) {
  // No password in the ini file: libpq looks where it looks, and the server asks for one.
  ASSERT_TRUE(WriteIniFile(folder.path(), server.host, server.port, server.user, "",
                           database->name()));
  TempDir elsewhere;
  std::string passwordFile = elsewhere / "passwords";
  WritePasswordFile(passwordFile);
  std::string otherHome = home / "other-server-only";
  std::filesystem::create_directory(otherHome);
  ASSERT_TRUE(WriteFileBytes(otherHome + "/.pgpass", "db.invalid:5432:*:" + server.user + ":x\n"));
  ASSERT_EQ(chmod((otherHome + "/.pgpass").c_str(), 0600), 0);
  std::string goodHome = home / "with-pgpass";
  std::filesystem::create_directory(goodHome);
  WritePasswordFile(goodHome + "/.pgpass");
  struct Case {
    const char* name;
    Environment environment;
    bool connects;
  } cases[] = {
      {"no password file", {}, false},
      // The file exists but has nothing for this server: three attempts a minute apart before.
      {"a ~/.pgpass for another server only", {{"HOME", otherHome}}, false},
      {"~/.pgpass", {{"HOME", goodHome}}, true},
      {"PGPASSFILE", {{"PGPASSFILE", passwordFile}}, true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(folder / "Report");
    ToolRun run = Run(c.environment);
    if (c.connects) {
      ASSERT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
      EXPECT_EQ(Teachers(), TeachersReport("ann/PC1/North\r\nbob/PC2/North", 2)) << c.name;
      continue;
    }
    EXPECT_EQ(run.exitStatus, 1) << c.name;
    EXPECT_EQ(run.out, "Failed to connect to database") << c.name;
    EXPECT_NE(run.err.find("connection attempt 1 of 3 failed: the server asks for a password "
                           "and none is given"),
              std::string::npos)
        << c.name << ": " << run.err;
    EXPECT_NE(run.err.find("~/.pgpass"), std::string::npos) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find("waiting cannot help"), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.find("attempt 2"), std::string::npos) << c.name << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "Report")) << c.name;
  }
}

// A server of its own with TLS and a log of every connection (scripts/pg_cluster ... ssl).
class TlsServer {
 public:
  TlsServer() {
    ToolRun start = RunProgram(kScript, {"start", info.path(), "ssl"});
    started = start.exitStatus == 0 && ReadServerInfo(info / "server.env", server);
    startFailure = start.err;
  }
  ~TlsServer() { RunProgram(kScript, {"stop", info.path()}); }
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  std::string Log() const { return ReadFileBytes(info / "server.log"); }

  static constexpr const char* kScript = VTL_SOURCE_DIR "/scripts/pg_cluster";
  TempDir info;
  TestServer server;
  bool started = false;
  std::string startFailure;
};

TEST_F(LibpqEnvironmentTest, PgsslmodeRequireAndTheApplicationNameReachTheServer) {
  TlsServer tls;
  ASSERT_TRUE(tls.started) << tls.startFailure;
  ScratchDatabase onTls(tls.server);
  InsertRows(onTls.admin(), kUses);
  ASSERT_TRUE(WriteIniFile(folder.path(), tls.server.host, tls.server.port, tls.server.user,
                           tls.server.password, onTls.name()));

  ToolRun run = Run({{"PGSSLMODE", "require"}});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(Teachers(), TeachersReport("ann/PC1/North\r\nbob/PC2/North", 2));
  std::string line = "database=" + onTls.name() + " application_name=VtlDataQuery SSL enabled";
  EXPECT_NE(tls.Log().find(line), std::string::npos) << tls.Log();

  // PGAPPNAME names the session instead; PGSSLMODE=disable keeps it in clear text.
  run = Run({{"PGSSLMODE", "disable"}, {"PGAPPNAME", "nightly reports"}});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::string log = tls.Log();
  std::string clear = "database=" + onTls.name() + " application_name=nightly reports\n";
  EXPECT_NE(log.find(clear), std::string::npos) << log;
}

// Certificates of an authority other than the test server's, in a folder of their own: its
// root certificate, and a certificate for 127.0.0.1 that it signed and that expired yesterday
// (openssl takes -days -1), with its key.
class OtherAuthority {
 public:
  OtherAuthority() {
    const std::string script =
        "set -e; cd \"$0\"; openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
        "'/CN=Another authority' -keyout root.key -out root.crt; "
        "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout expired.key "
        "-out expired.csr; printf '%s\\n' subjectAltName=IP:127.0.0.1 basicConstraints=CA:FALSE "
        "extendedKeyUsage=serverAuth >expired.ext; openssl x509 -req -in expired.csr -CA root.crt "
        "-CAkey root.key -CAcreateserial -days -1 -extfile expired.ext -out expired.crt";
    ToolRun run = RunProgram("/bin/sh", {"-c", script, folder.path()});
    made = run.exitStatus == 0;
    failure = run.err;
  }

  std::string RootCertificate() const { return folder / "root.crt"; }
  std::string ExpiredCertificate() const { return folder / "expired.crt"; }
  std::string ExpiredKey() const { return folder / "expired.key"; }

  TempDir folder;
  bool made = false;
  std::string failure;
};

// Gives the TLS server another certificate and key: the files it was started with are
// overwritten (keeping their owner and mode) and the configuration reloaded; waits until new
// sessions are started after the reload, which takes the files in.
void ChangeServerCertificate(const TlsServer& tls, const std::string& certificate,
                             const std::string& key) {
  std::string cluster = ReadFileBytes(tls.info / "cluster_path");
  while (!cluster.empty() && cluster.back() == '\n') cluster.pop_back();
  ASSERT_TRUE(WriteFileBytes(cluster + "/server.crt", ReadFileBytes(certificate)));
  ASSERT_TRUE(WriteFileBytes(cluster + "/server.key", ReadFileBytes(key)));
  const std::string loadedSql = "SELECT pg_conf_load_time()";
  std::string before = QueryScalar(ConnectAsAdmin(tls.server, "postgres").get(), loadedSql);
  ASSERT_EQ(QueryScalar(ConnectAsAdmin(tls.server, "postgres").get(), "SELECT pg_reload_conf()"),
            "t");
  for (int tries = 0; tries < 200; ++tries) {
    if (QueryScalar(ConnectAsAdmin(tls.server, "postgres").get(), loadedSql) != before) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  FAIL() << "the server did not reload its configuration";
}

// sslmode=verify-full refuses a certificate that does not verify, and waiting cannot change the
// certificate: one attempt, at once, with libpq's reason (three attempts and a minute before).
TEST_F(LibpqEnvironmentTest, ACertificateThatDoesNotVerifyEndsTheAttemptsAtOnce) {
  TlsServer tls;
  ASSERT_TRUE(tls.started) << tls.startFailure;
  OtherAuthority other;
  ASSERT_TRUE(other.made) << other.failure;
  ScratchDatabase onTls(tls.server);
  InsertRows(onTls.admin(), kUses);
  struct Case {
    const char* name;
    const char* host;  // the server as the settings name it
    std::string rootCertificate;
    bool expiredCertificate;  // the server shows the other authority's expired certificate
    std::string reason;       // libpq's, on standard error; empty when the run connects
    std::string serverLog;    // what the server logs of the refusal, when it is told
  } cases[] = {
      // The fixture: the server's own name and authority verify.
      {"the certificate verifies", "127.0.0.1", tls.info / "root.crt", false, "", ""},
      {"another host's name", "localhost", tls.info / "root.crt", false,
       "does not match host name \"localhost\"", ""},
      {"an authority not trusted", "127.0.0.1", other.RootCertificate(), false,
       "SSL error: certificate verify failed", "alert unknown ca"},
      {"expired", "127.0.0.1", other.RootCertificate(), true,
       "SSL error: certificate verify failed", "alert certificate expired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expiredCertificate) {
      ChangeServerCertificate(tls, other.ExpiredCertificate(), other.ExpiredKey());
    }
    ASSERT_TRUE(WriteIniFile(folder.path(), c.host, tls.server.port, tls.server.user,
                             tls.server.password, onTls.name()));
    std::filesystem::remove_all(folder / "Report");
    std::size_t logBefore = tls.Log().size();
    auto started = std::chrono::steady_clock::now();
    ToolRun run = Run({{"PGSSLMODE", "verify-full"}, {"PGSSLROOTCERT", c.rootCertificate}});
    auto took = std::chrono::steady_clock::now() - started;
    if (c.reason.empty()) {
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      EXPECT_EQ(Teachers(), TeachersReport("ann/PC1/North\r\nbob/PC2/North", 2));
      continue;
    }
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "Failed to connect to database");
    EXPECT_EQ(CountOf(run.err, "VtlDataQuery: connection attempt "), 1) << run.err;
    EXPECT_NE(run.err.find("VtlDataQuery: connection attempt 1 of 3 failed: "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(c.reason + "; waiting cannot help, so no further attempt is made\n"),
              std::string::npos)
        << run.err;
    // The pause after a failed attempt alone takes 20 s.
    EXPECT_LT(took, std::chrono::seconds(15)) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "Report"));
    if (!c.serverLog.empty()) {
      EXPECT_NE(tls.Log().find(c.serverLog, logBefore), std::string::npos) << tls.Log();
    }
  }
}

}  // namespace
