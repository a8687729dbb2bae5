// The command line of the built tool, run as an administrator would run it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/terminal_run.h"
#include "tests/support/tool_run.h"

namespace {

// The exact standard output of the usage, compared whole in every test, so any change to the
// tool's help must be copied here character for character, tabs included, down to the blank before
// the line feed that ends each example with -w.
const std::string kUsage =
    "Options:\n"
    " -b, --begin\t\t\t\tThe start date and time for the query\n"
    " -e, --end\t\t\t\t\tThe stop date and time for the query\n"
    " -s, --school\t\t\t\tThe school to query\n"
    " -w, --weekly\t\t\t\tGather results by week\n"
    " -d, --saveDir\t\t\t\tThe folder to save the reports in\n"
    " -h, --help\t\t\t\tHelp\n"
    " --version\t\t\t\tThe version\n"
    " --verbose\t\t\t\tNotes on the run's steps on standard error\n"
    "Examples:\n"
    " Query data from begin time to end time:\n"
    "  VtlDataQuery -b \"2019-12-20 00:00:00\" -e \"2019-12-28 23:59:59\"\n"
    "  VtlDataQuery -b \"2019-12-20\" -e \"2019-12-28\"\n"
    " Query data from begin time to end time by school:\n"
    "  VtlDataQuery -b \"2019-12-15 00:00:00\" -e \"2019-12-19 23:59:59\" -s \"school name\"\n"
    "  VtlDataQuery -b \"2019-12-15\" -e \"2019-12-19\" -s \"school name\"\n"
    " Query data from begin time to end time by school, gathering results by week:\n"
    "  VtlDataQuery -b \"2019-12-15 00:00:00\" -e \"2019-12-19 23:59:59\" -s \"school name\" -w \n"
    "  VtlDataQuery -b \"2019-12-15\" -e \"2019-12-19\" -s \"school name\" -w \n"
    " --last UNIT\t\t\t\tThe whole day, week, month or year before this one\n"
    " --this UNIT\t\t\t\tThis day, week, month or year, up to the end of today\n"
    " --workbook\t\t\t\tAlso a workbook for Excel of the reports\n";

// The tool prints this on standard output, with no line end, when the command line is accepted but
// the settings cannot be read; since the test folder holds no vtlDB.ini, the tests use it as the
// sign that a command line was accepted.
const std::string kNoSettings = "Failed to read database configuration";

// The tool alone in a folder: no vtlDB.ini, so a run that gets past the command line stops at
// the settings.
class CommandLineTest : public ::testing::Test {
 protected:
  // TZ is fixed to UTC so that a run does not depend on the time zone of the machine running the
  // tests.
  ToolRun Run(const std::vector<std::string>& args) {
    return RunProgram(tool, args, {{"TZ", "UTC"}});
  }
  // The folder must be declared before tool, because tool's initializer installs into
  // folder.path() and members are built in declaration order.
  TempDir folder;
  std::string tool = InstallToolInto(folder.path());
};

// Status 0, the usage once, and nothing on standard error: this holds for both spellings, and also
// when -h stands beside valid dates and an unknown option.
TEST_F(CommandLineTest, HelpPrintsTheUsageOnceAndSucceeds) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"-b", "2019-12-20", "-e", "2019-12-28", "-h", "-x"}}) {
    ToolRun run = Run(args);
    EXPECT_EQ(run.exitStatus, 0) << args[0];
    EXPECT_EQ(run.out, kUsage) << args[0];
    EXPECT_EQ(run.err, "") << args[0];
  }
}

TEST_F(CommandLineTest, WrongCommandLinesPrintTheUsageAndExitWithStatus2) {
  // outBeforeUsage is what the tool writes on standard output before the usage, which happens only
  // for unreadable times ("error in format string" and the text); errContains is a part of the
  // standard error message, found with find, so a case names only the words that tell it apart.
  struct Case {
    std::vector<std::string> args;
    std::string outBeforeUsage;
    std::string errContains;
  } cases[] = {
      {{}, "", "missing begin time"},
      {{"-x"}, "", "invalid option"},
      {{"--s", "North"}, "", "ambiguous"},
      {{"-b"}, "", "requires an argument"},
      {{"-e", "2019-12-28"}, "", "missing begin time"},
      {{"-b", "2019-12-20"}, "", "missing end time"},
      {{"-b", "2019-12-20 10:30", "-e", "2019-12-28"},
       "error in format string 2019-12-20 10:30\n", "invalid begin time"},
      {{"-b", "2019-12-20", "-e", "soon"}, "error in format string soon\n", "invalid end time"},
      {{"-b", "2019-12-20 00:00:01", "-e", "2019-12-20 00:00:00"}, "", "after the end time"},
      {{"-b", "2019-12-21", "-e", "2019-12-20"}, "",
       "the begin time 2019-12-21 00:00:00 is after the end of 2019-12-20"},
      {{"-b", "2019-12-20", "-e", "2019-12-28", "-d", ""}, "", "-d"},
      // Texts the server would read differently from the tool, or not at all.
      {{"-b", "2019-12-01 00:00:00 BC", "-e", "2019-12-06"},
       "error in format string 2019-12-01 00:00:00 BC\n", "invalid begin time"},
      {{"-b", "2019-12-01", "-e", "2019-12-06 11:59:59 PM"},
       "error in format string 2019-12-06 11:59:59 PM\n", "invalid end time"},
      {{"-b", "20-01-06", "-e", "2020-01-07"}, "error in format string 20-01-06\n",
       "invalid begin time"},
      {{"-b", "2019-12-01", "-e", "2019-12-32"}, "error in format string 2019-12-32\n",
       "invalid end time"},
      {{"-b", "2019-02-30", "-e", "2019-12-01"}, "error in format string 2019-02-30\n",
       "invalid begin time"},
      {{"-b", "2019-13-01", "-e", "2019-12-01"}, "error in format string 2019-13-01\n",
       "invalid begin time"},
      {{"-b", "2020-03-02", "-e", "300000-01-01"}, "error in format string 300000-01-01\n",
       "invalid end time"},
      // Words that are not options would be ignored.
      {{"-b", "2019-12-20", "-e", "2019-12-28", "-s", "Oak", "Hill"}, "",
       "unexpected word on the command line: \"Hill\" (a school name with blanks needs quotes"},
      {{"ignored-word", "-b", "2019-12-20", "-e", "2019-12-28"}, "", "\"ignored-word\""},
      {{"-b", "2019-12-20", "-e", "2019-12-28", "-"}, "", "unexpected word on the command line: \"-\""},
      // A unit names the whole period: no dates beside it, one unit, and a known one.
      {{"--last", "week", "-b", "2019-12-20"}, "",
       "--last cannot be given with -b or -e: it names the whole period"},
      {{"-e", "2019-12-28", "--this", "month", "-w"}, "",
       "--this cannot be given with -b or -e: it names the whole period"},
      {{"-b", "2019-12-20", "-e", "2019-12-28", "--last", "day"}, "", "--last cannot be given"},
      {{"--last", "week", "--this", "week"}, "",
       "--last and --this cannot be given together: each names the period"},
      {{"--this=day", "-w", "--last=year"}, "", "--last and --this cannot be given together"},
      {{"--last"}, "", "option '--last' requires an argument"},
      {{"-w", "--this"}, "", "option '--this' requires an argument"},
      {{"--last="}, "", "missing unit for --last (expected day, week, month or year)"},
      {{"--this", "fortnight"}, "",
       "unknown unit \"fortnight\" for --this (expected day, week, month or year)"},
      {{"--last", "Week"}, "", "unknown unit \"Week\" for --last"},
      {{"--last", "-w"}, "", "unknown unit \"-w\" for --last"},
  };
  for (const Case& c : cases) {
    // A label for failures built from the first word and the word count, e.g. {"-b", "2019-12-20"}
    // gives "-b 2"; the empty command line gets "(none)" because it has no args[0].
    std::string name = c.args.empty() ? "(none)" : c.args[0] + " " + std::to_string(c.args.size());
    ToolRun run = Run(c.args);
    // Status 2 marks a refused command line, apart from status 1, which a settings failure gives.
    EXPECT_EQ(run.exitStatus, 2) << name;
    // The full usage always follows any early message on standard output.
    EXPECT_EQ(run.out, c.outBeforeUsage + kUsage) << name;
    EXPECT_NE(run.err.find(c.errContains), std::string::npos) << name << ": " << run.err;
  }
  // Checked once after all the cases, so no refused command line may create the Report folder.
  EXPECT_FALSE(std::filesystem::exists(folder / "Report"));
}

// Among these, a long option may be abbreviated (--las=month), a repeated -b or unit is replaced
// by the later one, blanks around a time and a one-digit month are accepted, and an end day
// without a time covers the whole day, so an earlier time on that day is not after it.
TEST_F(CommandLineTest, ValidPeriodsGoOnToTheSettings) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--begin", "2019-12-20", "--end", "2019-12-28"},
           {"--beginTime=2019-12-20 00:00:00", "--endTime=2019-12-28 23:59:59", "-w"},
           {"-b2019-12-20", "-e2019-12-20"},  // equal times pass
           {"-b", "2019-12-20 10:00:00", "-e", "2019-12-20"},  // the end is the whole day
           {"-b", "2019-12-20", "-b", "2019-12-21", "-e", "2019-12-21", "-s", "Oak Hill"},
           {"-b", " 2020-2-29  23:59:59 ", "-e", "294276-12-31 23:59:59"},
           {"-b", "0999-01-01", "-e", "1000-01-01"},
           {"--last", "week", "-w"},
           {"--las=month", "-s", "Oak Hill", "-d", folder / "reports"},
           {"--last", "year", "--last", "day"},  // a later unit replaces the earlier
           {"--this=day", "--verbose"}}) {
    ToolRun run = Run(args);
    // Each one gets past the command line and stops at the missing settings, with status 1.
    EXPECT_EQ(run.exitStatus, 1) << args[0];
    EXPECT_EQ(run.out, kNoSettings) << args[0];
    // The message on standard error must name the settings file the tool looked for.
    EXPECT_NE(run.err.find("vtlDB.ini"), std::string::npos) << run.err;
  }
}

// The user messages end without a line end, as they always have, where a program reads them; on
// a terminal the line is ended so that the prompt does not run into it.
TEST_F(CommandLineTest, UserMessagesEndTheirLineOnlyOnATerminal) {
  std::vector<std::string> args = {"-b", "2019-12-20", "-e", "2019-12-28"};
  // Under a terminal the screen holds both output streams as shown, so the check is that the
  // settings message is ended before the next message, which begins with the tool's name.
  TerminalRun onTerminal = RunOnTerminal(tool, args, {{"TZ", "UTC"}});
  EXPECT_EQ(onTerminal.exitStatus, 1);
  // The terminal turns each line feed into CR LF.
  EXPECT_EQ(onTerminal.screen.rfind(kNoSettings + "\r\nVtlDataQuery: ", 0), 0u)
      << onTerminal.screen;

  // Through pipes, the same message arrives on standard output exactly as kNoSettings, with no
  // line end.
  ToolRun intoPipes = Run(args);
  EXPECT_EQ(intoPipes.out, kNoSettings);
}

}  // namespace
