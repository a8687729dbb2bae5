// vtl_sample_data: fills public.feature_statistic with a school year of made-up but realistically
// shaped feature uses, for demonstrations and benchmarks.
//
// The shape: 120 schools, 2,000 teachers (each at one school with one machine, a tenth of them
// with a second one), 40 features whose popularity falls off like Zipf's law, each teacher with a
// habitual subset of them and an activity level of its own. Uses fall on school days only
// (Monday to Friday, 08:00 to 16:00, no year-end holidays, no summer break) and are written in
// time order, as a live system would have logged them.
//
// Every random choice comes from our own splitmix64 stream and integer arithmetic, so a seed and a
// row count give the same rows on every machine and library version. The world (schools,
// teachers, habits) depends on the seed only, so a larger N keeps the same schools and teachers.
#include <getopt.h>
#include <libpq-fe.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/pg_handles.h"
#include "db/pg_statement.h"
#include "db/postgres_connector.h"

namespace {

constexpr const char* kProgram = "vtl_sample_data";

constexpr const char* kTableExistsSql = "SELECT to_regclass('public.feature_statistic') IS NOT NULL";
constexpr const char* kCopySql =
    "COPY public.feature_statistic (feature_name, school_name, teacher_login_name, "
    "teacher_machine_name, \"time\") FROM STDIN";

constexpr int kSchoolCount = 120;    // by default; --schools, --teachers and --features set
constexpr int kTeacherCount = 2000;  // other numbers
constexpr int kFeatureCount = 40;    // named features; more are numbered
constexpr int kFirstHour = 8;        // the school day runs from 08:00:00
constexpr int kSchoolDayHours = 8;   // to 15:59:59
constexpr size_t kCopyChunk = 4 << 20;

void PrintReason(const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", kProgram, reason.c_str());
}

// Text without the line ends that libpq leaves at the end of its messages.
std::string Chomp(const char* text) {
  std::string result = text ? text : "";
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
  return result;
}

// ---- Deterministic randomness -------------------------------------------------------------------

class CRandom {
 public:
  explicit CRandom(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // A number in [0, bound); bound must be positive.
  uint64_t Below(uint64_t bound) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(Next()) * bound) >> 64);
  }

  // A number in [low, high].
  int Between(int low, int high) {
    return low + static_cast<int>(Below(static_cast<uint64_t>(high - low + 1)));
  }

  // True with a chance of percent in a hundred.
  bool Percent(int percent) { return Below(100) < static_cast<uint64_t>(percent); }

 private:
  uint64_t state_;
};

// Picks an index with a chance proportional to integer weights.
class CWeightedPick {
 public:
  CWeightedPick() = default;
  explicit CWeightedPick(const std::vector<uint64_t>& weights) {
    uint64_t total = 0;
    for (uint64_t weight : weights) cumulative_.push_back(total += weight);
  }
  uint32_t Pick(CRandom& random) const {
    uint64_t point = random.Below(cumulative_.back());
    return static_cast<uint32_t>(std::upper_bound(cumulative_.begin(), cumulative_.end(), point) -
                                 cumulative_.begin());
  }

 private:
  std::vector<uint64_t> cumulative_;
};

// ---- Calendar (proleptic Gregorian, days counted from 1970-01-01) -------------------------------

struct CivilDate {
  int year = 0, month = 0, day = 0;
};

int64_t DaysFromCivil(int year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

CivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  CivilDate date;
  date.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  date.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2));
  return date;
}

// 0 = Monday ... 6 = Sunday; 1970-01-01 was a Thursday.
int Weekday(int64_t days) { return static_cast<int>(((days % 7) + 7 + 3) % 7); }

// Reads a real date written as YYYY-MM-DD; false for anything else.
bool ParseDate(const std::string& text, int64_t& days) {
  int year = 0, month = 0, day = 0;
  char end = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &end) != 3) {
    return false;
  }
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  days = DaysFromCivil(year, month, day);
  CivilDate back = CivilFromDays(days);
  return back.year == year && back.month == month && back.day == day;
}

// Closed for the year-end holidays (21 December to 1 January) and the summer (20 July to 31
// August); weekends are tested apart.
bool IsHoliday(const CivilDate& date) {
  if ((date.month == 12 && date.day >= 21) || (date.month == 1 && date.day == 1)) return true;
  return (date.month == 7 && date.day >= 20) || date.month == 8;
}

// ---- The made-up world --------------------------------------------------------------------------

constexpr std::array<std::string_view, 25> kPlaceStarts = {
    "Oak",   "Maple", "Cedar",  "Willow", "Birch", "Elm",    "Ash",    "Pine",   "River",
    "Lake",  "Stone", "Green",  "Fox",    "Hawk",  "Silver", "Kings",  "Queens", "Mill",
    "Church", "Rose", "Holly",  "Clear",  "Fair",  "Red",    "Spring"};
constexpr std::array<std::string_view, 12> kPlaceEnds = {
    " Hill", "side", "field", "wood", " Park", "dale", " View", "bridge", "ford", " Valley",
    "gate", "brook"};
constexpr std::array<std::string_view, 10> kSchoolKinds = {
    "Primary",         "Academy",         "High School",   "Middle School",  "Elementary",
    "Primary School",  "Community School", "Junior School", "Grammar School", "College"};
constexpr std::array<std::string_view, 64> kSurnames = {
    "smith",  "jones",   "doe",     "brown",  "taylor",  "wilson", "evans",  "thomas",
    "roberts", "walker", "wright",  "hughes", "green",   "hall",   "wood",   "clarke",
    "harris", "lewis",   "martin",  "white",  "cooper",  "king",   "baker",  "turner",
    "hill",   "moore",   "parker",  "ward",   "morris",  "price",  "bell",   "cook",
    "murphy", "kelly",   "bailey",  "adams",  "carter",  "mitchell", "young", "allen",
    "scott",  "morgan",  "reed",    "garcia", "nguyen",  "patel",  "khan",   "singh",
    "lopez",  "kim",     "chen",    "silva",  "novak",   "berg",   "fischer", "meyer",
    "rossi",  "dubois",  "jensen",  "olsen",  "kowalski", "ivanov", "tanaka", "sato"};
// In order of popularity: the first few take most of the uses.
constexpr std::array<std::string_view, kFeatureCount> kFeatures = {
    "Lock Screens",        "Show Teacher Screen",  "Thumbnail View",     "Send File",
    "Web Limiting",        "Blank Screens",        "Collect Files",      "Chat",
    "Remote Control",      "Message Broadcast",    "Survey",             "Quiz",
    "Application Limiting", "Help Request",        "Attendance Register", "Launch Application",
    "Show Student Screen", "Whiteboard",           "Audio Broadcast",    "Print Limiting",
    "Group Work",          "Student Journal",      "Test Designer",      "Lesson Plan",
    "Annotate Screen",     "Log Off Students",     "Power On",           "Power Off",
    "USB Block",           "Clipboard Share",      "Reward Points",      "Timer",
    "Random Student",      "Keyboard Lock",        "Screen Recording",   "Video Playback",
    "Translation",         "Shared Notes",         "Exam Mode",          "Device Inventory"};

struct Teacher {
  std::string login;
  int school = 0;
  std::vector<int> machines;         // one, or two for a tenth of the teachers
  std::vector<int> habitFeatures;    // the features this teacher reaches for
  CWeightedPick habitPick;           // over habitFeatures
};

struct World {
  std::vector<std::string> schools;  // COPY-escaped
  std::vector<std::string> features;
  std::vector<std::string> logins;
  std::vector<std::string> machines;
  std::vector<int> machineTeacher;
  std::vector<Teacher> teachers;
  CWeightedPick teacherPick;  // who is active, by activity level
  CWeightedPick featurePick;  // the overall popularity, for the odd use outside a habit
};

// Escapes a text for COPY's text format.
std::string CopyEscape(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\t': escaped += "\\t"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// How many of each the made-up world holds, and the least length of a login name.
struct Shape {
  int schools = kSchoolCount;
  int teachers = kTeacherCount;  // at least one per school
  int features = kFeatureCount;
  size_t loginLength = 0;
};

// Beyond the named places and features, and beyond the logins a random number keeps apart,
// names carry a running number.
constexpr int kNamedPlaces = static_cast<int>(kPlaceStarts.size() * kPlaceEnds.size());
constexpr int kMostRandomLogins = 20000;

World MakeWorld(uint64_t seed, const Shape& shape) {
  CRandom random(seed ^ 0x5C4001D47A11ull);
  World world;
  const int schoolCount = shape.schools;
  const int teacherCount = std::max(shape.teachers, shape.schools);

  // Schools: distinct place names with a kind of school; sizes vary about fivefold.
  std::set<std::string> places;
  std::vector<std::string> machineCodes;
  std::vector<uint64_t> schoolSize;
  while (static_cast<int>(world.schools.size()) < schoolCount) {
    std::string_view start = kPlaceStarts[random.Below(kPlaceStarts.size())];
    std::string place = std::string(start) + std::string(kPlaceEnds[random.Below(kPlaceEnds.size())]);
    if (schoolCount > kNamedPlaces) {
      place += " " + std::to_string(world.schools.size() + 1);
    } else if (!places.insert(place).second) {
      continue;
    }
    std::string name = place + " " + std::string(kSchoolKinds[random.Below(kSchoolKinds.size())]);
    world.schools.push_back(CopyEscape(name));
    machineCodes.push_back(Upper(start.substr(0, 3)));
    schoolSize.push_back(static_cast<uint64_t>(random.Between(20, 100)));
  }
  CWeightedPick schoolPick(schoolSize);

  // Features: weight of rank k is about 1/k^1.25.
  std::vector<uint64_t> popularity;
  for (int k = 1; k <= shape.features; ++k) {
    double rank = k;
    popularity.push_back(std::max<uint64_t>(
        1, static_cast<uint64_t>(std::llround(1e6 / (rank * std::sqrt(std::sqrt(rank)))))));
    world.features.push_back(k <= kFeatureCount
                                 ? CopyEscape(kFeatures[static_cast<size_t>(k - 1)])
                                 : "Feature " + std::to_string(k));
  }
  world.featurePick = CWeightedPick(popularity);

  // Teachers: every school has at least one; the rest go by school size.
  std::set<std::string> logins;
  std::vector<uint64_t> activity;
  std::vector<char> inHabit(static_cast<size_t>(shape.features));
  for (int t = 0; t < teacherCount; ++t) {
    Teacher teacher;
    teacher.school = t < schoolCount ? t : static_cast<int>(schoolPick.Pick(random));
    if (teacherCount > kMostRandomLogins) {
      teacher.login = std::string(1, static_cast<char>('a' + random.Below(26))) +
                      std::string(kSurnames[random.Below(kSurnames.size())]) +
                      std::to_string(t + 1);
    } else {
      do {
        teacher.login = std::string(1, static_cast<char>('a' + random.Below(26))) +
                        std::string(kSurnames[random.Below(kSurnames.size())]) +
                        std::to_string(random.Between(1, 99));
      } while (!logins.insert(teacher.login).second);
    }
    if (teacher.login.size() < shape.loginLength) {
      teacher.login += '.';
      while (teacher.login.size() < shape.loginLength) {
        teacher.login += static_cast<char>('a' + teacher.login.size() % 26);
      }
    }
    int machineCount = random.Percent(10) ? 2 : 1;
    for (int m = 0; m < machineCount; ++m) {
      int index = static_cast<int>(world.machines.size());
      char number[16];
      std::snprintf(number, sizeof number, "%04d", index + 1);
      world.machines.push_back(CopyEscape("PC-" + machineCodes[static_cast<size_t>(teacher.school)] +
                                          "-" + number));
      world.machineTeacher.push_back(t);
      teacher.machines.push_back(index);
    }
    // A habit of 4 to 14 features (as many more as there are more features than the named
    // ones), popular ones more likely to be among them, each with a personal liking.
    int habitSize = random.Between(4, 14);
    if (shape.features > kFeatureCount) {
      habitSize = static_cast<int>(std::min<int64_t>(
          shape.features, static_cast<int64_t>(habitSize) * shape.features / kFeatureCount));
    }
    habitSize = std::min(habitSize, shape.features);
    std::vector<uint64_t> liking;
    while (static_cast<int>(teacher.habitFeatures.size()) < habitSize) {
      // Large habits reach into the long tail of features by a uniform pick now and then.
      int feature = shape.features > kFeatureCount && random.Percent(50)
                        ? static_cast<int>(random.Below(static_cast<uint64_t>(shape.features)))
                        : static_cast<int>(world.featurePick.Pick(random));
      if (inHabit[static_cast<size_t>(feature)]) continue;
      inHabit[static_cast<size_t>(feature)] = 1;
      teacher.habitFeatures.push_back(feature);
      const double popular = static_cast<double>(popularity[static_cast<size_t>(feature)]);
      liking.push_back(static_cast<uint64_t>(std::llround(std::sqrt(popular))) *
                       static_cast<uint64_t>(random.Between(30, 170)));
    }
    for (int feature : teacher.habitFeatures) inHabit[static_cast<size_t>(feature)] = 0;
    teacher.habitPick = CWeightedPick(liking);
    // Activity from about 1 to 21: a few heavy users, many occasional ones.
    activity.push_back(21000000 / static_cast<uint64_t>(random.Between(1000, 21000)));
    world.logins.push_back(CopyEscape(teacher.login));
    world.teachers.push_back(std::move(teacher));
  }
  world.teacherPick = CWeightedPick(activity);
  return world;
}

// ---- Rows ---------------------------------------------------------------------------------------

struct SchoolDay {
  char datePrefix[12];  // "YYYY-MM-DD "
  uint64_t weight = 0;
  uint64_t rows = 0;
};

// The school days of the period with a share of the rows each; the shares add up to rows exactly.
std::vector<SchoolDay> PlanDays(int64_t firstDay, int dayCount, uint64_t rows, uint64_t seed) {
  CRandom random(seed ^ 0xDA7E5ull);
  static constexpr int kWeekdayWeight[5] = {95, 105, 105, 100, 80};
  std::vector<SchoolDay> days;
  for (int64_t day = firstDay; day < firstDay + dayCount; ++day) {
    CivilDate date = CivilFromDays(day);
    int weekday = Weekday(day);
    if (weekday >= 5 || IsHoliday(date)) continue;
    SchoolDay schoolDay;
    std::snprintf(schoolDay.datePrefix, sizeof schoolDay.datePrefix, "%04d-%02d-%02d ", date.year,
                  date.month, date.day);
    schoolDay.weight = static_cast<uint64_t>(kWeekdayWeight[weekday] * random.Between(60, 140));
    days.push_back(schoolDay);
  }
  if (days.empty()) return days;
  uint64_t total = 0;
  for (const SchoolDay& day : days) total += day.weight;
  // Largest remainder: floor shares first, then one more row to the days that lost most.
  std::vector<std::pair<uint64_t, size_t>> remainders;
  uint64_t assigned = 0;
  for (size_t i = 0; i < days.size(); ++i) {
    unsigned __int128 share = static_cast<unsigned __int128>(rows) * days[i].weight;
    days[i].rows = static_cast<uint64_t>(share / total);
    assigned += days[i].rows;
    remainders.emplace_back(static_cast<uint64_t>(share % total), i);
  }
  std::sort(remainders.begin(), remainders.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  for (size_t i = 0; assigned < rows; ++i, ++assigned) days[remainders[i].second].rows += 1;
  return days;
}

bool Exec(PGconn* connection, const char* sql, ExecStatusType expected, std::string& reason,
          PgResultPtr* keep = nullptr) {
  PgStatementResult statement = RunStatement(connection, sql, expected);
  if (!statement.ok()) {
    reason = Chomp(statement.failure.c_str());
    return false;
  }
  if (keep) *keep = std::move(statement.result);
  return true;
}

// Streams the rows of every day through COPY, in time order; false with a reason on failure.
bool CopyRows(PGconn* connection, const World& world, const std::vector<SchoolDay>& days,
              uint64_t seed, std::string& reason) {
  CRandom random(seed);
  static constexpr uint64_t kHourWeight[kSchoolDayHours] = {7, 11, 12, 11, 6, 10, 10, 7};
  CWeightedPick hourPick(std::vector<uint64_t>(std::begin(kHourWeight), std::end(kHourWeight)));

  std::string buffer;
  buffer.reserve(kCopyChunk + 4096);
  auto flush = [&]() {
    if (buffer.empty()) return true;
    if (PQputCopyData(connection, buffer.data(), static_cast<int>(buffer.size())) != 1) {
      reason = Chomp(PQerrorMessage(connection));
      return false;
    }
    buffer.clear();
    return true;
  };

  // One use packed as second of the day, machine and feature: sorting the numbers puts the
  // uses in time order and makes the order independent of the sort's handling of equal keys.
  std::vector<uint64_t> uses;
  for (const SchoolDay& day : days) {
    uses.clear();
    for (uint64_t i = 0; i < day.rows; ++i) {
      const uint32_t teacherIndex = world.teacherPick.Pick(random);
      const Teacher& teacher = world.teachers[teacherIndex];
      uint64_t machine = static_cast<uint64_t>(teacher.machines[0]);
      if (teacher.machines.size() > 1 && random.Percent(30)) {
        machine = static_cast<uint64_t>(teacher.machines[1]);
      }
      uint64_t feature = random.Percent(4)
                             ? world.featurePick.Pick(random)
                             : static_cast<uint64_t>(
                                   teacher.habitFeatures[teacher.habitPick.Pick(random)]);
      uint64_t second = hourPick.Pick(random) * 3600 + random.Below(3600);
      uses.push_back(second << 40 | machine << 16 | feature);
    }
    std::sort(uses.begin(), uses.end());
    for (uint64_t use : uses) {
      const size_t feature = use & 0xFFFF;
      const size_t machine = (use >> 16) & 0xFFFFFF;
      const uint64_t second = use >> 40;
      const int teacherIndex = world.machineTeacher[machine];
      const Teacher& teacher = world.teachers[static_cast<size_t>(teacherIndex)];
      buffer += world.features[feature];
      buffer += '\t';
      buffer += world.schools[static_cast<size_t>(teacher.school)];
      buffer += '\t';
      buffer += world.logins[static_cast<size_t>(teacherIndex)];
      buffer += '\t';
      buffer += world.machines[machine];
      buffer += '\t';
      buffer.append(day.datePrefix, 11);
      const unsigned hour = static_cast<unsigned>(kFirstHour + second / 3600);
      const unsigned minute = static_cast<unsigned>(second / 60 % 60);
      const unsigned sec = static_cast<unsigned>(second % 60);
      const char clock[9] = {static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10),
                             ':', static_cast<char>('0' + minute / 10),
                             static_cast<char>('0' + minute % 10), ':',
                             static_cast<char>('0' + sec / 10), static_cast<char>('0' + sec % 10),
                             '\n'};
      buffer.append(clock, sizeof clock);
      if (buffer.size() >= kCopyChunk && !flush()) return false;
    }
  }
  return flush();
}

// ---- Command line and run -----------------------------------------------------------------------

struct Options {
  uint64_t rows = 0;
  bool rowsGiven = false;
  uint64_t seed = 1;
  std::string start = "2019-09-02";
  int days = 365;
  std::string host, port, user, dbname;
  Shape shape;
};

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "usage: %s --rows N [--seed S] [--start YYYY-MM-DD] [--days D]\n"
               "       --host HOST --port PORT --user USER --dbname DATABASE\n"
               "Appends N rows of sample feature uses to public.feature_statistic, creating the\n"
               "table when it is missing. The period starts on --start (default 2019-09-02) and\n"
               "lasts --days days (default 365); --seed (default 1) fixes the rows. HOST may be a\n"
               "Unix socket folder. The password comes from PGPASSWORD or else from the first\n"
               "line of standard input.\n"
               "The world: --schools (default 120), --teachers (default 2000, at least one per\n"
               "school), --features (default 40; each teacher's habit grows with them) and\n"
               "--login-length (the least length of a login name, default 0).\n",
               kProgram);
}

bool ParseUnsigned(const char* text, uint64_t& value) {
  if (!text || !*text || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long parsed = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0') return false;
  value = parsed;
  return true;
}

// Fills options; returns false with a reason when the command line is not usable.
bool ParseOptions(int argc, char** argv, Options& options, bool& help, std::string& reason) {
  static const option kLongOptions[] = {
      {"rows", required_argument, nullptr, 'r'}, {"seed", required_argument, nullptr, 's'},
      {"start", required_argument, nullptr, 'b'}, {"days", required_argument, nullptr, 'd'},
      {"host", required_argument, nullptr, 'H'}, {"port", required_argument, nullptr, 'p'},
      {"user", required_argument, nullptr, 'U'}, {"dbname", required_argument, nullptr, 'D'},
      {"schools", required_argument, nullptr, 'S'}, {"teachers", required_argument, nullptr, 'T'},
      {"features", required_argument, nullptr, 'F'},
      {"login-length", required_argument, nullptr, 'L'},
      {"help", no_argument, nullptr, 'h'},       {nullptr, 0, nullptr, 0}};
  opterr = 0;
  int option = 0;
  uint64_t number = 0;
  while ((option = getopt_long(argc, argv, "h", kLongOptions, nullptr)) != -1) {
    switch (option) {
      case 'r':
        if (!ParseUnsigned(optarg, options.rows) || options.rows > 10'000'000'000ull) {
          reason = "--rows needs a whole number from 0 to 10000000000";
          return false;
        }
        options.rowsGiven = true;
        break;
      case 's':
        if (!ParseUnsigned(optarg, options.seed)) {
          reason = "--seed needs a whole number";
          return false;
        }
        break;
      case 'b': options.start = optarg; break;
      case 'd':
        if (!ParseUnsigned(optarg, number) || number < 1 || number > 3660) {
          reason = "--days needs a whole number from 1 to 3660";
          return false;
        }
        options.days = static_cast<int>(number);
        break;
      case 'S':
      case 'T':
      case 'F': {
        // Machines and features are packed in 24 and 16 bits (CopyRows).
        const uint64_t most = option == 'F' ? 65535 : 5'000'000;
        if (!ParseUnsigned(optarg, number) || number < 1 || number > most) {
          reason = std::string("--") + argv[optind - 1] + " needs a whole number from 1 to " +
                   std::to_string(most);
          return false;
        }
        int& count = option == 'S' ? options.shape.schools
                     : option == 'T' ? options.shape.teachers : options.shape.features;
        count = static_cast<int>(number);
        break;
      }
      case 'L':
        if (!ParseUnsigned(optarg, number) || number > 10'000'000) {
          reason = "--login-length needs a whole number from 0 to 10000000";
          return false;
        }
        options.shape.loginLength = number;
        break;
      case 'H': options.host = optarg; break;
      case 'p': options.port = optarg; break;
      case 'U': options.user = optarg; break;
      case 'D': options.dbname = optarg; break;
      case 'h': help = true; return true;
      default:
        reason = std::string("unknown option or missing value: ") + argv[optind - 1];
        return false;
    }
  }
  if (optind < argc) {
    reason = std::string("unexpected argument: ") + argv[optind];
    return false;
  }
  if (!options.rowsGiven) {
    reason = "--rows is required";
    return false;
  }
  if (options.host.empty() || options.port.empty() || options.user.empty() ||
      options.dbname.empty()) {
    reason = "--host, --port, --user and --dbname are required";
    return false;
  }
  return true;
}

// The password from PGPASSWORD, else the first line of standard input (asked for without echo
// on a terminal); empty when there is none.
std::string ReadPassword() {
  if (const char* fromEnvironment = std::getenv("PGPASSWORD")) return fromEnvironment;
  const bool terminal = isatty(STDIN_FILENO) == 1;
  termios saved{};
  if (terminal) {
    std::fprintf(stderr, "Password: ");
    std::fflush(stderr);
    tcgetattr(STDIN_FILENO, &saved);
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  std::string line;
  std::getline(std::cin, line);
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fprintf(stderr, "\n");
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int Run(int argc, char** argv) {
  Options options;
  bool help = false;
  std::string reason;
  if (!ParseOptions(argc, argv, options, help, reason)) {
    PrintReason(reason + " (--help shows the usage)");
    return 1;
  }
  if (help) {
    PrintUsage(stdout);
    return 0;
  }
  int64_t firstDay = 0;
  if (!ParseDate(options.start, firstDay)) {
    PrintReason("--start needs a date written YYYY-MM-DD: " + options.start);
    return 1;
  }
  const std::vector<SchoolDay> days = PlanDays(firstDay, options.days, options.rows, options.seed);
  if (days.empty()) {
    PrintReason("the period holds no school day: choose another --start or more --days");
    return 1;
  }

  const std::string password = ReadPassword();
  const auto began = std::chrono::steady_clock::now();
  const char* keys[] = {"host", "port", "user", "dbname", "password", "application_name", nullptr};
  const char* values[] = {options.host.c_str(), options.port.c_str(), options.user.c_str(),
                          options.dbname.c_str(), password.empty() ? nullptr : password.c_str(),
                          kProgram, nullptr};
  PgConnectionPtr connection(PQconnectdbParams(keys, values, 0));
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    PrintReason("cannot connect to database " + options.dbname + ": " +
                Chomp(PQerrorMessage(connection.get())));
    return 1;
  }

  // One transaction: a failed load leaves neither rows nor a new table behind.
  PgResultPtr exists;
  if (!Exec(connection.get(), "BEGIN", PGRES_COMMAND_OK, reason) ||
      !Exec(connection.get(), kTableExistsSql, PGRES_TUPLES_OK, reason, &exists)) {
    PrintReason("cannot look for the table: " + reason);
    return 1;
  }
  if (std::strcmp(PQgetvalue(exists.get(), 0, 0), "t") != 0 &&
      !Exec(connection.get(), kCreateFeatureStatisticSql, PGRES_COMMAND_OK, reason)) {
    PrintReason("cannot create public.feature_statistic: " + reason);
    return 1;
  }
  if (!Exec(connection.get(), kCopySql, PGRES_COPY_IN, reason)) {
    PrintReason("cannot start COPY: " + reason);
    return 1;
  }
  const World world = MakeWorld(options.seed, options.shape);
  if (!CopyRows(connection.get(), world, days, options.seed, reason)) {
    PQputCopyEnd(connection.get(), "sample data generation failed");
    PgResultPtr ignored(PQgetResult(connection.get()));
    PrintReason("COPY failed: " + reason);
    return 1;
  }
  if (PQputCopyEnd(connection.get(), nullptr) != 1) {
    PrintReason("COPY failed: " + Chomp(PQerrorMessage(connection.get())));
    return 1;
  }
  PgResultPtr copied(PQgetResult(connection.get()));
  if (std::string failure = StatusFailure(connection.get(), copied.get(), PGRES_COMMAND_OK);
      !failure.empty()) {
    PrintReason("COPY failed: " + Chomp(failure.c_str()));
    return 1;
  }
  while (PgResultPtr more{PQgetResult(connection.get())}) {
  }
  if (std::strtoull(PQcmdTuples(copied.get()), nullptr, 10) != options.rows) {
    PrintReason(std::string("COPY stored ") + PQcmdTuples(copied.get()) + " rows, not " +
                std::to_string(options.rows));
    return 1;
  }
  if (!Exec(connection.get(), "COMMIT", PGRES_COMMAND_OK, reason)) {
    PrintReason("COMMIT failed: " + reason);
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  CivilDate first = CivilFromDays(firstDay);
  CivilDate last = CivilFromDays(firstDay + options.days - 1);
  std::fprintf(stderr,
               "%s: %llu rows in %.2f s (%04d-%02d-%02d to %04d-%02d-%02d, %zu school days, seed "
               "%llu)\n",
               kProgram, static_cast<unsigned long long>(options.rows), seconds, first.year,
               first.month, first.day, last.year, last.month, last.day, days.size(),
               static_cast<unsigned long long>(options.seed));
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
