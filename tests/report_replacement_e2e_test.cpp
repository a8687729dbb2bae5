// Reports are replaced whole or not at all: runs killed while they write, a full disk, two runs
// into one folder at once, and links planted under report names.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "tests/support/report_bytes.h"
#include "tests/support/tool_with_database.h"

namespace {

using Clock = std::chrono::steady_clock;
using ReportSet = std::map<std::string, std::string>;  // file name -> bytes

constexpr const char* kTemporaryPrefix = ".vtl-tmp-";
const std::vector<std::string> kWeeklyArgs = {"-b", "2020-01-06", "-e", "2020-05-24", "-w"};
const std::vector<std::string> kPeriodArgs = {"-b", "2020-01-06", "-e", "2020-05-24"};
const std::string kPeriodTeachersFile =
    "Number of Teachers using Vantrel (from 2020-01-06 to 2020-05-24).csv";

bool IsTemporary(const std::string& name) { return name.starts_with(kTemporaryPrefix); }

// Rows for the 20 weeks from Monday 2020-01-06: every day `perDay` teachers whose logins begin
// with prefix, spread over 60 schools and 8 features.
std::string FillSql(const std::string& prefix, int perDay) {
  return "INSERT INTO feature_statistic (feature_name, school_name, teacher_login_name, "
         "teacher_machine_name, time) SELECT 'Feature ' || (i % 8), 'School ' || (i % 60), '" +
         prefix + "' || (d * 1000 + i), 'PC' || i, timestamp '2020-01-06 08:00' + d * "
         "interval '1 day' + (i % 600) * interval '1 minute' FROM generate_series(0, 139) AS d, "
         "generate_series(1, " + std::to_string(perDay) + ") AS i";
}

// A run of the tool in the background, standard output dropped, standard error kept in a file.
struct BackgroundRun {
  pid_t pid = -1;
  std::string errFile;
};

BackgroundRun Start(const std::string& tool, const std::vector<std::string>& args,
                    const std::string& errFile) {
  std::fflush(nullptr);
  BackgroundRun run{fork(), errFile};
  if (run.pid == 0) {
    int out = open("/dev/null", O_WRONLY);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    setenv("TZ", "UTC", 1);
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  return run;
}

int Wait(const BackgroundRun& run) {
  int status = 0;
  waitpid(run.pid, &status, 0);
  return status;
}

// Watches a folder for the first file that is created, written or moved into it.
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO);
  }
  ~FolderWatch() {
    if (fd_ >= 0) close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // True once something changed in the folder; false when pid ended first (its status is kept
  // in *status) or after a minute.
  bool WaitForChange(pid_t pid, int* status) {
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 5) > 0) return true;
      if (waitpid(pid, status, WNOHANG) == pid) return false;
    }
    return false;
  }

 private:
  int fd_ = -1;
};

class ReportReplacementTest : public ToolWithDatabase {
 protected:
  ReportSet ReadAll() const {
    ReportSet set;
    for (const std::string& name : ReportFiles()) set[name] = ReadReport(name);
    return set;
  }

  // Puts exactly the given reports into the Report folder.
  void Restore(const ReportSet& set) {
    std::filesystem::remove_all(reportFolder());
    std::filesystem::create_directory(reportFolder());
    for (const auto& [name, bytes] : set) ASSERT_TRUE(WriteFileBytes(reportFolder() + "/" + name, bytes));
  }

  // The weekly reports of the earlier data, then of the new data; the same file names.
  void MakeEarlierAndNewSets(ReportSet& earlier, ReportSet& newer) {
    ExecOrFail(database->admin(), kCreateFeatureStatisticSql);
    ExecOrFail(database->admin(), FillSql("old", 100));
    ToolRun run = Run(kWeeklyArgs);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    earlier = ReadAll();
    ExecOrFail(database->admin(), "DELETE FROM feature_statistic");
    ExecOrFail(database->admin(), FillSql("new", 400));
    run = Run(kWeeklyArgs);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    newer = ReadAll();
    ASSERT_EQ(earlier.size(), 102u);  // 20 weeks of five reports, the summary page, its weeks
    ASSERT_EQ(newer.size(), earlier.size());
    for (const auto& [name, bytes] : earlier) {
      ASSERT_TRUE(newer.contains(name)) << name;
      ASSERT_NE(newer[name], bytes) << name;
    }
  }

  // The six files of kPeriodArgs (the five reports and the summary page) on two teachers a day;
  // then the table gets 200 teachers a day: 140 days of them, a list of 28,000 teachers, about
  // 450 KB, where each of the other files stays under 256 KB.
  void MakeEarlierSetThenAddTeachers(ReportSet& earlier) {
    ExecOrFail(database->admin(), kCreateFeatureStatisticSql);
    ExecOrFail(database->admin(), FillSql("old", 2));
    ToolRun run = Run(kPeriodArgs);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    earlier = ReadAll();
    ASSERT_EQ(earlier.size(), 6u);
    ExecOrFail(database->admin(), FillSql("new", 200));
  }
};

// A run's reports replace the earlier ones together: whenever a run is killed with SIGTERM, the
// folder holds the earlier set or the new set, byte for byte, and no temporary file. SIGKILL
// cannot be held back: while the new files are moved over the earlier ones (a few milliseconds
// at the end), it can leave some of each, every file still whole.
TEST_F(ReportReplacementTest, AKilledRunLeavesTheEarlierSetOrTheNewSet) {
  ReportSet earlier, newer;
  MakeEarlierAndNewSets(earlier, newer);
  if (HasFatalFailure()) return;

  // How long the writing takes: from the first change in the folder to the end of the run.
  Restore(earlier);
  Clock::duration writing {};
  {
    FolderWatch watch(reportFolder());
    BackgroundRun run = Start(tool, kWeeklyArgs, folder / "calibration.err");
    int status = 0;
    ASSERT_TRUE(watch.WaitForChange(run.pid, &status));
    auto begun = Clock::now();
    status = Wait(run);
    writing = Clock::now() - begun;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto writingMicros = std::chrono::duration_cast<std::chrono::microseconds>(writing).count();

  unsigned seed = std::random_device{}();
  SCOPED_TRACE("random seed " + std::to_string(seed) + ", writing takes " +
               std::to_string(writingMicros) + " us");
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay(0, writingMicros);
  int killedWhileWriting = 0;
  bool temporaryLeftByKill = false;
  constexpr int kKills = 24;
  for (int kill = 0; kill < kKills; ++kill) {
    int signalNumber = kill % 2 == 0 ? SIGKILL : SIGTERM;
    Restore(earlier);
    FolderWatch watch(reportFolder());
    BackgroundRun run = Start(tool, kWeeklyArgs, folder / "killed.err");
    int status = 0;
    if (watch.WaitForChange(run.pid, &status)) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
      ::kill(run.pid, signalNumber);
      status = Wait(run);
    }
    bool killed = WIFSIGNALED(status) && WTERMSIG(status) == signalNumber;
    EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "kill " << kill << ": status " << status << "\n" << ReadFileBytes(folder / "killed.err");

    int earlierCount = 0, newCount = 0;
    for (const std::string& name : ReportFiles()) {
      if (IsTemporary(name)) {
        // Only SIGKILL leaves no chance to remove them; the next run does.
        EXPECT_EQ(signalNumber, SIGKILL) << "kill " << kill << " left " << name;
        temporaryLeftByKill = true;
        continue;
      }
      std::string bytes = ReadReport(name);
      ASSERT_TRUE(earlier.contains(name)) << "kill " << kill << ": unknown file " << name;
      if (bytes == earlier[name]) {
        ++earlierCount;
      } else if (bytes == newer[name]) {
        ++newCount;
      } else {
        ADD_FAILURE() << "kill " << kill << " (signal " << signalNumber << ", status " << status
                      << "): " << name << " is neither the earlier nor the new report ("
                      << bytes.size() << " bytes)";
      }
    }
    EXPECT_EQ(earlierCount + newCount, static_cast<int>(earlier.size())) << "kill " << kill;
    if (signalNumber == SIGTERM) {
      EXPECT_TRUE(earlierCount == 0 || newCount == 0)
          << "kill " << kill << " left " << earlierCount << " earlier and " << newCount
          << " new files";
    }
    if (killed && newCount == 0) ++killedWhileWriting;
  }
  std::printf("%d of %d kills landed while reports were written (writing takes %ld us)\n",
              killedWhileWriting, kKills, static_cast<long>(writingMicros));
  // The kills did land while the reports were being written.
  EXPECT_GE(killedWhileWriting, kKills / 4);

  // A complete run removes what killed runs left behind and writes every new report.
  if (!temporaryLeftByKill) {
    ASSERT_TRUE(WriteFileBytes(reportFolder() + "/" + kTemporaryPrefix + "99999-1", "cut"));
  }
  ToolRun run = Run(kWeeklyArgs);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(ReadAll() == newer);
}

// Keeps a small file system mounted on a folder while it lives.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& folder, const char* size) : folder_(folder) {
    std::string options = std::string("size=") + size;
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    error_ = errno;
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  int error() const { return error_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  int error_ = 0;
};

TEST_F(ReportReplacementTest, AFullDiskKeepsTheEarlierReport) {
  std::filesystem::create_directory(reportFolder());
  SmallFileSystem disk(reportFolder(), "256k");
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a small tmpfs on the Report folder (" << std::strerror(disk.error())
                 << "): mounting needs root";
  }
  ReportSet earlier;
  MakeEarlierSetThenAddTeachers(earlier);
  if (HasFatalFailure()) return;
  // The list of teachers is more than the disk holds.
  TempDir roomy;
  std::string roomyTool = InstallToolInto(roomy.path());
  ASSERT_TRUE(WriteIniFile(roomy.path(), server.host, server.port, server.user, server.password,
                           database->name()));
  ToolRun roomyRun = RunProgram(roomyTool, kPeriodArgs, {{"TZ", "UTC"}});
  ASSERT_EQ(roomyRun.exitStatus, 0) << roomyRun.err;

  ToolRun run = Run(kPeriodArgs);
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_NE(run.err.find("VtlDataQuery: cannot write report " + reportFolder() + "/" +
                         kPeriodTeachersFile + ": No space left on device\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("VtlDataQuery: no report in " + reportFolder() +
                         " was replaced or added\n"),
            std::string::npos)
      << run.err;
  // The other reports fitted, and still every earlier one stays.
  EXPECT_TRUE(ReadAll() == earlier);
  for (const auto& [name, bytes] : earlier) {
    EXPECT_NE(bytes, ReadFileBytes(roomy / ("Report/" + name))) << name;
  }
}

// Files of the run may not grow past limit bytes while it lives: a larger file fails with EFBIG,
// as on a disk without room for it, and the smaller ones are written.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lower = saved_;
    lower.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lower);
    // Ignored, the signal stays ignored in the tool, whose write then fails instead of ending it.
    savedSignal_ = signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, savedSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_ {};
  sighandler_t savedSignal_ = SIG_DFL;
};

// The list of teachers is too large to be written while the other four reports and the summary
// page fit: the run fails, and all six earlier files stay, byte for byte, with no file beside.
TEST_F(ReportReplacementTest, OneReportThatCannotBeWrittenKeepsEveryEarlierReport) {
  ReportSet earlier;
  MakeEarlierSetThenAddTeachers(earlier);
  if (HasFatalFailure()) return;
  ToolRun run;
  {
    FileSizeLimit limit(256 * 1024);
    run = Run(kPeriodArgs);
  }
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.err, "VtlDataQuery: cannot write report " + reportFolder() + "/" +
                         kPeriodTeachersFile + ": File too large\nVtlDataQuery: no report in " +
                         reportFolder() + " was replaced or added\n");
  EXPECT_TRUE(ReadAll() == earlier);

  // Without the limit the same run writes six new files, so all but one did fit.
  run = Run(kPeriodArgs);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ReportSet newer = ReadAll();
  ASSERT_EQ(newer.size(), earlier.size());
  for (const auto& [name, bytes] : newer) {
    EXPECT_NE(bytes, earlier[name]) << name;
    if (name != kPeriodTeachersFile) {
      EXPECT_LT(bytes.size(), 256u * 1024) << name;
    }
  }
  EXPECT_GT(newer[kPeriodTeachersFile].size(), 256u * 1024);
}

// A weekly run whose reports stop fitting (a full disk) stops at the first report that fails:
// one line for it, one that nothing was replaced, and every earlier report as it was; not a
// line for each report of the weeks after it.
TEST_F(ReportReplacementTest, AWeeklyRunIntoAFullDiskSaysItOnceAndStops) {
  ReportSet earlier, newer;
  MakeEarlierAndNewSets(earlier, newer);
  if (HasFatalFailure()) return;
  Restore(earlier);
  ToolRun run;
  {
    // Each week's list of 2,800 teachers is larger; its other reports are smaller.
    FileSizeLimit limit(16 * 1024);
    run = Run(kWeeklyArgs);
  }
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  const std::string failed = "VtlDataQuery: cannot write report " + reportFolder() +
                             "/Number of Teachers using Vantrel(Week";
  const std::string none =
      "VtlDataQuery: no report in " + reportFolder() + " was replaced or added\n";
  EXPECT_EQ(run.err.rfind(failed, 0), 0u) << run.err;
  std::size_t lineEnd = run.err.find('\n');
  ASSERT_NE(lineEnd, std::string::npos) << run.err;
  EXPECT_TRUE(run.err.substr(0, lineEnd).ends_with(".csv: File too large")) << run.err;
  EXPECT_EQ(run.err.substr(lineEnd + 1), none) << run.err;
  EXPECT_TRUE(ReadAll() == earlier);
}

// A folder that its user may write into and enter but not read (mode 0333, a drop box) takes
// the reports: the run takes its turn through a lock file, syncs what it can, and exits 0.
// Permissions do not hold root back, so as root the tool runs as nobody.
TEST_F(ReportReplacementTest, ADropBoxFolderTakesTheReportsInItsTurn) {
  std::vector<std::string> asUser;
  if (geteuid() == 0) {
    std::string runuser = RunuserPath();
    if (runuser.empty()) GTEST_SKIP() << "root without runuser";
    asUser = {runuser, "-u", "nobody", "--"};
    chmod(folder.path().c_str(), 0755);
    chmod((folder / "vtlDB.ini").c_str(), 0644);
  }
  ExecOrFail(database->admin(), kCreateFeatureStatisticSql);
  ExecOrFail(database->admin(), FillSql("new", 10));
  const std::string box = folder / "box";
  std::filesystem::create_directory(box);
  ASSERT_EQ(chmod(box.c_str(), 0333), 0);
  std::vector<std::string> args = asUser;
  args.push_back(tool);
  args.insert(args.end(), kPeriodArgs.begin(), kPeriodArgs.end());
  args.insert(args.end(), {"-d", box});
  const std::string program = args.front();
  args.erase(args.begin());

  // Another run holds the folder's turn: this one waits for it.
  int held = open((box + "/" + ".vtl-lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  BackgroundRun waiting = Start(program, args, folder / "waiting.err");
  const std::string waitingLine = "VtlDataQuery: waiting for another run writing into " + box + "\n";
  bool waits = false;
  for (auto deadline = Clock::now() + std::chrono::seconds(60);
       !waits && Clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
    waits = ReadFileBytes(folder / "waiting.err") == waitingLine;
  }
  EXPECT_TRUE(waits) << ReadFileBytes(folder / "waiting.err");
  close(held);
  int status = Wait(waiting);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFileBytes(folder / "waiting.err"), waitingLine);

  ToolRun again = RunProgram(program, args, {{"TZ", "UTC"}});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(again.err, "");
  ASSERT_EQ(chmod(box.c_str(), 0755), 0);
  std::vector<std::string> files = FileNamesIn(box);
  EXPECT_EQ(files.size(), 7u);  // the six files and the lock
  EXPECT_TRUE(std::filesystem::exists(box + "/" + kPeriodTeachersFile));
}

// The first run is held still while it writes; the second waits for it, says so, and then
// replaces every report with its own.
TEST_F(ReportReplacementTest, TwoRunsIntoOneFolderTakeTurns) {
  ReportSet earlier, newer;
  MakeEarlierAndNewSets(earlier, newer);
  if (HasFatalFailure()) return;
  Restore(earlier);

  FolderWatch watch(reportFolder());
  BackgroundRun first = Start(tool, kWeeklyArgs, folder / "first.err");
  int status = 0;
  ASSERT_TRUE(watch.WaitForChange(first.pid, &status)) << status;
  kill(first.pid, SIGSTOP);
  BackgroundRun second = Start(tool, kWeeklyArgs, folder / "second.err");
  const std::string waiting =
      "VtlDataQuery: waiting for another run writing into " + reportFolder() + "\n";
  bool secondWaits = false;
  int secondStatus = 0;
  bool secondEnded = false;
  for (auto deadline = Clock::now() + std::chrono::seconds(60); Clock::now() < deadline;) {
    if (ReadFileBytes(folder / "second.err").find(waiting) != std::string::npos) {
      secondWaits = true;
      break;
    }
    if (waitpid(second.pid, &secondStatus, WNOHANG) == second.pid) {
      secondEnded = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A waiting run stays waiting while the first is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (!secondEnded) secondEnded = waitpid(second.pid, &secondStatus, WNOHANG) == second.pid;
  EXPECT_TRUE(secondWaits);
  EXPECT_FALSE(secondEnded && secondWaits);
  kill(first.pid, SIGCONT);
  int firstStatus = Wait(first);
  if (!secondEnded) secondStatus = Wait(second);

  EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << firstStatus;
  EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << secondStatus;
  EXPECT_EQ(ReadFileBytes(folder / "first.err"), "");
  EXPECT_EQ(ReadFileBytes(folder / "second.err"), waiting);
  EXPECT_TRUE(ReadAll() == newer);
}

TEST_F(ReportReplacementTest, APlantedLinkIsReplacedAndItsTargetIsUntouched) {
  Insert({{"ann", "PC1", "North", "Chat", "2020-03-03 10:00:00"}});
  std::filesystem::create_directory(reportFolder());
  const std::string teachers = "Number of Teachers using Vantrel (from 2020-03-02 to 2020-03-06).csv";
  const std::string schools = "Top 50 Schools using Vantrel(from 2020-03-02 to 2020-03-06).csv";
  std::string precious = folder / "precious.txt";
  std::string missing = folder / "created through a link.txt";
  ASSERT_TRUE(WriteFileBytes(precious, "not a report\n"));
  std::filesystem::create_symlink(precious, reportFolder() + "/" + teachers);
  std::filesystem::create_symlink(missing, reportFolder() + "/" + schools);

  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(precious), "not a report\n");
  EXPECT_FALSE(std::filesystem::exists(missing));
  for (const std::string& name : {teachers, schools}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(
        std::filesystem::symlink_status(reportFolder() + "/" + name)))
        << name;
  }
  EXPECT_EQ(ReadReport(teachers), Lines({"Teacher", "ann/PC1/North", "", "", "", "Total Number: 1"}));
  EXPECT_EQ(ReadReport(schools), Lines({"school,features used", "North,1"}));
}

}  // namespace
