// The operations a database back end offers the tool.
#pragma once

#include <string>

#include "common/usage_record.h"

class CDbBase {
 public:
  virtual ~CDbBase() {}

  // Connects; true when the server accepted the connection.
  virtual bool Connect(std::string host, std::string databaseName, std::string userName,
                       std::string password, int port) = 0;

  // Fills records (emptied first) with the uses between begin and end, both included, of the
  // school (all schools when empty); false when the rows could not be read.
  virtual bool QueryData(std::string begin, std::string end, std::string school,
                         UsageRecordList& records) = 0;

  // Stores one record; false when not connected or the server refused it.
  virtual bool InsertData(const UsageRecord& record) = 0;

  // Reconnects when the connection is missing or broken, or always when force is set.
  virtual bool CheckConnection(bool force, std::string host, std::string databaseName,
                               std::string userName, std::string password, int port) = 0;

  // Makes sure the table feature_statistic exists; false when it had to be and could not be
  // created.
  virtual bool CreateTable() = 0;

  // Ends the connection, if any.
  virtual void Close() = 0;
};
