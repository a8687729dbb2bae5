#include "db/postgres_connector.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <exception>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "common/diagnostic_log.h"
#include "common/failure_reason.h"
#include "db/counting_settings.h"
#include "db/db_connector.h"
#include "db/db_settings.h"
#include "db/pg_statement.h"
#include "db/settings_checks.h"
#include "platform/platform.h"

std::unique_ptr<CDbBase> DbConnector;

namespace {

constexpr int kConnectAttempts = 3;
constexpr unsigned kPauseAfterFailedAttemptMs = 20000;

// Time texts come back as ISO (2020-03-04 10:00:00) whatever the server's default style, and
// ambiguous period texts are read year first, as the tool itself reads them.
constexpr const char* kSetDateStyleSql = "SET DateStyle TO 'ISO, YMD'";

constexpr const char* kCreateTimeIndexSql =
    "CREATE INDEX feature_statistic_time_brin ON public.feature_statistic USING brin (time)";

// Whether the table exists at all, whoever may read it; true or false.
constexpr const char* kTableExistsSql =
    "SELECT pg_catalog.to_regclass('public.feature_statistic') IS NOT NULL";

constexpr const char* kInsertSql =
    "insert into public.feature_statistic (teacher_machine_name,teacher_login_name,school_name,"
    "feature_name,\"time\") values ($1,$2,$3,$4,$5)";

// The period statements below read the rows where "@period" holds; see PeriodUses, which fills
// it in.
constexpr const char* kSelectPeriodSql =
    "SELECT teacher_machine_name, teacher_login_name, school_name, feature_name, time FROM "
    "public.feature_statistic WHERE @period";
// The period's rows without their times, for counting them here.
constexpr const char* kSelectPeriodUsesSql =
    "SELECT teacher_machine_name, teacher_login_name, school_name, feature_name FROM "
    "public.feature_statistic WHERE @period";

// Schools that a misspelt -s probably meant: the same name but for letter case and blanks at
// either end, compared byte for byte otherwise.
constexpr const char* kSchoolsNamedAlikeSql =
    "SELECT DISTINCT school_name COLLATE \"C\" FROM public.feature_statistic WHERE (time BETWEEN $1 "
    "AND $2) AND lower(btrim(school_name, E' \\t')) = lower(btrim($3, E' \\t')) AND "
    "school_name COLLATE \"C\" <> $3 ORDER BY 1 LIMIT 10";

// The period's rows counted by the server, grouped on the raw column values so that trimming
// and every other rule of the reports still run here on the raw texts. The texts are grouped
// byte for byte, as the reports compare them, whatever the columns' collation: under a
// case-insensitive one the server would make "Chat" and "chat" one feature.
constexpr const char* kCountPeriodSql =
    "SELECT teacher_machine_name COLLATE \"C\", teacher_login_name COLLATE \"C\", "
    "school_name COLLATE \"C\", feature_name COLLATE \"C\", count(*) FROM public.feature_statistic WHERE @period";
constexpr const char* kCountGroupingSql = " GROUP BY 1, 2, 3, 4";

// The totals of a period: per teacher (the raw login, machine and school) and per feature,
// grouped byte for byte. Two statements, not one with GROUPING SETS: the server aggregates
// grouping sets in one process only, while a plain GROUP BY is shared among its parallel
// workers, which makes the two scans cheaper than the one.
constexpr const char* kTeacherTotalsSql =
    "SELECT teacher_machine_name COLLATE \"C\", teacher_login_name COLLATE \"C\", "
    "school_name COLLATE \"C\", count(*) FROM public.feature_statistic WHERE @period";
constexpr const char* kTeacherTotalsGroupingSql = " GROUP BY 1, 2, 3";
constexpr const char* kFeatureTotalsSql =
    "SELECT feature_name COLLATE \"C\", count(*) FROM public.feature_statistic WHERE @period";
constexpr const char* kFeatureTotalsGroupingSql = " GROUP BY 1";

// The uses per feature of the teachers given as three arrays of texts ($1 machines, $2 logins,
// $3 schools; a null value is matched as the empty text, as the tool reads it), with each
// teacher's place in the arrays, counting from 1; $4 and $5 the period, $6 the school.
constexpr const char* kTeacherFeaturesSql =
    "SELECT t.place, f.feature_name COLLATE \"C\", count(*) FROM public.feature_statistic f JOIN "
    "unnest($1::text[], $2::text[], $3::text[]) WITH ORDINALITY AS t(machine, login, school, "
    "place) ON coalesce(f.teacher_machine_name, '') COLLATE \"C\" = t.machine AND "
    "coalesce(f.teacher_login_name, '') COLLATE \"C\" = t.login AND coalesce(f.school_name, '') "
    "COLLATE \"C\" = t.school WHERE @period";
constexpr const char* kTeacherFeaturesGroupingSql = " GROUP BY 1, 2";

// What the planner's statistics say of the table: its rows, and per column the distinct values
// (a negative number is a share of the rows) and the average width in bytes.
constexpr const char* kColumnStatisticsSql =
    "SELECT c.reltuples, s.attname, s.n_distinct, s.avg_width FROM pg_catalog.pg_class c JOIN "
    "pg_catalog.pg_stats s ON s.schemaname = 'public' AND s.tablename = c.relname WHERE c.oid = "
    "pg_catalog.to_regclass('public.feature_statistic') AND c.reltuples > 0";
// Below these the combinations of teacher and feature are shipped whole: one scan, and few
// bytes over the connection.
constexpr double kFewCombinations = 250000;
constexpr double kFewCombinationBytes = 32 << 20;
// From this share of teachers in the rows on, the rows are counted here as they stream: the
// server's grouping of so many teachers costs more than shipping the rows (2.5 times as much
// for 800,000 teachers in 2.5 million rows, about as much for 50,000), unless the rows are wide:
// the server reads long texts faster than it ships them.
constexpr double kManyTeachersShare = 0.05;
constexpr double kNarrowRowBytes = 256;

// Whether the server can read one slice of the period's times without reading the rest: an
// index on the time, and rows stored nearly in the order of their times, so that a slice's
// rows stand together (a BRIN index finds them only then).
constexpr const char* kTimeIndexSql =
    "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_index i JOIN pg_catalog.pg_attribute a ON "
    "a.attrelid = i.indrelid AND a.attnum = i.indkey[0] WHERE i.indrelid = "
    "pg_catalog.to_regclass('public.feature_statistic') AND a.attname = 'time' AND "
    "i.indisvalid), (SELECT abs(correlation) FROM pg_catalog.pg_stats WHERE schemaname = "
    "'public' AND tablename = 'feature_statistic' AND attname = 'time')";
constexpr double kOrderedByTime = 0.9;
// More slices than this are read in one statement: each costs the server a start.
constexpr std::size_t kMostSlices = 1000;

// The columns of both statements above, in their select lists' order; the counting statement
// has the number of uses where the period statement has the time.
constexpr int kMachineColumn = 0;
constexpr int kLoginColumn = 1;
constexpr int kSchoolColumn = 2;
constexpr int kFeatureColumn = 3;
constexpr int kTimeColumn = 4;
constexpr int kUsesColumn = 4;

// Every statement runs with no schema of its own on the search path, so that a schema another
// role creates (one named after the tool's role comes first by default) cannot stand in for a
// table, a function or an operator; the tables are named with their schema. Local to the
// transaction, so that a pooler that lends the server connection to others between
// transactions hands on nothing of the tool's.
constexpr const char* kSearchPathSql = "SELECT pg_catalog.set_config('search_path', '', true)";

// Within the counting transaction, for a statement that ships rows rather than counts: the
// parallel plans are costed as usual again.
constexpr const char* kStreamingSettingSql = "SET LOCAL parallel_tuple_cost TO DEFAULT";

// "！" in the GB2312 code page, as the messages have always ended.
#define VTL_FULL_WIDTH_EXCLAMATION "\xA3\xA1"

// The conditions of a period statement: the period from begin to end (placeholders such as
// "$1"), only from sliceFrom (up to sliceTo) when given, and the school given as school. alias:
// the name the statement gives the table, if any.
struct PeriodConditions {
  std::string period;  // for "@period"
  std::string school;  // appended when a school is given
};

PeriodConditions PeriodUses(const std::string& alias, const char* begin, const char* end,
                            const char* school, const char* sliceFrom = nullptr,
                            const char* sliceTo = nullptr) {
  std::string column = alias.empty() ? "" : alias + ".";
  PeriodConditions conditions;
  conditions.period = "(" + column + "time BETWEEN " + begin + " AND " + end + ")";
  if (sliceFrom != nullptr) conditions.period += " AND " + column + "time >= " + sliceFrom;
  if (sliceTo != nullptr) conditions.period += " AND " + column + "time < " + sliceTo;
  conditions.school = " AND " + column + "school_name = " + school;
  return conditions;
}

// The period statement with its conditions filled in, the school condition only when a school
// is given, and its ending; returns the number of parameters of the statements that take $1
// begin, $2 end and $3 school.
int PeriodStatement(std::string_view statement, const PeriodConditions& conditions,
                    const std::string& school, const char* ending, std::string& sql) {
  sql = statement;
  constexpr std::string_view token = "@period";
  std::size_t at = sql.find(token);
  if (at != std::string::npos) sql.replace(at, token.size(), conditions.period);
  if (!school.empty()) sql += conditions.school;
  sql += ending;
  return school.empty() ? 2 : 3;
}

// The texts as a PostgreSQL array literal, every element quoted.
std::string ArrayLiteral(const std::vector<TeacherTexts>& teachers, std::size_t field) {
  std::string literal = "{";
  for (const TeacherTexts& teacher : teachers) {
    if (literal.size() > 1) literal += ',';
    literal += '"';
    for (char c : teacher[field]) {
      if (c == '"' || c == '\\') literal += '\\';
      literal += c;
    }
    literal += '"';
  }
  literal += '}';
  return literal;
}

std::uint64_t NumberOf(std::string_view text) {
  std::uint64_t number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

// One field of a row of text COPY output, from its first byte up to (not including) end, with
// its backslash escapes decoded in place (a decoded field is never longer); \N alone is a null
// value, the empty text.
std::string_view CopyField(char* first, char* end) {
  std::size_t length = static_cast<std::size_t>(end - first);
  if (length == 2 && first[0] == '\\' && first[1] == 'N') return {};
  char* from = static_cast<char*>(std::memchr(first, '\\', length));
  if (from == nullptr) return std::string_view(first, length);
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  auto hexValue = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  char* to = from;
  while (from < end) {
    if (*from != '\\' || from + 1 == end) {
      *to++ = *from++;
      continue;
    }
    ++from;  // the backslash
    char c = *from++;
    switch (c) {
      case 'b': *to++ = '\b'; break;
      case 'f': *to++ = '\f'; break;
      case 'n': *to++ = '\n'; break;
      case 'r': *to++ = '\r'; break;
      case 't': *to++ = '\t'; break;
      case 'v': *to++ = '\v'; break;
      case 'x': {
        int value = from < end ? hexValue(*from) : -1;
        if (value < 0) {
          *to++ = 'x';
          break;
        }
        ++from;
        if (from < end && hexValue(*from) >= 0) value = value * 16 + hexValue(*from++);
        *to++ = static_cast<char>(value);
        break;
      }
      default:
        if (octal(c)) {
          int value = c - '0';
          for (int more = 0; more < 2 && from < end && octal(*from); ++more) {
            value = value * 8 + (*from++ - '0');
          }
          *to++ = static_cast<char>(value);
        } else {
          *to++ = c;  // \\ and any other escaped byte stand for themselves
        }
    }
  }
  return std::string_view(first, static_cast<std::size_t>(to - first));
}

// Splits one row of text COPY output (tabs between the fields, a newline at the end) into its
// fields, decoded in place; false unless it holds exactly fields.size() of them.
bool SplitCopyRow(char* data, std::size_t length, std::span<std::string_view> fields) {
  char* end = data + length;
  if (length > 0 && end[-1] == '\n') --end;
  char* first = data;
  for (std::size_t field = 0; field < fields.size(); ++field) {
    bool last = field + 1 == fields.size();
    char* stop = last ? end
                      : static_cast<char*>(std::memchr(first, '\t',
                                                       static_cast<std::size_t>(end - first)));
    if (stop == nullptr) return false;
    if (last && std::memchr(first, '\t', static_cast<std::size_t>(end - first)) != nullptr) {
      return false;
    }
    fields[field] = CopyField(first, stop);
    first = stop + 1;
  }
  return true;
}

// The statement with its parameters $1 to $n replaced by the values as quoted literals, for a
// statement that cannot take parameters (COPY); false when libpq cannot quote a value (it says
// why in the connection's error message). One pass over the statement, so that a value holding
// "$1" stays the value it is.
bool WithLiterals(PGconn* connection, const std::string& statement,
                  std::span<const char* const> values, std::string& sql) {
  std::vector<std::string> literals;
  for (const char* value : values) {
    std::unique_ptr<char, decltype(&PQfreemem)> literal(
        PQescapeLiteral(connection, value, std::strlen(value)), &PQfreemem);
    if (!literal) return false;
    literals.emplace_back(literal.get());
  }
  sql.clear();
  for (std::size_t at = 0; at < statement.size();) {
    std::size_t digits = at + 1;
    while (digits < statement.size() && statement[digits] >= '0' && statement[digits] <= '9') {
      ++digits;
    }
    std::size_t number = 0;
    if (statement[at] == '$' && digits > at + 1) {
      std::from_chars(statement.data() + at + 1, statement.data() + digits, number);
    }
    if (number >= 1 && number <= literals.size()) {
      sql += literals[number - 1];
      at = digits;
    } else {
      sql += statement[at++];
    }
  }
  return true;
}

// False when there is a connection; otherwise says so, as every query does, and true.
bool ReportIfNotConnected(const PgConnectionPtr& connection) {
  if (connection) return false;
  VTL_LOG("PostgresSql don't be connected" VTL_FULL_WIDTH_EXCLAMATION "\n");
  NoteFailureDetail("not connected to the database");
  return true;
}

// The text in column of row of result; empty for a null value.
std::string_view ValueAt(const PGresult* result, int row, int column) {
  return std::string_view(PQgetvalue(result, row, column),
                          static_cast<std::size_t>(PQgetlength(result, row, column)));
}

// A libpq text, or the empty text for a null pointer.
std::string TextOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// What an exception says, for the reason a result's rows could not be read.
std::string DescriptionOf(const std::exception& error) {
  const char* description = error.what();
  return description != nullptr && *description != '\0' ? description : "Unknown exception";
}

// How a streamed statement went. Its results are read to their end whatever happens, so that
// the connection stays usable; the first failure of the server or the connection is kept, and
// after a failure of either kind no further row is visited.
struct StreamOutcome {
  bool failed = false;       // the server or the connection reported an error
  bool visitFailed = false;  // the visitor threw
  std::string reason;

  void Fail(const std::string& why) {
    if (failed) return;
    failed = true;
    reason = why;
  }

  // Counts the row and hands it to visit, unless a failure came first.
  template <typename Visit>
  void VisitRow(Visit&& visit, std::uint64_t& rows) {
    if (failed || visitFailed) return;
    ++rows;
    try {
      visit();
    } catch (const std::exception& error) {
      reason = DescriptionOf(error);
      visitFailed = true;
    }
  }

  // Logs and notes a failure; a statement that failed gives up the connection. True when
  // nothing failed.
  bool Report(PgConnectionPtr& connection) const {
    if (failed) {
      VTL_LOG("get data failed: %s\n", reason.c_str());
      NoteFailureDetail(reason);
      connection.reset();
      return false;
    }
    if (visitFailed) {
      VTL_LOG("postgresql read data result failure" VTL_FULL_WIDTH_EXCLAMATION "error: %s\n",
              reason.c_str());
      NoteFailureDetail("cannot read the rows of the result: " + reason);
      return false;
    }
    return true;
  }
};

// Where libpq looks for a password file when PGPASSFILE names none, for messages.
#ifdef _WIN32
constexpr const char* kLibpqPasswordFile = "%APPDATA%\\postgresql\\pgpass.conf";
#else
constexpr const char* kLibpqPasswordFile = "~/.pgpass";
#endif

// True for a refusal that waiting cannot heal: the server turned the login down (SQLSTATE class
// 28: a wrong password, no pg_hba.conf entry) or the role or database does not exist (class 28
// and 3D). libpq gives a failed connection's reason as text only, so the server's own words
// are looked for; a reason in another language is taken as one that waiting may heal.
bool IsLastingRefusal(const std::string& reason) {
  for (const char* words : {"password authentication failed", "authentication failed for user",
                            "no pg_hba.conf entry", "pg_hba.conf rejects connection"}) {
    if (reason.find(words) != std::string::npos) return true;
  }
  for (const char* kind : {"role \"", "database \""}) {
    std::size_t at = reason.find(kind);
    if (at != std::string::npos && reason.find("\" does not exist", at) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The counting statements' settings for this session: those of the server's defaults and
// configuration file that the counting wants changed; empty when they cannot be read.
std::string CountingSettingsOf(PGconn* connection) {
  PgStatementResult now = RunStatement(connection, kCountingSettingsNowSql, PGRES_TUPLES_OK);
  if (!now.ok()) return "";
  std::vector<ServerSetting> current;
  for (int row = 0; row < PQntuples(now.result.get()); ++row) {
    current.push_back({PQgetvalue(now.result.get(), row, 0), PQgetvalue(now.result.get(), row, 1),
                       PQgetvalue(now.result.get(), row, 2)});
  }
  return CountingSettingsFor(current);
}

// A transaction around the tool's statements, with the safe search path local to it and, for
// counting, the settings that make the server count in a hash table; it ends with them,
// whichever way it ends, and rolls back when left without End. A session that cannot take the
// counting settings still counts, only more slowly.
class ScopedTransaction {
 public:
  // withSettings: the counting statements' settings; a transaction that only streams rows goes
  // without (zero parallel costs would pass every row through a parallel worker's queue).
  ScopedTransaction(const PgConnectionPtr& connection, const char* begin,
                    bool withSettings = false)
      : connection_(connection) {
    open_ = Open(begin);
    if (!open_ || !withSettings) return;
    settings_ = CountingSettingsOf(connection_.get());
    if (settings_.empty()) return;
    if (!RunStatement(connection_.get(), settings_.c_str(), PGRES_COMMAND_OK).ok()) {
      settings_.clear();
      RunStatement(connection_.get(), "ROLLBACK", PGRES_COMMAND_OK);
      open_ = Open(begin);
    }
  }
  ~ScopedTransaction() { End(false); }
  ScopedTransaction(const ScopedTransaction&) = delete;
  ScopedTransaction& operator=(const ScopedTransaction&) = delete;

  // Commits after statements that succeeded, otherwise rolls back; a failed statement has
  // closed the connection, which ends the transaction too.
  void End(bool succeeded) {
    if (open_ && connection_) {
      RunStatement(connection_.get(), succeeded ? "COMMIT" : "ROLLBACK", PGRES_COMMAND_OK);
    }
    open_ = false;
  }

  // For a statement that ships rows: parallel plans costed as usual again, if the counting
  // settings had changed that; then the counting settings again for the statements after.
  void ForShippingRows() {
    if (LowersParallelTupleCost(settings_)) {
      RunStatement(connection_.get(), kStreamingSettingSql, PGRES_COMMAND_OK);
    }
  }
  void ForCountingAgain() {
    if (LowersParallelTupleCost(settings_)) {
      RunStatement(connection_.get(), settings_.c_str(), PGRES_COMMAND_OK);
    }
  }

 private:
  bool Open(const char* begin) {
    if (!RunStatement(connection_.get(), begin, PGRES_COMMAND_OK).ok()) return false;
    if (RunStatement(connection_.get(), kSearchPathSql, PGRES_TUPLES_OK).ok()) return true;
    RunStatement(connection_.get(), "ROLLBACK", PGRES_COMMAND_OK);
    return false;
  }

  const PgConnectionPtr& connection_;
  std::string settings_;
  bool open_ = false;
};

// One statement in a transaction of its own (begin: its BEGIN), with the safe search path;
// committed when it succeeded, rolled back otherwise.
PgStatementResult RunAlone(const PgConnectionPtr& connection, const char* begin, const char* sql,
                           ExecStatusType expected, std::span<const char* const> values = {}) {
  ScopedTransaction transaction(connection, begin);
  PgStatementResult result = RunStatement(connection.get(), sql, expected, values);
  transaction.End(result.ok());
  return result;
}

}  // namespace

CPostgresSqlConnector::~CPostgresSqlConnector() { connection.reset(); }

bool CPostgresSqlConnector::Connect(std::string host, std::string databaseName,
                                    std::string userName, std::string password, int port) {
  if (connection) Close();

  // A port read as 4294967295 is handed on as "-1", as the signed value it is stored as.
  // Port 0 (no port in the settings) is left to libpq.
  std::string portText = port == 0 ? "" : std::to_string(static_cast<std::int32_t>(port));
  // Each setting is taken as the value it is: a database name holding "=" is a name, not a
  // connection string (expand_dbname 0). An empty one is left out, so that libpq's environment
  // and defaults fill it.
  const char* keys[8];
  const char* values[8];
  // The tool's name in pg_stat_activity, unless PGAPPNAME (or a service) names the session.
  keys[0] = "fallback_application_name";
  values[0] = "VtlDataQuery";
  // The tool's texts are UTF-8 on every system, the school given with -s too: the server
  // converts from and to its own encoding (PGCLIENTENCODING, meant for other programs, is not
  // followed).
  keys[1] = "client_encoding";
  values[1] = "UTF8";
  int count = 2;
  for (auto [key, value] : {std::pair{"host", &host}, std::pair{"port", &portText},
                            std::pair{"dbname", &databaseName}, std::pair{"user", &userName},
                            std::pair{"password", &password}}) {
    if (value->empty()) continue;
    keys[count] = key;
    values[count] = value->c_str();
    ++count;
  }
  keys[count] = nullptr;
  values[count] = nullptr;
  connection.reset(PQconnectdbParams(keys, values, 0));

  passwordMissing = false;
  if (PQstatus(connection.get()) == CONNECTION_BAD) {
    std::string reason = TextOf(PQerrorMessage(connection.get()));
    // libpq has looked for the password where it looks on this system; only it knows.
    if (PQconnectionNeedsPassword(connection.get()) != 0) {
      passwordMissing = true;
      while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
      reason = "the server asks for a password and none is given: the settings have none, and "
               "neither PGPASSWORD nor libpq's password file (PGPASSFILE, or " +
               std::string(kLibpqPasswordFile) + ") nor a service has one for this server, "
               "port, database and user (" + reason + ")";
    }
    VTL_LOG("Connection db [%s] failed! %s\n", databaseName.c_str(), reason.c_str());
    NoteFailureDetail(reason);
    return false;
  }

  PgStatementResult dateStyle =
      RunStatement(connection.get(), kSetDateStyleSql, PGRES_COMMAND_OK);
  if (!dateStyle.ok()) {
    // Without the ISO style every time text would be unreadable to the reports, so such a
    // session is not kept.
    VTL_LOG("Connection db [%s] failed! %s\n", databaseName.c_str(), dateStyle.failure.c_str());
    NoteFailureDetail("cannot set the session's date style: " + dateStyle.failure);
    dateStyle.result.reset();
    connection.reset();
    return false;
  }
  // A SQL_ASCII database keeps bytes in no known encoding, which UTF-8 would refuse in a school
  // given with -s: they pass through as they are, as they always did.
  const char* serverEncoding = PQparameterStatus(connection.get(), "server_encoding");
  if (serverEncoding != nullptr && std::strcmp(serverEncoding, "SQL_ASCII") == 0 &&
      PQsetClientEncoding(connection.get(), "SQL_ASCII") != 0) {
    NoteFailureDetail("cannot set the session's client encoding: " +
                      TextOf(PQerrorMessage(connection.get())));
    connection.reset();
    return false;
  }
  return true;
}

bool CPostgresSqlConnector::QueryData(std::string begin, std::string end, std::string school,
                                      UsageRecordList& records) {
  records.clear();

  if (ReportIfNotConnected(connection)) return false;

  std::string sql;
  int valueCount = PeriodStatement(kSelectPeriodSql, PeriodUses("", "$1", "$2", "$3"),
                                   school, "", sql);
  const char* values[] = {begin.c_str(), end.c_str(), school.c_str()};

  PgStatementResult query = RunAlone(connection, "BEGIN READ ONLY", sql.c_str(), PGRES_TUPLES_OK,
                                     std::span(values, static_cast<std::size_t>(valueCount)));
  if (!query.ok()) {
    VTL_LOG("get data failed: %s\n", query.failure.c_str());
    NoteFailureDetail(query.failure);
    query.result.reset();
    connection.reset();
    return false;
  }

  const PGresult* result = query.result.get();
  int rowCount = PQntuples(result);
  try {
    records.reserve(static_cast<std::size_t>(rowCount));
    for (int row = 0; row < rowCount; ++row) {
      UsageRecord record;
      // PQgetvalue gives an empty text for a null value.
      record.teacherMachineName = PQgetvalue(result, row, kMachineColumn);
      record.teacherLoginName = PQgetvalue(result, row, kLoginColumn);
      record.schoolName = PQgetvalue(result, row, kSchoolColumn);
      record.featureName = PQgetvalue(result, row, kFeatureColumn);
      record.time = PQgetvalue(result, row, kTimeColumn);
      records.push_back(record);
    }
  } catch (const std::exception& error) {
    std::string description = DescriptionOf(error);
    VTL_LOG("postgresql read data result failure" VTL_FULL_WIDTH_EXCLAMATION "error: %s\n",
            description.c_str());
    NoteFailureDetail("cannot read the rows of the result: " + description);
    return false;
  }
  return true;
}

bool CPostgresSqlConnector::StreamRows(const std::string& sql, int valueCount,
                                       const char* const* values,
                                       const std::function<void(const PGresult*)>& visit,
                                       std::uint64_t& rows) {
  rows = 0;
  StreamOutcome outcome;
  if (!PQsendQueryParams(connection.get(), sql.c_str(), valueCount, nullptr, values, nullptr,
                         nullptr, 0) ||
      !PQsetSingleRowMode(connection.get())) {
    outcome.Fail(TextOf(PQerrorMessage(connection.get())));
    // Whatever was sent is read to its end before the connection goes.
    while (PgResultPtr(PQgetResult(connection.get()))) {
    }
    return outcome.Report(connection);
  }

  // Every result is read, also after a failure, until libpq says the command is done.
  while (PGresult* next = PQgetResult(connection.get())) {
    PgResultPtr result(next);
    if (StatusFailure(connection.get(), next, PGRES_SINGLE_TUPLE).empty()) {
      outcome.VisitRow([&] { visit(next); }, rows);
      continue;
    }
    // The result after the rows, without a row, says how the statement ended.
    std::string failure = StatusFailure(connection.get(), next, PGRES_TUPLES_OK);
    if (!failure.empty()) outcome.Fail(failure);
  }
  return outcome.Report(connection);
}

bool CPostgresSqlConnector::QueryUsageCounts(std::string begin, std::string end,
                                             std::string school, UsageRecordList& records,
                                             QueryVolume& volume) {
  records.clear();
  volume = QueryVolume();
  if (ReportIfNotConnected(connection)) return false;

  ScopedTransaction transaction(connection, "BEGIN READ ONLY", true);
  bool read = StreamCombinationCounts(
      begin, end, school,
      [&](const TeacherTexts& teacher, std::string_view feature, std::uint64_t uses) {
        UsageRecord& record = records.emplace_back();
        record.teacherLoginName = teacher[0];
        record.teacherMachineName = teacher[1];
        record.schoolName = teacher[2];
        record.featureName = feature;
        record.uses = uses;
      },
      volume);
  transaction.End(read);
  if (!read) {
    records.clear();
    return false;
  }
  VTL_LOG("rows shipped: %llu, rows of the period: %llu\n",
          static_cast<unsigned long long>(volume.rowsShipped),
          static_cast<unsigned long long>(volume.rowsCounted));
  return true;
}

bool CPostgresSqlConnector::StreamCombinationCounts(const std::string& begin,
                                                    const std::string& end,
                                                    const std::string& school,
                                                    const CombinationVisitor& visit,
                                                    QueryVolume& volume) {
  std::string sql;
  int valueCount = PeriodStatement(kCountPeriodSql, PeriodUses("", "$1", "$2", "$3"),
                                   school, kCountGroupingSql, sql);
  const char* values[] = {begin.c_str(), end.c_str(), school.c_str()};
  return StreamRows(sql, valueCount, values, [&](const PGresult* result) {
    std::uint64_t uses = NumberOf(ValueAt(result, 0, kUsesColumn));
    visit({ValueAt(result, 0, kLoginColumn), ValueAt(result, 0, kMachineColumn),
           ValueAt(result, 0, kSchoolColumn)},
          ValueAt(result, 0, kFeatureColumn), uses);
    volume.rowsCounted += uses;
  }, volume.rowsShipped);
}

namespace {

// What the planner's statistics say of the table; known is false without statistics.
struct TableStatistics {
  bool known = false;
  double rows = 0;
  double distinct[4] = {0, 0, 0, 0};  // login, machine, school, feature
  double width = 8;                   // of a row of the four texts and a count
};

TableStatistics ReadStatistics(PGconn* connection) {
  TableStatistics statistics;
  PgStatementResult read = RunStatement(connection, kColumnStatisticsSql, PGRES_TUPLES_OK);
  if (!read.ok()) return statistics;
  const PGresult* result = read.result.get();
  const char* columns[4] = {"teacher_login_name", "teacher_machine_name", "school_name",
                            "feature_name"};
  for (int row = 0; row < PQntuples(result); ++row) {
    statistics.rows = std::atof(PQgetvalue(result, row, 0));
    double values = std::atof(PQgetvalue(result, row, 2));
    for (int column = 0; column < 4; ++column) {
      if (std::string_view(PQgetvalue(result, row, 1)) != columns[column]) continue;
      statistics.distinct[column] = values >= 0 ? values : -values * statistics.rows;
      statistics.width += std::atof(PQgetvalue(result, row, 3));
    }
  }
  statistics.known = statistics.rows > 0;
  for (double values : statistics.distinct) {
    if (values <= 0) statistics.known = false;
  }
  return statistics;
}

// A login mostly stays on one or two machines in one school.
double ExpectedTeachers(const TableStatistics& statistics) {
  return std::max(statistics.distinct[0], statistics.distinct[1]);
}

// True when the statistics promise few combinations of teacher and feature, few bytes in all.
bool ExpectFewCombinations(const TableStatistics& statistics) {
  double combinations = ExpectedTeachers(statistics) * statistics.distinct[3];
  return statistics.known && combinations <= kFewCombinations &&
         combinations * statistics.width <= kFewCombinationBytes;
}

// True when the statistics promise so many teachers in narrow rows that counting the rows
// here is cheaper.
bool ExpectManyTeachers(const TableStatistics& statistics) {
  return statistics.known && statistics.width <= kNarrowRowBytes &&
         ExpectedTeachers(statistics) >= kManyTeachersShare * statistics.rows;
}

}  // namespace

bool CPostgresSqlConnector::QueryPeriodTotals(std::string begin, std::string end,
                                              std::string school,
                                              const PeriodTotalsVisitor& visit,
                                              QueryVolume& volume) {
  volume = QueryVolume();
  if (ReportIfNotConnected(connection)) return false;

  // Both statements see one snapshot, so that the chosen teachers' counts add up to their
  // totals.
  ScopedTransaction transaction(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY",
                                true);
  PeriodCounting counting = periodCounting;
  if (counting == PeriodCounting::kByStatistics) {
    TableStatistics statistics = ReadStatistics(connection.get());
    counting = ExpectFewCombinations(statistics) ? PeriodCounting::kCombinations
               : ExpectManyTeachers(statistics)  ? PeriodCounting::kRows
                                                 : PeriodCounting::kTotals;
  }
  PeriodConditions source = PeriodUses("", "$1", "$2", "$3");
  if (visit.use && counting == PeriodCounting::kCombinations) {
    bool read = StreamCombinationCounts(begin, end, school, visit.use, volume);
    transaction.End(read);
    return read;
  }
  std::string sql;
  const char* values[] = {begin.c_str(), end.c_str(), school.c_str()};
  std::uint64_t shipped = 0;
  bool read = false;
  if (counting == PeriodCounting::kRows) {
    // Rows shipped whole gain nothing from parallel workers, whose queues every row would pass:
    // the plain scan for them, the counting settings again for the statement after.
    transaction.ForShippingRows();
    PeriodStatement(kSelectPeriodUsesSql, source, school, "", sql);
    read = StreamPeriodCopy(sql, begin, end, school, {},
                            [&](std::span<std::string_view> fields) {
                              visit.teacher({fields[kLoginColumn], fields[kMachineColumn],
                                             fields[kSchoolColumn]},
                                            1);
                              visit.feature(fields[kFeatureColumn], 1);
                              ++volume.rowsCounted;
                            },
                            4, shipped);
    volume.rowsShipped += shipped;
    if (read) transaction.ForCountingAgain();
  } else {
    int valueCount =
        PeriodStatement(kTeacherTotalsSql, source, school, kTeacherTotalsGroupingSql, sql);
    read = StreamRows(sql, valueCount, values, [&](const PGresult* result) {
      visit.teacher({ValueAt(result, 0, kLoginColumn), ValueAt(result, 0, kMachineColumn),
                     ValueAt(result, 0, kSchoolColumn)},
                    NumberOf(ValueAt(result, 0, 3)));
    }, shipped);
    volume.rowsShipped += shipped;
    if (read) {
      PeriodStatement(kFeatureTotalsSql, source, school, kFeatureTotalsGroupingSql, sql);
      read = StreamRows(sql, valueCount, values, [&](const PGresult* result) {
        std::uint64_t uses = NumberOf(ValueAt(result, 0, 1));
        visit.feature(ValueAt(result, 0, 0), uses);
        volume.rowsCounted += uses;
      }, shipped);
      volume.rowsShipped += shipped;
    }
  }

  if (read) {
    std::vector<TeacherTexts> chosen = visit.chooseTeachers();
    if (!chosen.empty()) {
      PeriodStatement(kTeacherFeaturesSql, PeriodUses("f", "$4", "$5", "$6"), school,
                      kTeacherFeaturesGroupingSql, sql);
      // The statement takes the teachers' texts in its own order: machines, logins, schools.
      std::string machines = ArrayLiteral(chosen, kMachineText),
                  logins = ArrayLiteral(chosen, kLoginText),
                  schools = ArrayLiteral(chosen, kSchoolText);
      const char* teacherValues[] = {machines.c_str(), logins.c_str(), schools.c_str(),
                                     begin.c_str(),    end.c_str(),    school.c_str()};
      read = StreamRows(sql, school.empty() ? 5 : 6, teacherValues, [&](const PGresult* result) {
        std::uint64_t place = NumberOf(ValueAt(result, 0, 0));
        if (place < 1 || place > chosen.size()) return;
        visit.teacherFeature(place - 1, ValueAt(result, 0, 1), NumberOf(ValueAt(result, 0, 2)));
      }, shipped);
      volume.rowsShipped += shipped;
    }
  }
  transaction.End(read);
  if (!read) return false;
  VTL_LOG("rows shipped: %llu, rows of the period: %llu\n",
          static_cast<unsigned long long>(volume.rowsShipped),
          static_cast<unsigned long long>(volume.rowsCounted));
  return true;
}

bool CPostgresSqlConnector::StreamPeriodRows(std::string begin, std::string end,
                                             std::string school, const PeriodRowVisitor& visit,
                                             QueryVolume& volume) {
  // The period as one slice-less stream.
  return StreamPeriodRowsInSlices(begin, end, school, PeriodWeeks(), visit,
                                  [](std::size_t) { return true; }, volume);
}

bool CPostgresSqlConnector::StreamPeriodRowsInSlices(
    std::string begin, std::string end, std::string school,
    const PeriodWeeks& weeks, const PeriodRowVisitor& visit,
    const std::function<bool(std::size_t slice)>& sliceDone, QueryVolume& volume) {
  volume = QueryVolume();
  if (ReportIfNotConnected(connection)) return false;
  // Every slice from one snapshot, as one statement would read them.
  ScopedTransaction transaction(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  std::size_t slices = weeks.size();
  bool oneByOne = false;
  if (slices > 1 && slices <= kMostSlices) {
    PgStatementResult index = RunStatement(connection.get(), kTimeIndexSql, PGRES_TUPLES_OK);
    oneByOne = index.ok() && PQntuples(index.result.get()) == 1 &&
               std::string_view(PQgetvalue(index.result.get(), 0, 0)) == "t" &&
               std::atof(PQgetvalue(index.result.get(), 0, 1)) >= kOrderedByTime;
  }
  auto visitRow = [&](std::span<std::string_view> fields) {
    PeriodRow row {fields[kMachineColumn], fields[kLoginColumn], fields[kSchoolColumn],
                   fields[kFeatureColumn], fields[kTimeColumn]};
    ++volume.rowsCounted;
    visit(row);
  };
  constexpr std::size_t fieldCount = 5;
  // The statement of the period, or of the times from $4 (up to $5).
  auto statement = [&](bool from, bool to) {
    std::string sql;
    PeriodStatement(kSelectPeriodSql,
                    PeriodUses("", "$1", "$2", "$3",
                               from ? "$4" : nullptr, to ? "$5" : nullptr),
                    school, "", sql);
    return sql;
  };
  if (!oneByOne) {
    bool read = StreamPeriodCopy(statement(false, false), begin, end, school, {}, visitRow,
                                 fieldCount, volume.rowsShipped);
    transaction.End(read);
    if (!read) return false;
    for (std::size_t slice = 0; slice < slices; ++slice) sliceDone(slice);
    return true;
  }
  bool read = true, alone = true;
  for (std::size_t slice = 0; read && slice < slices; ++slice) {
    std::uint64_t rows = 0;
    if (alone) {
      // The last slice is bounded by the period's end alone: the midnight after a period that
      // ends on 294276-12-31 is past what the server's timestamps hold.
      bool last = slice + 1 == slices;
      std::string from = weeks.Boundary(slice);
      std::string to = last ? std::string() : weeks.Boundary(slice + 1);
      const char* limits[] = {from.c_str(), to.c_str()};
      read = StreamPeriodCopy(statement(true, !last), begin, end, school,
                              std::span<const char* const>(limits, last ? 1 : 2), visitRow,
                              fieldCount, rows);
      volume.rowsShipped += rows;
      if (read) alone = sliceDone(slice);
      continue;
    }
    // The rest of the period at once, then the slices it held.
    std::string boundary = weeks.Boundary(slice);
    const char* from[] = {boundary.c_str()};
    read = StreamPeriodCopy(statement(true, false), begin, end, school, from, visitRow,
                            fieldCount, rows);
    volume.rowsShipped += rows;
    for (; read && slice < slices; ++slice) sliceDone(slice);
  }
  transaction.End(read);
  return read;
}

bool CPostgresSqlConnector::StreamPeriodCopy(
    const std::string& statement, const std::string& begin, const std::string& end,
    const std::string& school, std::span<const char* const> more,
    const std::function<void(std::span<std::string_view>)>& visit, std::size_t fieldCount,
    std::uint64_t& rows) {
  // The rows come as COPY text: libpq hands over one buffer per row, where single-row mode
  // makes a whole result per row. COPY takes no parameters, so the values go as literals.
  rows = 0;
  std::string sql;
  std::vector<const char*> values = {begin.c_str(), end.c_str(), school.c_str()};
  values.insert(values.end(), more.begin(), more.end());
  if (!WithLiterals(connection.get(), statement, values, sql)) {
    // A value libpq cannot quote (not of the session's encoding) is refused as the server
    // would refuse it as a parameter, which closes the connection.
    std::string reason = TextOf(PQerrorMessage(connection.get()));
    VTL_LOG("get data failed: %s\n", reason.c_str());
    NoteFailureDetail(reason);
    connection.reset();
    return false;
  }
  sql = "COPY (" + sql + ") TO STDOUT";
  std::string_view fields[5];
  return StreamCopyRows(sql, [&](char* data, std::size_t length) {
    std::span<std::string_view> row(fields, fieldCount);
    if (!SplitCopyRow(data, length, row)) {
      throw std::runtime_error("a row of the COPY output has not the fields selected");
    }
    visit(row);
  }, rows);
}

bool CPostgresSqlConnector::StreamCopyRows(const std::string& sql,
                                           const std::function<void(char*, std::size_t)>& visit,
                                           std::uint64_t& rows) {
  rows = 0;
  StreamOutcome outcome;
  if (!PQsendQuery(connection.get(), sql.c_str())) {
    outcome.Fail(TextOf(PQerrorMessage(connection.get())));
  }
  // Every result is read, also after a failure, until libpq says the command is done; the rows
  // of a COPY are all read, so that the connection stays usable after a visit that failed.
  bool copyBroken = false;  // PQgetCopyData failed: no further row can be read
  for (;;) {
    PgResultPtr result(PQgetResult(connection.get()));
    if (!result) break;
    if (PQresultStatus(result.get()) == PGRES_COPY_OUT && copyBroken) {
      outcome.Fail(TextOf(PQerrorMessage(connection.get())));
      break;
    }
    if (PQresultStatus(result.get()) != PGRES_COPY_OUT) {
      std::string failure = StatusFailure(connection.get(), result.get(), PGRES_COMMAND_OK);
      if (!failure.empty()) outcome.Fail(failure);
      continue;
    }
    for (;;) {
      char* buffer = nullptr;
      int length = PQgetCopyData(connection.get(), &buffer, 0);
      // -1: the rows are done; -2: an error, which the next result gives.
      if (length == -2) copyBroken = true;
      if (length < 0) break;
      std::unique_ptr<char, decltype(&PQfreemem)> row(buffer, &PQfreemem);
      outcome.VisitRow([&] { visit(row.get(), static_cast<std::size_t>(length)); }, rows);
    }
  }
  return outcome.Report(connection);
}

bool CPostgresSqlConnector::FindSchoolsNamedAlike(const std::string& begin,
                                                  const std::string& end,
                                                  const std::string& school,
                                                  std::vector<std::string>& names) {
  names.clear();
  if (ReportIfNotConnected(connection)) return false;
  const char* values[] = {begin.c_str(), end.c_str(), school.c_str()};
  PgStatementResult found =
      RunAlone(connection, "BEGIN READ ONLY", kSchoolsNamedAlikeSql, PGRES_TUPLES_OK, values);
  if (!found.ok()) {
    NoteFailureDetail(found.failure);
    return false;
  }
  for (int row = 0; row < PQntuples(found.result.get()); ++row) {
    names.emplace_back(PQgetvalue(found.result.get(), row, 0),
                       static_cast<std::size_t>(PQgetlength(found.result.get(), row, 0)));
  }
  return true;
}

bool CPostgresSqlConnector::InsertData(const UsageRecord& record) {
  if (!connection) {
    VTL_LOG("postgres not connected");
    return false;
  }

  const char* values[] = {record.teacherMachineName.c_str(), record.teacherLoginName.c_str(),
                          record.schoolName.c_str(), record.featureName.c_str(),
                          record.time.c_str()};
  PgStatementResult insert = RunAlone(connection, "BEGIN", kInsertSql, PGRES_COMMAND_OK, values);
  if (insert.ok()) {
    VTL_LOG("Data inserted into DB");
    return true;
  }
  VTL_LOG("Insert Data failed %i\n", static_cast<int>(insert.status));
  VTL_LOG("Error: %s", insert.failure.c_str());
  NoteFailureDetail(insert.failure);
  return false;
}

bool CPostgresSqlConnector::CheckConnection(bool force, std::string host,
                                            std::string databaseName, std::string userName,
                                            std::string password, int port) {
  if (!connection) {
    VTL_LOG("postgresql isn't connected");
    return Connect(host, databaseName, userName, password, port);
  }
  if (PQstatus(connection.get()) == CONNECTION_OK && !force) return true;

  VTL_LOG("postgresql had disconnected, Reconnect");
  Close();
  return Connect(host, databaseName, userName, password, port);
}

bool CPostgresSqlConnector::CreateTable() {
  // The table is created only where it does not exist. Whatever else keeps it from being read
  // (no right to read it, a lost connection) is the server's to say when the period is read.
  PgStatementResult exists =
      RunAlone(connection, "BEGIN READ ONLY", kTableExistsSql, PGRES_TUPLES_OK);
  if (!exists.ok() || PQntuples(exists.result.get()) != 1) {
    VTL_LOG("Cannot tell whether feature_statistic exists: %s", exists.failure.c_str());
    NoteFailureDetail(exists.failure);
    return false;
  }
  if (std::string_view(PQgetvalue(exists.result.get(), 0, 0)) == "t") return true;

  if (!RunAlone(connection, "BEGIN", kCreateFeatureStatisticSql, PGRES_COMMAND_OK).ok()) {
    VTL_LOG("Faield to create feature_statistic table");
    return false;
  }
  // Rows arrive in the order of time, so a block range index on time is small and lets a
  // period read only its own part of the table. Only on a table made here: an index on an
  // existing table is its DBA's to add. A table without it still works.
  bool indexed = RunAlone(connection, "BEGIN", kCreateTimeIndexSql, PGRES_COMMAND_OK).ok();
  if (!indexed) VTL_LOG("Failed to create the time index of feature_statistic");
  return true;
}

void CPostgresSqlConnector::Close() { connection.reset(); }

bool ConnectToDatabase() {
  VTL_LOG("ConnectToDatabase called");
  if (DbConnector) {
    VTL_LOG("Closing existing DB connection");
    DbConnector.reset();
  }

  if (const char* missing = FirstMissingSetting(DbSettings, LastSettingsSource())) {
    VTL_LOG("No database configuration or missing parts");
    NoteFailureDetail(std::string("the database settings have no ") + missing);
    return false;
  }

  auto connector = std::make_unique<CPostgresSqlConnector>();
  const CPostgresSqlConnector& postgres = *connector;
  DbConnector = std::move(connector);
  bool connected = false;
  for (int attempt = 1; attempt <= kConnectAttempts && !connected; ++attempt) {
    // Fresh copies of the settings for every attempt.
    connected = DbConnector->Connect(DbSettings.server, DbSettings.databaseName,
                                     DbSettings.userName, DbSettings.password,
                                     static_cast<int>(DbSettings.port));
    if (connected) break;
    std::string reason = TakeFailureDetail();
    bool lasting = postgres.PasswordWasMissing() || IsLastingRefusal(reason);
    std::string seconds = std::to_string(kPauseAfterFailedAttemptMs / 1000);
    std::string outlook = lasting ? "waiting cannot help, so no further attempt is made"
                          : attempt < kConnectAttempts ? "next attempt in " + seconds + " s"
                                                       : "waiting " + seconds + " s before giving up";
    PrintFailureReason("connection attempt " + std::to_string(attempt) + " of " +
                       std::to_string(kConnectAttempts) + " failed: " + reason + "; " + outlook);
    NoteFailureDetail(reason);
    if (lasting) break;
    // The pause follows every failed attempt that waiting may heal, the last one included.
    platform::Pause(kPauseAfterFailedAttemptMs);
  }

  if (!connected) {
    // The detail noted by the last attempt (the server's reason) stays for the caller.
    VTL_LOG("Failed to connect ot DB, tried %i times", kConnectAttempts);
    DbConnector.reset();
    return false;
  }

  VTL_LOG("Connected to DB");
  DbConnector->CreateTable();  // a table that cannot be created is only logged
  return true;
}
