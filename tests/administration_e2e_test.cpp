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

// On a terminal: a progress line redrawn in place and blanked at the end, then one closing line.
TEST_F(AdministrationTest, ATerminalIsToldOfTheProgressAndOfWhatWasWritten) {
  Insert(kUses);
  const std::string folderText = reportFolder();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> progress;
    std::string closing;
  } cases[] = {
      {{"-b", "2020-03-01", "-e", "2020-03-31", "-w"},
       // 1 March 2020 is a Sunday: six weeks of the period, from it to Tuesday 31 March.
       {"\rVtlDataQuery: rows received: 3", "\rVtlDataQuery: weeks of the period done: 1 of 6",
        "\rVtlDataQuery: weeks of the period done: 6 of 6"},
       "VtlDataQuery: 10 reports written into " + folderText + ", for 3 uses and 3 teachers\r\n"},
      {{"-b", "2020-03-01", "-e", "2020-03-31"},
       {"\rVtlDataQuery: the server is counting the uses of the period ..."},
       "VtlDataQuery: 5 reports written into " + folderText + ", for 3 uses and 3 teachers\r\n"},
  };
  for (const Case& c : cases) {
    TerminalRun run = RunOnTerminal(tool, c.args, {{"TZ", "UTC"}});
    ASSERT_EQ(run.exitStatus, 0) << run.screen;
    std::size_t at = 0;
    for (const std::string& line : c.progress) {
      at = run.screen.find(line, at);
      ASSERT_NE(at, std::string::npos) << line << " in\n" << run.screen;
    }
    // The last progress line is blanked, and the closing line is the last thing on the screen.
    std::size_t closing = run.screen.rfind(c.closing);
    ASSERT_NE(closing, std::string::npos) << run.screen;
    EXPECT_EQ(closing + c.closing.size(), run.screen.size()) << run.screen;
    std::string before = run.screen.substr(at, closing - at);
    std::size_t blankStart = before.find("\r", 1);
    ASSERT_NE(blankStart, std::string::npos) << run.screen;
    std::string blanking = before.substr(blankStart);
    EXPECT_EQ(blanking.front(), '\r');
    EXPECT_EQ(blanking.back(), '\r');
    EXPECT_EQ(blanking.find_first_not_of(" \r"), std::string::npos) << blanking;
    EXPECT_GE(blanking.size(), before.find('\r', 1) - 1) << "the blanks cover the line";
  }
}

// On a terminal of 20 columns every drawing of the progress line keeps to 19, cut, so that none
// wraps and the next drawing replaces it (121 fragments were left on the screen of a weekly run
// before). The closing line is an ordinary line and may wrap.
TEST_F(AdministrationTest, TheProgressLineKeepsWithinANarrowTerminal) {
  Insert(kUses);
  TerminalRun run = RunOnTerminal(tool, {"-b", "2020-01-01", "-e", "2020-12-31", "-w"},
                                  {{"TZ", "UTC"}}, 120, 20);
  ASSERT_EQ(run.exitStatus, 0) << run.screen;
  const std::string& screen = run.screen;
  // A drawing stands between two carriage returns, where the second one does not end a line.
  std::size_t drawings = 0, cutWeekLines = 0;
  for (std::size_t start = screen.find('\r'), next; start != std::string::npos; start = next) {
    next = screen.find('\r', start + 1);
    if (next == std::string::npos) break;
    if (next + 1 < screen.size() && screen[next + 1] == '\n') continue;
    std::string drawing = screen.substr(start + 1, next - start - 1);
    EXPECT_LE(drawing.size(), 19u) << drawing;
    if (drawing.rfind("VtlDataQuery: ", 0) == 0) ++drawings;
    if (drawing == "VtlDataQuery: weeks") ++cutWeekLines;
  }
  // Weeks are drawn as they are done, those without uses at most ten times a second: the first
  // and the last week at least, and the rows before them.
  EXPECT_GE(drawings, 4u) << screen;
  EXPECT_GE(cutWeekLines, 2u) << screen;
  EXPECT_EQ(ReadReport("Number of Teachers using Vantrel(Week9,2020).csv").empty(), false);
}

TEST_F(AdministrationTest, NothingOfTheProgressWhenStandardErrorIsAFile) {
  Insert(kUses);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-b", "2020-03-01", "-e", "2020-03-31", "-w"}, {"-b", "2020-03-01", "-e", "2020-03-31"}}) {
    ToolRun run = Run(args);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "") << args.size();
    EXPECT_EQ(run.out, "") << args.size();
    EXPECT_EQ(ReadReport(args.size() == 5 ? "Number of Teachers using Vantrel(Week9,2020).csv"
                                          : kTeachersFile)
                  .empty(),
              false);
  }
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
