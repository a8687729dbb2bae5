// What an administrator sees of a run: where the reports go (-d), the version, and the word of
// progress on a terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_config.h"
#include "tests/support/report_files.h"
#include "tests/support/terminal_run.h"
#include "tests/support/tool_with_database.h"

namespace {

const std::vector<Row> kUses = {
    {"ann", "PC1", "North", "Chat", "2020-03-02 09:00:00"},
    {"bob", "PC2", "North", "Quiz", "2020-03-04 08:00:00"},
    {"cy", "PC3", "South", "Chat", "2020-03-10 10:00:00"},
};

const std::string kTeachersFile =
    PeriodReportFile(Report::kTeachers, "2020-03-01 to 2020-03-31");
const std::string kTeachersReport =
    "Teacher\r\nann/PC1/North\r\nbob/PC2/North\r\ncy/PC3/South\r\n\r\n\r\n\r\nTotal Number: 3\r\n";

class AdministrationTest : public ToolWithDatabase {};

TEST_F(AdministrationTest, SaveDirIsTheReportFolderAndIsCreatedWhenMissing) {
  Insert(kUses);
  struct Case {
    std::vector<std::string> option;
    std::string folder;
  } cases[] = {
      {{"-d", folder / "out/a/b"}, folder / "out/a/b"},
      {{"--saveDir=" + (folder / "long")}, folder / "long"},
      {{"-d", folder / "slash/"}, folder / "slash"},
      {{"--save", folder / "prefix"}, folder / "prefix"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-b", "2020-03-01", "-e", "2020-03-31"};
    args.insert(args.end(), c.option.begin(), c.option.end());
    ToolRun run = Run(args);
    ASSERT_EQ(run.exitStatus, 0) << c.folder << ": " << run.err;
    EXPECT_EQ(ReadFileBytes(c.folder + "/" + kTeachersFile), kTeachersReport) << c.folder;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(c.folder),
                            std::filesystem::directory_iterator()),
              6)
        << c.folder << ": five reports and the summary page";
  }
  EXPECT_FALSE(std::filesystem::exists(reportFolder())) << "nothing beside the executable";

  // Without -d the folder beside the executable stays the default.
  ToolRun run = Run({"-b", "2020-03-01", "-e", "2020-03-31"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadReport(kTeachersFile), kTeachersReport);
}

TEST_F(AdministrationTest, SaveDirThatCannotBeAFolderFailsAsReportDoes) {
  Insert(kUses);
  std::string file = folder / "a-file";
  ASSERT_TRUE(WriteFileBytes(file, "x"));
  for (const std::string& target : {file, file + "/below"}) {
    ToolRun run = Run({"-b", "2020-03-01", "-e", "2020-03-31", "-d", target});
    EXPECT_EQ(run.exitStatus, 1) << target;
    EXPECT_NE(run.err.find("VtlDataQuery: cannot create the report folder " + target + ": "),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(ReadFileBytes(file), "x");
}

TEST(Version, BothProgramsNameTheirVersion) {
  for (const auto& [program, name] :
       {std::pair{VTL_TOOL_PATH, "VtlDataQuery"}, {VTL_REGISTRY_SETUP_PATH, "VtlRegistrySetup"}}) {
    ToolRun run = RunProgram(program, {"--version"});
    EXPECT_EQ(run.exitStatus, 0) << name;
    EXPECT_EQ(run.out, std::string(name) + " " + VTL_VERSION + "\n");
    EXPECT_EQ(run.err, "") << name;
  }
  EXPECT_STRNE(VTL_VERSION, "");
}

}  // namespace
