#include "app/driver.h"

#include <getopt.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <system_error>

#include "app/exit_status.h"
#include "app/period_counting.h"
#include "common/calendar_day.h"
#include "common/diagnostic_log.h"
#include "common/failure_reason.h"
#include "common/moment.h"
#include "common/standard_output.h"
#include "common/progress_line.h"
#include "common/unit_period.h"
#include "common/visible_text.h"
#include "common/week_boundaries.h"
#include "counting/usage_tallies.h"
#include "counting/weekly_usage_counter.h"
#include "db/db_connector.h"
#include "db/db_settings.h"
#include "platform/file_replacement.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/registry_key.h"
#include "reports/csv_report_file.h"
#include "reports/pending_reports.h"
#include "reports/report_names.h"
#include "reports/report_text.h"
#include "reports/report_writers.h"
#include "reports/run_workbook.h"
#include "reports/summary_page.h"
#include "reports/weekly_report_writer.h"

namespace {

constexpr const char* kOptionString = "b:e:s:d:wh";

// What getopt_long returns for the options without a short letter that do not reuse one: values
// above every character, so that none can clash with a letter.
enum LongOnlyOption : int {
  kLastOption = 0x100,
  kThisOption,
};

const option kLongOptions[] = {
    {"beginTime", required_argument, nullptr, 'b'},
    {"endTime", required_argument, nullptr, 'e'},
    {"school", required_argument, nullptr, 's'},
    {"saveDir", required_argument, nullptr, 'd'},
    {"weekly", no_argument, nullptr, 'w'},
    {"help", no_argument, nullptr, 'h'},
    // Long form only: the usage text stays as it is.
    {"version", no_argument, nullptr, 'V'},
    {"verbose", no_argument, nullptr, 'v'},
    {"last", required_argument, nullptr, kLastOption},
    {"this", required_argument, nullptr, kThisOption},
    {"workbook", no_argument, nullptr, 'X'},
    {nullptr, 0, nullptr, 0},
};

constexpr const char* kUsageLines[] = {
    "Options:",
    " -b, --begin\t\t\t\tThe start date and time for the query",
    " -e, --end\t\t\t\t\tThe stop date and time for the query",
    " -s, --school\t\t\t\tThe school to query",
    " -w, --weekly\t\t\t\tGather results by week",
    " -d, --saveDir\t\t\t\tThe folder to save the reports in",
    " -h, --help\t\t\t\tHelp",
    " --version\t\t\t\tThe version",
    " --verbose\t\t\t\tNotes on the run's steps on standard error",
    "Examples:",
    " Query data from begin time to end time:",
    "  VtlDataQuery -b \"2019-12-20 00:00:00\" -e \"2019-12-28 23:59:59\"",
    "  VtlDataQuery -b \"2019-12-20\" -e \"2019-12-28\"",
    " Query data from begin time to end time by school:",
    "  VtlDataQuery -b \"2019-12-15 00:00:00\" -e \"2019-12-19 23:59:59\" -s \"school name\"",
    "  VtlDataQuery -b \"2019-12-15\" -e \"2019-12-19\" -s \"school name\"",
    " Query data from begin time to end time by school, gathering results by week:",
    "  VtlDataQuery -b \"2019-12-15 00:00:00\" -e \"2019-12-19 23:59:59\" -s \"school name\" -w ",
    "  VtlDataQuery -b \"2019-12-15\" -e \"2019-12-19\" -s \"school name\" -w ",
    " --last UNIT\t\t\t\tThe whole day, week, month or year before this one",
    " --this UNIT\t\t\t\tThis day, week, month or year, up to the end of today",
    " --workbook\t\t\t\tAlso a workbook for Excel of the reports",
};

bool usagePrinted = false;

// A period that --last or --this names by a calendar unit.
struct UnitPeriodChoice {
  bool previous = true;  // --last; --this otherwise
  CalendarUnit unit = CalendarUnit::kDay;
  DayRange days;  // worked out from today's date once the options are read
};

// The folder in the user's Documents folder that an installed copy writes into without -d,
// where the system tells one (Windows).
constexpr const char* kDocumentsReportFolder = "Vantrel Reports";

struct RunOptions {
  std::string beginText;  // as the command line gives them, or from --last or --this
  std::string endText;
  bool beginOrEndGiven = false;  // -b or -e
  std::optional<UnitPeriodChoice> unitPeriod;  // the last of --last and --this given
  bool lastAndThisGiven = false;  // both: a usage error once every option is read
  Moment begin;  // read from them once
  Moment end;
  std::string school;
  std::string saveDir;  // empty: the Report folder beside the executable
  bool weekly = false;
  bool workbook = false;  // a workbook for Excel beside the CSV files
  bool longPeriod = false;  // more years than a period is meant to span
};

// Ends a run whose command line was wrong: the usage, and the reason on standard error.
int UsageFailure(const std::string& reason) {
  PrintUsage();
  if (!reason.empty()) PrintFailureReason(reason);
  return kExitUsage;
}

// -h and --version have done their job only when standard output took all of their text.
int EndOfPrinting(const char* what, const std::function<void()>& print) {
  std::string reason = PrintToStandardOutput(print);
  if (reason.empty()) return kExitSuccess;
  PrintFailureReason(std::string("cannot write ") + what + " to standard output: " + reason);
  return kExitFailure;
}

// Parses the options; returns -1 to go on, or the exit status the run ends with.
int ParseOptions(int argc, char** argv, RunOptions& options) {
  VTL_LOG("begin to analyze parameters\n");
  optind = 0;  // a full restart of the parser, also when a process runs more than once
  int letter;
  while ((letter = getopt_long(argc, argv, kOptionString, kLongOptions, nullptr)) != -1) {
    switch (letter) {
      case 'b':
        options.beginText = optarg;
        options.beginOrEndGiven = true;
        break;
      case 'e':
        options.endText = optarg;
        options.beginOrEndGiven = true;
        break;
      case kLastOption:
      case kThisOption: {
        bool previous = letter == kLastOption;
        std::string name = previous ? "--last" : "--this";
        std::optional<CalendarUnit> unit = CalendarUnitNamed(optarg);
        if (!unit) {
          return UsageFailure((optarg[0] == '\0' ? "missing unit for " + name
                                                  : "unknown unit \"" + VisibleText(optarg) +
                                                        "\" for " + name) +
                              " (expected " + kCalendarUnitNames + ")");
        }
        if (options.unitPeriod && options.unitPeriod->previous != previous) {
          options.lastAndThisGiven = true;
        }
        options.unitPeriod = UnitPeriodChoice{previous, *unit, {}};
        break;
      }
      case 's': options.school = optarg; break;
      case 'w': options.weekly = true; break;
      case 'X': options.workbook = true; break;
      case 'v': SendLogToStandardError(); break;
      case 'h': return EndOfPrinting("the usage", PrintUsage);
      case 'V':
        return EndOfPrinting("the version",
                             [] { std::cout << "VtlDataQuery " << VTL_VERSION << std::endl; });
      case 'd':
        if (optarg[0] == '\0') return UsageFailure("the report folder (-d, --saveDir) is empty");
        options.saveDir = optarg;
        break;
      default:  // getopt_long has already said what was wrong
        return UsageFailure("");
    }
  }
  // getopt_long moves the words that are not options to the end; each would be ignored.
  if (optind < argc) {
    return UsageFailure(std::string("unexpected word on the command line: \"") + argv[optind] +
                        "\" (a school name with blanks needs quotes: -s \"Oak Hill\")");
  }
  if (options.lastAndThisGiven) {
    return UsageFailure("--last and --this cannot be given together: each names the period");
  }
  if (options.unitPeriod && options.beginOrEndGiven) {
    return UsageFailure(std::string(options.unitPeriod->previous ? "--last" : "--this") +
                        " cannot be given with -b or -e: it names the whole period");
  }
  return -1;
}

// "--last week, 2019-12-30 to 2020-01-05": the period a unit named, as messages give it.
std::string UnitPeriodText(const UnitPeriodChoice& choice) {
  return std::string(choice.previous ? "--last " : "--this ") + CalendarUnitName(choice.unit) +
         ", " + DayRangeText(choice.days);
}

// Turns --last or --this into the period's dates, as -b and -e would give them (dates alone:
// the end is its whole day), from today's date in the machine's time zone. The clock is read
// here once, so that a run that passes midnight keeps the period it began with.
void ChooseUnitPeriod(RunOptions& options) {
  if (!options.unitPeriod) return;
  UnitPeriodChoice& choice = *options.unitPeriod;
  platform::LocalTime now = platform::GetLocalTimeNow();
  CalendarDay today =
      DayOfDate(now.year, static_cast<unsigned>(now.month), static_cast<unsigned>(now.day));
  choice.days = choice.previous ? PreviousUnit(choice.unit, today)
                                : CurrentUnitSoFar(choice.unit, today);
  options.beginText = CalendarDayText(choice.days.first);
  options.endText = CalendarDayText(choice.days.last);
  VTL_LOG("the period chosen: %s\n", UnitPeriodText(choice).c_str());
}

constexpr const char* kMomentForms =
    " (expected YYYY-MM-DD or YYYY-MM-DD hh:mm:ss, a real date of the years 0001 to 294276)";

// Reads the begin and end moments; returns -1 to go on, or the exit status. From here on the
// period is these moments, and the server is handed their texts.
int CheckPeriod(RunOptions& options) {
  if (options.beginText.empty()) {
    VTL_LOG("Missing begin time\n");
    return UsageFailure("missing begin time (-b)");
  }
  if (!ReadPeriodMoment(options.beginText, MomentRole::kBegin, options.begin)) {
    VTL_LOG("Invalid begin time. Enter a date and time in the format YY-MM-DD hh:mm:ss.\n");
    return UsageFailure("invalid begin time: " + options.beginText + kMomentForms);
  }
  if (options.endText.empty()) {
    VTL_LOG("Missing end time\n");
    return UsageFailure("missing end time (-e)");
  }
  // A date alone as the end is its whole day: up to its last moment.
  if (!ReadPeriodMoment(options.endText, MomentRole::kEnd, options.end)) {
    VTL_LOG("Invalid end time. Enter a date and time in the format YY-MM-DD hh:mm:ss.\n");
    return UsageFailure("invalid end time: " + options.endText + kMomentForms);
  }
  if (options.begin > options.end) {
    VTL_LOG("The begin time must be before the end time\n");
    std::string end = ReadableMomentText(options.end);
    return UsageFailure("the begin time " + MomentText(options.begin) + " is after " +
                        (end == MomentText(options.end) ? "the end time " : "") + end);
  }
  return -1;
}

// A period of more years than this is most likely a year mistyped ("20200" for "2020"); it is
// said on standard error, and in the weekly mode it gets no summary, whose rows and columns for
// every week would take memory and disk after the number of weeks.
constexpr std::int64_t kYearsOfALongPeriod = 100;

// True when the period spans more than kYearsOfALongPeriod years, after saying so.
bool WarnOfALongPeriod(const RunOptions& options) {
  std::int64_t years = YearsSpanned(options.begin.day, options.end.day);
  if (years <= kYearsOfALongPeriod) return false;
  std::string line = "warning: the period from " + MomentDateText(options.begin) + " to " +
                     MomentDateText(options.end) + " spans " + std::to_string(years) +
                     " years: is a year mistyped?";
  if (options.weekly) {
    line += " The summary of the weeks is not written for more than " +
            std::to_string(kYearsOfALongPeriod) + " years";
  }
  PrintFailureReason(line);
  return true;
}

// "out/" and "out" name one folder; the report paths add their own separator.
std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == platform::kPathSeparator) folder.pop_back();
  return folder;
}

// "<reason>: <detail>", the detail being the reason handed back by what failed.
std::string WithDetail(const std::string& reason, const std::string& detail) {
  return detail.empty() ? reason : reason + ": " + detail;
}

// A file's settings outrank libpq's environment; whoever set PGHOST for this run, to reach a
// standby say, must not take the file's server for the one they named. Information only: the
// run goes on.
void SayWhichVariablesAreUnused(const std::string& source) {
  std::vector<std::string> unused = LibpqVariablesLeftUnused();
  if (unused.empty()) return;
  // On Windows the registry is the system's, so the key is what names it.
  bool systemRegistry =
      LastSettingsSource() == SettingsSource::kRegistry && platform::HasSystemRegistry();
  std::string where = systemRegistry ? "the registry key " + platform::SettingsKeyName() : source;
  std::string names;
  for (std::size_t i = 0; i < unused.size(); ++i) {
    names += (i == 0 ? "" : i + 1 == unused.size() ? " and " : ", ") + unused[i];
  }
  PrintFailureReason("the database settings come from " + where + "; " + names +
                     (unused.size() == 1 ? " is" : " are") + " not used");
  // libpq would connect to PGHOSTADDR whatever host it is given, away from the file's server.
  for (const std::string& name : unused) {
    if (name == "PGHOSTADDR") platform::UnsetEnvironmentVariable(name.c_str());
  }
}

bool ReadSettings(const std::string& executableFolder) {
  VTL_LOG("begin to read config file\n");
  std::string iniPath = executableFolder + platform::kPathSeparator + "vtlDB.ini";
  std::string source = platform::RegistryName();
  std::string failure;  // why each source tried gave no settings
  bool read = ReadConfiguation(failure);
  for (const std::string& warning : TakeSettingsWarnings()) {
    PrintFailureReason("warning: " + warning);
  }
  if (!read) {
    // Said before the fallback: a run on the ini file's database must not pass for one on the
    // registry's.
    if (std::string error = RegistryFileReadError(); !error.empty()) {
      PrintFailureReason("warning: cannot read " + platform::RegistryName() + ": " + error +
                         "; trying " + iniPath);
    }
    read = ReadIniConfiguration(executableFolder, failure);
    source = iniPath;
  }
  if (!read) {
    read = ReadLibpqEnvironment(failure);
    source = "libpq's environment";
  }
  if (read) {
    SayWhichVariablesAreUnused(source);
    // Settings that can never connect end the run here, not after a minute of attempts.
    std::string unusable = UnusableSettingsReason();
    if (unusable.empty()) return true;
    PrintUserMessage("Failed to read database configuration");
    PrintFailureReason("the database settings in " + source + " cannot be used: " + unusable);
    return false;
  }
  PrintUserMessage("Failed to read database configuration");
  PrintFailureReason(WithDetail("no database settings: neither " + platform::RegistryName() +
                                " (key " + platform::SettingsKeyName() + ") nor " + iniPath +
                                " nor libpq's environment (" + LibpqEnvironmentNames() +
                                ") can be used",
                                failure));
  return false;
}

bool MakeOutputFolder(const std::string& outputFolder) {
  std::string reason;
  if (!platform::IsExistingDirectory(outputFolder)) {
    platform::CreateDirectoryWithParents(outputFolder, &reason);
  }
  if (!platform::IsExistingDirectory(outputFolder)) {
    VTL_LOG("Create data folder failed. folder: %s\n", outputFolder.c_str());
    PrintFailureReason("cannot create the report folder " + outputFolder + ": " + reason);
    return false;
  }
  VTL_LOG("begin to generate report.......\n");
  return true;
}

// Writes the five reports of the whole period; false when one could not be written.
bool WritePeriodReports(const RunOptions& options, const UsageTallies& tallies,
                        const std::string& outputFolder) {
  std::string dates = MomentDateText(options.begin) + " to " + MomentDateText(options.end);
  std::string suffix = SchoolSuffix(options.school);
  bool allWritten = true;
  for (const ReportKind& report : kReports) {
    std::string path = outputFolder + platform::kPathSeparator + report.periodTitle + dates +
                       suffix + kReportFileEnding;
    // A writer says false without a word when there was nothing to write.
    if (!report.write(path, tallies) && !tallies.empty()) allWritten = false;
  }
  return allWritten;
}

// The rows of a weekly run as they arrive, on the progress line: how many, and how fast.
class RowProgress {
 public:
  void Count() {
    // The clock is read once every 1024 rows.
    if ((++rows_ & 1023u) != 1u) return;
    Show(false);
  }
  // Rows that arrived together, as a teacher's uses do.
  void Count(std::uint64_t rows) {
    rows_ += rows;
    Show(false);
  }
  // Shows the rows received so far; always, or at most as often as the line is redrawn.
  void Show(bool always) {
    double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    std::string text = "rows received: " + std::to_string(rows_);
    if (seconds >= 0.2) {
      text += " (" + std::to_string(static_cast<std::uint64_t>(rows_ / seconds)) + " rows/s)";
    }
    always ? ShowProgressNow(text) : ShowProgress(text);
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_ = Clock::now();
  std::uint64_t rows_ = 0;
};

// One line on standard error for a run without uses, so that a misspelt school or a wrong
// period does not pass for a quiet success; older reports stay as they are.
void SayNothingWasFound(const RunOptions& options) {
  std::string line = "no uses between " + MomentText(options.begin) + " and " +
                     ReadableMomentText(options.end);
  if (!options.school.empty()) line += " at the school \"" + VisibleText(options.school) + "\"";
  line += "; no report was written";
  std::vector<std::string> alike;
  if (!options.school.empty() &&
      DbConnector->FindSchoolsNamedAlike(MomentText(options.begin), MomentText(options.end),
                                         options.school, alike) &&
      !alike.empty()) {
    line += " (schools of a name that differs only in case or blanks at either end:";
    for (std::size_t i = 0; i < alike.size(); ++i) {
      line += (i == 0 ? " \"" : ", \"") + VisibleText(alike[i]) + "\"";
    }
    line += ")";
  }
  PrintFailureReason(line);
}

// Makes the report folder ready for the first report of a run: the folder, the clean-up of
// unfinished reports on an interrupt, the run's turn among runs writing into it, and the set
// that the run's reports wait in until they replace the earlier ones together.
class ReportFolderReady {
 public:
  ReportFolderReady(std::string folder, std::string school)
      : folder_(std::move(folder)), school_(std::move(school)) {}
  bool Make() {
    if (!MakeOutputFolder(folder_)) {
      unusable_ = true;
      return false;
    }
    platform::InstallInterruptCleanup();
    turn_.emplace(folder_);
    reports_.emplace(folder_, school_);
    return true;
  }
  // The folder could not be made: the reason was told, and no report can be written.
  bool Unusable() const { return unusable_; }
  // Puts the run's reports in place when every one was written; otherwise none of them.
  bool PutInPlace(bool allWritten) {
    if (!reports_) return allWritten;
    if (!allWritten) reports_->MarkFailed();
    return reports_->Commit();
  }

 private:
  std::string folder_;
  std::string school_;
  bool unusable_ = false;
  std::optional<ReportFolderTurn> turn_;
  std::optional<PendingReports> reports_;  // gone before the turn, with its temporary files
};

// The exit status of a run that ends with its query: the query failed, or found no use.
std::optional<int> EndOfQuery(bool queried, const QueryVolume& volume,
                              const RunOptions& options) {
  if (!queried) {
    PrintFailureReason(WithDetail("the query of the period failed", DbConnector->LastFailure()));
    return kExitFailure;
  }
  VTL_LOG("query data successfully!\n");
  if (volume.rowsCounted == 0) {
    SayNothingWasFound(options);
    return kExitSuccess;
  }
  return std::nullopt;
}

// Ends a run that wrote its reports: a terminal is told what was written, and for which period
// when --last or --this chose it.
int EndOfWrittenRun(bool written, std::size_t reports, const std::string& outputFolder,
                    std::uint64_t uses, std::size_t teachers, const RunOptions& options) {
  if (!written) return kExitFailure;
  if (ProgressLineWanted()) {
    // Failures have said their own; a success gets one line of what it did.
    std::string line = std::to_string(reports) + " reports written into " + outputFolder +
                       ", for " + std::to_string(uses) + " uses and " +
                       std::to_string(teachers) + " teachers";
    if (options.unitPeriod) line += " in " + UnitPeriodText(*options.unitPeriod);
    PrintFailureReason(line);
  }
  return kExitSuccess;
}

// Period mode: the server counts (totals, and the uses per feature of the top teachers only),
// or the rows are counted here as they stream, as the table's statistics suggest.
int RunPeriod(const RunOptions& options, const std::string& outputFolder) {
  ShowProgressNow("the server is counting the uses of the period ...");
  PeriodUsageCounter counter;
  PeriodTotalsVisitor visit = PeriodTotalsVisitorOf(counter);
  QueryVolume volume;
  bool queried = DbConnector->QueryPeriodTotals(MomentText(options.begin), MomentText(options.end),
                                                options.school, visit, volume);
  ClearProgress();
  if (std::optional<int> status = EndOfQuery(queried, volume, options)) return *status;

  ReportFolderReady folder(outputFolder, options.school);
  if (!folder.Make()) return kExitFailure;
  UsageTallies tallies = counter.Finish();
  bool written = WritePeriodReports(options, tallies, outputFolder);
  SummaryRun run {options.begin, options.end, options.school, outputFolder};
  if (!WritePeriodSummary(run, tallies)) written = false;
  if (options.workbook && !WritePeriodWorkbook(run, tallies)) written = false;
  return EndOfWrittenRun(folder.PutInPlace(written), kReports.size(), outputFolder,
                         volume.rowsCounted, tallies.teachers().size(), options);
}

// "week 43 of 2019 is cut by the period: only 2019-11-01 to 2019-11-03 counted": the reports of
// a week whose name does not show that they hold only part of it. The days counted, or the
// period's own moment where it begins or ends within a day.
std::string CutWeekNotice(const PeriodWeeks& weeks, std::size_t slice,
                          const RunOptions& options) {
  const PeriodWeek week = weeks[slice];
  std::string from = CalendarDayText(week.firstDay), to = CalendarDayText(week.lastDay);
  if (slice == 0 && !IsMidnight(options.begin)) from = MomentText(options.begin);
  if (slice + 1 == weeks.size() && !IsInLastSecondOfDay(options.end)) {
    to = MomentText(options.end);
  }
  return "week " + std::to_string(week.week) + " of " + YearText(week.year) +
         " is cut by the period: only " + (from == to ? from : from + " to " + to) + " counted";
}

// Weekly mode: the rows are counted here week by week as they stream, and each week's reports
// are written once its rows are all in, while the next weeks arrive; they replace the earlier
// reports, with the summary, only when the whole period was read and written.
int RunWeekly(const RunOptions& options, const std::string& outputFolder) {
  const PeriodWeeks weeks(options.begin, options.end);
  const SummaryRun run {options.begin, options.end, options.school, outputFolder};
  ReportFolderReady folder(outputFolder, options.school);
  // Made with the folder, and kept until the writer has written its last week.
  std::optional<WeeklyWorkbook> workbook;
  WeeklyReportWriter writer(options.school, outputFolder, [&] {
    if (!folder.Make()) return false;
    if (options.workbook) writer.AddWeeksTo(&workbook.emplace(run, !options.longPeriod));
    return true;
  });
  WeeklyCounting counting(weeks, writer);
  // Only a terminal is told of the rows and weeks as they go.
  std::optional<RowProgress> progress;
  if (ProgressLineWanted()) progress.emplace();
  std::size_t weeksWritten = 0;
  std::vector<std::string> cutWeeks;  // what the period left out of the weeks written
  QueryVolume volume;
  bool queried = DbConnector->StreamPeriodRowsInSlices(
      MomentText(options.begin), MomentText(options.end), options.school, weeks,
      [&](const PeriodRow& row) {
        counting.CountRow(row);
        if (progress) progress->Count();
      },
      [&](const TeacherTexts& teacher, std::span<const std::string_view> features,
          std::span<const std::size_t> weekOfUse) {
        counting.CountTeacherUses(teacher, features, weekOfUse);
        if (progress) progress->Count(features.size());
      },
      [&](std::size_t slice, bool rowsAllIn) {
        const auto [combinations, withUses] = counting.TakeSlice(slice, rowsAllIn);
        if (withUses) ++weeksWritten;
        if (withUses && weeks[slice].cut) {
          cutWeeks.push_back(CutWeekNotice(weeks, slice, options));
        }
        if (progress) {
          // Weeks without uses, which may be millions, redraw the line at most ten times a
          // second; the first and the last week are always shown.
          std::string done = "weeks of the period done: " + std::to_string(slice + 1) + " of " +
                             std::to_string(weeks.size());
          if (withUses || slice == 0 || slice + 1 == weeks.size()) {
            progress->Show(true);
            ShowProgressNow(done);
          } else {
            ShowProgress(done);
          }
        }
        return combinations;
      },
      volume);
  bool written = writer.Finish();
  ClearProgress();
  if (std::optional<int> status = EndOfQuery(queried, volume, options)) return *status;
  // The folder's failure said it all: the summary has nowhere to go either.
  if (folder.Unusable()) return kExitFailure;
  for (const std::string& notice : cutWeeks) PrintFailureReason(notice);

  std::size_t teachers = counting.counter().DistinctTeacherKeys();
  std::vector<WeekSummary> summaries;
  if (!options.longPeriod) {
    summaries = SummarizeWeeks(
        weeks, [&writer](int year, int week) { return writer.FiguresOf(year, week); });
    if (!WriteWeeklySummary(run, summaries, teachers)) written = false;
  }
  if (workbook && !workbook->Finish(summaries)) written = false;
  return EndOfWrittenRun(folder.PutInPlace(written), kReports.size() * weeksWritten, outputFolder,
                         volume.rowsCounted, teachers, options);
}

// The working directory as an absolute path, or "." when it cannot be told.
std::string WorkingFolder() {
  std::string folder = platform::GetWorkingFolder();
  return folder.empty() ? std::string(".") : folder;
}

// The report folder of the run, as the system names it (-d, or the default), in folder; returns
// -1 to go on, or the exit status when it is one that the run must not write into.
int ChooseReportFolder(const RunOptions& options, const std::string& executableFolder,
                       std::string& folder) {
  std::string asked = options.saveDir.empty()
                          ? DefaultReportFolder(executableFolder, WorkingFolder(),
                                                platform::GetProgramFilesFolder(),
                                                platform::GetDocumentsFolder())
                          : WithoutTrailingSeparators(options.saveDir);
  std::string reason;
  folder = platform::ResolveFolderPath(asked, reason);
  if (folder.empty()) {
    return UsageFailure("the report folder " + asked + " cannot be used: " + reason);
  }
  std::string windowsFolder = platform::GetWindowsFolder();
  if (IsInsideFolder(folder, windowsFolder)) {
    return UsageFailure("the report folder " + folder + " is inside the Windows folder " +
                        windowsFolder + ", where no report belongs; give another with -d");
  }
  return -1;
}

int Run(int argc, char** argv) {
  std::string executableFolder = ExecutableFolderOf(platform::GetExecutablePath());

  RunOptions options;
  if (int status = ParseOptions(argc, argv, options); status >= 0) return status;
  ChooseUnitPeriod(options);
  if (int status = CheckPeriod(options); status >= 0) return status;
  options.longPeriod = WarnOfALongPeriod(options);
  std::string outputFolder;
  if (int status = ChooseReportFolder(options, executableFolder, outputFolder); status >= 0) {
    return status;
  }

  if (!ReadSettings(executableFolder)) return kExitFailure;

  if (std::string failure; !ConnectToDatabase(failure)) {
    PrintUserMessage("Failed to connect to database");
    PrintFailureReason(WithDetail(
        LastSettingsSource() == SettingsSource::kLibpqEnvironment
            ? std::string("cannot connect to the database that libpq's environment names")
            : "cannot connect to database " + DbSettings.databaseName + " on " +
                  DbSettings.server + " port " +
                  std::to_string(static_cast<std::int32_t>(DbSettings.port)),
        failure));
    return kExitFailure;
  }

  if (options.weekly) return RunWeekly(options, outputFolder);
  return RunPeriod(options, outputFolder);
}

}  // namespace

void PrintUsage() {
  if (usagePrinted) return;
  usagePrinted = true;
  for (const char* line : kUsageLines) std::cout << line << std::endl;
}

namespace {
std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}
}  // namespace

// Windows compares names without regard to case.
bool IsInsideFolder(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  std::string lowerPath = LowerCase(path);
  std::string lowerFolder = LowerCase(folder);
  if (lowerFolder.back() != platform::kPathSeparator) lowerFolder += platform::kPathSeparator;
  return lowerPath + platform::kPathSeparator == lowerFolder || lowerPath.starts_with(lowerFolder);
}

std::string DefaultReportFolder(const std::string& executableFolder,
                                const std::string& workingFolder,
                                const std::string& programFilesFolder,
                                const std::string& documentsFolder) {
  std::string name =
      LowerCase(executableFolder.substr(executableFolder.rfind(platform::kPathSeparator) + 1));
  bool installed = name == "bin" || IsInsideFolder(executableFolder, programFilesFolder);
  if (!installed) return executableFolder + platform::kPathSeparator + "Report";
  if (!documentsFolder.empty()) {
    return documentsFolder + platform::kPathSeparator + kDocumentsReportFolder;
  }
  return workingFolder + platform::kPathSeparator + "Report";
}

std::string ExecutableFolderOf(const std::string& executablePath) {
  std::size_t separator = executablePath.rfind(platform::kPathSeparator);
  return separator == std::string::npos ? executablePath : executablePath.substr(0, separator);
}

int RunVtlDataQuery(int argc, char** argv) {
  platform::ChooseTlsConfigurationFile();
  int status = Run(argc, argv);
  DbConnector.reset();
  std::fflush(stdout);
  return status;
}
