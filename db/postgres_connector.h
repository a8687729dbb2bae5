// The PostgreSQL back end of CDbBase, on libpq; owns one connection.
#pragma once

#include <string>

#include "db/db_base.h"
#include "db/pg_handles.h"

class CPostgresSqlConnector : public CDbBase {
 public:
  CPostgresSqlConnector() = default;
  ~CPostgresSqlConnector() override;

  // Replaces any current connection with a new one; true unless libpq reports it as bad. A
  // failed handle is kept until the next Connect or Close. The session's date style is set to
  // ISO so that time texts read the same on every server.
  bool Connect(std::string host, std::string databaseName, std::string userName,
               std::string password, int port) override;

  // Fills records (emptied first) with the rows whose time lies between begin and end, both
  // included, of school (all schools when empty); false when not connected, when the statement
  // fails (the connection is then closed) or when the rows cannot be turned into records.
  bool QueryData(std::string begin, std::string end, std::string school,
                 UsageRecordList& records) override;

  // Stores one row made of the record's five texts; false when not connected or refused.
  bool InsertData(const UsageRecord& record) override;

  // True when connected and not forced; otherwise reconnects and returns Connect's result.
  bool CheckConnection(bool force, std::string host, std::string databaseName,
                       std::string userName, std::string password, int port) override;

  // Creates public.feature_statistic unless a probe can read it; false only when the table had
  // to be created and the server refused.
  bool CreateTable() override;

  // Finishes the connection, if any.
  void Close() override;

 private:
  PgConnectionPtr connection;
};
