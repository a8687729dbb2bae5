/*
 * Reads the test PostgreSQL server's details, opens superuser connections, runs checked SQL and
 * fills feature_statistic. ScratchDatabase drops any database of its name, creates it, and holds
 * an admin connection to it; its destructor closes that connection before dropping the database.
 */
#include "tests/support/test_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "test_config.h"

bool ReadServerInfo(const std::string& path, TestServer& server) {
  std::ifstream in(path);
  std::string line;
  // Lines without '=' are skipped, and the value is everything after the first '='. A repeated key
  // keeps its last value, and a missing file reads as no lines, so the function returns false.
  while (std::getline(in, line)) {
    auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    if (key == "VTL_PG_HOST") server.host = value;
    // std::stoi throws on a port value that does not start with a number.
    if (key == "VTL_PG_PORT") server.port = std::stoi(value);
    if (key == "VTL_PG_USER") server.user = value;
    if (key == "VTL_PG_PASSWORD") server.password = value;
    if (key == "VTL_PG_SOCKET_DIR") server.socketDir = value;
  }
  return !server.host.empty() && server.port != 0 && !server.password.empty();
}

bool LoadTestServer(TestServer& server) {
  bool loaded = ReadServerInfo(VTL_TEST_SERVER_INFO, server);
  EXPECT_TRUE(loaded) << "no test server: " << VTL_TEST_SERVER_INFO
                      << " is missing (run the tests through ctest)";
  return loaded;
}

PgConnectionPtr ConnectAsAdmin(const TestServer& server, const std::string& database) {
  std::string port = std::to_string(server.port);
  const char* keys[] = {"host", "port", "user", "dbname", nullptr};
  // The socket folder is passed as host, which libpq takes as a Unix socket directory; no password
  // is sent.
  const char* values[] = {server.socketDir.c_str(), port.c_str(), server.user.c_str(),
                          database.c_str(), nullptr};
  PgConnectionPtr connection(PQconnectdbParams(keys, values, 0));
  // A connection that failed is still returned, after the calling test has been marked failed.
  EXPECT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
  // Keeps server notices, such as those from DROP DATABASE IF EXISTS on a missing database, out of
  // the test output.
  PQclear(PQexec(connection.get(), "SET client_min_messages = warning"));
  return connection;
}

void ExecOrFail(PGconn* connection, const std::string& sql) {
  PgResultPtr result(PQexec(connection, sql.c_str()));
  ExecStatusType status = PQresultStatus(result.get());
  EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
      << sql << "\n" << PQresultErrorMessage(result.get());
}

std::string QueryScalar(PGconn* connection, const std::string& sql) {
  PgResultPtr result(PQexec(connection, sql.c_str()));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) == 0) {
    return "<error>";
  }
  return PQgetvalue(result.get(), 0, 0);
}

void InsertRows(PGconn* connection, const std::vector<Row>& rows) {
  // to_regclass yields NULL for a missing table, and libpq prints a true IS NULL as "t".
  if (QueryScalar(connection, "SELECT to_regclass('public.feature_statistic') IS NULL") == "t") {
    ExecOrFail(connection, kCreateFeatureStatisticSql);
  }
  for (const Row& row : rows) {
    const char* values[] = {row.feature, row.school, row.login, row.machine, row.time};
    PgResultPtr result(PQexecParams(
        connection,
        "INSERT INTO feature_statistic (feature_name, school_name, teacher_login_name, "
        "teacher_machine_name, time) VALUES ($1, $2, $3, $4, $5)",
        5, nullptr, values, nullptr, nullptr, 0));
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK)
        << PQresultErrorMessage(result.get());
  }
}

ScratchDatabase::ScratchDatabase(const TestServer& server, const std::string& name,
                                 const std::string& createOptions)
    : server_(server), name_(name) {
  // The process id plus a per-process counter keep names apart across test processes running at
  // once, e.g. vtl_4242_0 and then vtl_4242_1.
  static std::atomic<int> counter{0};
  if (name_.empty()) name_ = "vtl_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  PgConnectionPtr maintenance = ConnectAsAdmin(server_, "postgres");
  ExecOrFail(maintenance.get(), "DROP DATABASE IF EXISTS \"" + name_ + "\"");
  ExecOrFail(maintenance.get(), "CREATE DATABASE \"" + name_ + "\" " + createOptions);
  admin_ = ConnectAsAdmin(server_, name_);
}

ScratchDatabase::~ScratchDatabase() {
  // Closes this object's own session first; WITH (FORCE) ends any other sessions still on the
  // database.
  admin_.reset();
  PgConnectionPtr maintenance = ConnectAsAdmin(server_, "postgres");
  PQclear(PQexec(maintenance.get(), ("DROP DATABASE IF EXISTS \"" + name_ + "\" WITH (FORCE)").c_str()));
}
