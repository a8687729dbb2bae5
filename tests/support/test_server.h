// The throwaway PostgreSQL server that the test run starts (scripts/pg_cluster), and fresh
// databases on it, one per test.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>

#include "db/postgres_connector.h"  // kCreateFeatureStatisticSql, for tests that fill the table first

struct TestServer {
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
  std::string socketDir;
};

// The running test server; fails the calling test (and returns false) when there is none.
bool LoadTestServer(TestServer& server);

struct PgConnDeleter {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using PgConnHandle = std::unique_ptr<PGconn, PgConnDeleter>;

// A superuser connection over the Unix socket to database.
PgConnHandle ConnectAsAdmin(const TestServer& server, const std::string& database);

// Runs sql; fails the calling test with the server's message when it does not succeed.
void ExecOrFail(PGconn* connection, const std::string& sql);

// First column of the first row of sql's result, or "<error>" when it failed.
std::string QueryScalar(PGconn* connection, const std::string& sql);

// A new, empty database with a unique name, dropped at the end of the owner's scope.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(const TestServer& server);
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  const std::string& name() const { return name_; }
  PGconn* admin() const { return admin_.get(); }

 private:
  TestServer server_;
  std::string name_;
  PgConnHandle admin_;
};

