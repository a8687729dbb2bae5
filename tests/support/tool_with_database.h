// The built tool in a folder of its own with a vtlDB.ini that points at a fresh database on
// the test server, for end-to-end runs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"
#include "tests/support/tool_run.h"

class ToolWithDatabase : public ::testing::Test {
 protected:
  void SetUp() override;

  // Stores rows in feature_statistic (creating the table when needed).
  void Insert(const std::vector<Row>& rows);

  ToolRun Run(const std::vector<std::string>& args);

  // Names of the files in the Report folder, sorted.
  std::vector<std::string> ReportFiles() const;
  std::string ReadReport(const std::string& name) const;

  std::string reportFolder() const { return folder / "Report"; }

  TempDir folder;
  TestServer server;
  std::unique_ptr<ScratchDatabase> database;
  std::string tool;
};
