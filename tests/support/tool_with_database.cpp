/*
 * Prepares each end-to-end test with its own scratch database and a copy of the tool whose
 * vtlDB.ini points at that database. It can also switch the tool to a second database created with
 * SQL_ASCII encoding.
 */
#include "tests/support/tool_with_database.h"


#include "db/postgres_connector.h"

void ToolWithDatabase::SetUp() {
  // ASSERT_TRUE returns from SetUp at the first failure, so the later steps never run without a
  // server or a database.
  ASSERT_TRUE(LoadTestServer(server));
  database = std::make_unique<ScratchDatabase>(server);
  tool = InstallToolInto(folder.path());
  ASSERT_TRUE(WriteIniFile(folder.path(), server.host, server.port, server.user,
                           server.password, database->name()));
}

void ToolWithDatabase::Insert(const std::vector<Row>& rows) {
  InsertRows(database->admin(), rows);
}

void ToolWithDatabase::UseBytesDatabase() {
  // template0 is needed because the encoding and locale differ from the default template; the name
  // is the first database's name plus _bytes.
  bytesDatabase = std::make_unique<ScratchDatabase>(
      server, database->name() + "_bytes",
      "ENCODING 'SQL_ASCII' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C'");
  ASSERT_EQ(QueryScalar(bytesDatabase->admin(), "SHOW client_encoding"), "SQL_ASCII");
  ExecOrFail(bytesDatabase->admin(), kCreateFeatureStatisticSql);
  // From here on the tool reads the bytes database, while Insert still writes to the first one.
  ASSERT_TRUE(WriteIniFile(folder.path(), server.host, server.port, server.user,
                           server.password, bytesDatabase->name()));
}

void ToolWithDatabase::InsertBytes(const std::vector<Row>& rows) {
  InsertRows(bytesDatabase->admin(), rows);
}

ToolRun ToolWithDatabase::Run(const std::vector<std::string>& args) {
  // TZ is fixed to UTC so that the times the tool prints do not depend on the machine's zone.
  return RunProgram(tool, args, {{"TZ", "UTC"}});
}

std::vector<std::string> ToolWithDatabase::ReportFiles() const {
  return FileNamesIn(reportFolder());
}

std::string ToolWithDatabase::ReadReport(const std::string& name) const {
  return ReadFileBytes(reportFolder() + "/" + name);
}
