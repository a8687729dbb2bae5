// The throwaway PostgreSQL server that the test run starts (scripts/pg_cluster), and fresh
// databases on it, one per test.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <vector>

#include "db/pg_handles.h"
#include "db/postgres_connector.h"  // kCreateFeatureStatisticSql, for tests that fill the table first

struct TestServer {
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
  std::string socketDir;
};

// Reads the server.env that pg_cluster writes; false when it lacks the host, port or password.
bool ReadServerInfo(const std::string& path, TestServer& server);

// The running test server; fails the calling test (and returns false) when there is none.
bool LoadTestServer(TestServer& server);

// A superuser connection over the Unix socket to database.
PgConnectionPtr ConnectAsAdmin(const TestServer& server, const std::string& database);

// Runs sql; fails the calling test with the server's message when it does not succeed.
void ExecOrFail(PGconn* connection, const std::string& sql);

// First column of the first row of sql's result, or "<error>" when it failed.
std::string QueryScalar(PGconn* connection, const std::string& sql);

struct Row {
  const char* login;  // nullptr stores NULL
  const char* machine;
  const char* school;
  const char* feature;
  const char* time;
};

// Stores rows in feature_statistic, creating the table when there is none; fails the calling
// test when a row is refused.
void InsertRows(PGconn* connection, const std::vector<Row>& rows);

// A new, empty database, dropped at the end of the owner's scope: of a unique name, or of the
// name given as it is (blanks, "=", capitals), created with the options given (an encoding, say).
class ScratchDatabase {
 public:
  explicit ScratchDatabase(const TestServer& server, const std::string& name = "",
                           const std::string& createOptions = "");
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  const std::string& name() const { return name_; }
  PGconn* admin() const { return admin_.get(); }

 private:
  TestServer server_;
  std::string name_;
  PgConnectionPtr admin_;
};

