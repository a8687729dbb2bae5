#include "tests/support/tool_with_database.h"

#include <algorithm>
#include <filesystem>

void ToolWithDatabase::SetUp() {
  ASSERT_TRUE(LoadTestServer(server));
  database = std::make_unique<ScratchDatabase>(server);
  tool = InstallToolInto(folder.path());
  ASSERT_TRUE(WriteIniFile(folder.path(), server.host, server.port, server.user,
                           server.password, database->name()));
}

void ToolWithDatabase::Insert(const std::vector<Row>& rows) {
  InsertRows(database->admin(), rows);
}

ToolRun ToolWithDatabase::Run(const std::vector<std::string>& args) {
  return RunProgram(tool, args, {{"TZ", "UTC"}});
}

std::vector<std::string> ToolWithDatabase::ReportFiles() const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(reportFolder(), error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ToolWithDatabase::ReadReport(const std::string& name) const {
  return ReadFileBytes(reportFolder() + "/" + name);
}
