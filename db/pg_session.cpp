#include "db/pg_session.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "common/diagnostic_log.h"
#include "common/failure_reason.h"
#include "db/counting_settings.h"
#include "db/statements.h"
#include "platform/platform.h"

namespace {

constexpr int kConnectAttempts = 3;
constexpr unsigned kPauseAfterFailedAttemptMs = 20000;

// "！" in the GB2312 code page, as the messages have always ended.
#define VTL_FULL_WIDTH_EXCLAMATION "\xA3\xA1"

// Where libpq looks for a password file when PGPASSFILE names none, for messages.
#ifdef _WIN32
constexpr const char* kLibpqPasswordFile = "%APPDATA%\\postgresql\\pgpass.conf";
#else
constexpr const char* kLibpqPasswordFile = "~/.pgpass";
#endif

// The counting statements' settings for this session: those of the server's defaults and
// configuration file that the counting wants changed; empty when they cannot be read.
std::string CountingSettingsOf(PGconn* connection) {
  PgStatementResult now =
      RunStatement(connection, pgsql::kCountingSettingsNowSql, PGRES_TUPLES_OK);
  if (!now.ok()) return "";
  std::vector<ServerSetting> current;
  for (int row = 0; row < PQntuples(now.result.get()); ++row) {
    current.push_back({PQgetvalue(now.result.get(), row, 0), PQgetvalue(now.result.get(), row, 1),
                       PQgetvalue(now.result.get(), row, 2)});
  }
  return CountingSettingsFor(current);
}

// The reason a connection libpq reports as bad failed, told in full when it was for want of a
// password; notes whether it was.
std::string BadConnectionReason(PGconn* connection, bool& passwordMissing) {
  std::string reason = TextOf(PQerrorMessage(connection));
  // libpq has looked for the password where it looks on this system; only it knows.
  passwordMissing = PQconnectionNeedsPassword(connection) != 0;
  if (!passwordMissing) return reason;
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  return "the server asks for a password and none is given: the settings have none, and "
         "neither PGPASSWORD nor libpq's password file (PGPASSFILE, or " +
         std::string(kLibpqPasswordFile) + ") nor a service has one for this server, "
         "port, database and user (" + reason + ")";
}

// Makes a new connection's session fit for the tool's statements; false (logged, and why in
// failure) when it cannot be.
bool SetUpSession(PGconn* connection, const std::string& databaseName, std::string& failure) {
  PgStatementResult dateStyle =
      RunStatement(connection, pgsql::kSetDateStyleSql, PGRES_COMMAND_OK);
  if (!dateStyle.ok()) {
    // Without the ISO style every time text would be unreadable to the reports, so such a
    // session is not kept.
    VTL_LOG("Connection db [%s] failed! %s\n", databaseName.c_str(), dateStyle.failure.c_str());
    failure = TrimmedReason("cannot set the session's date style: " + dateStyle.failure);
    return false;
  }
  // A SQL_ASCII database keeps bytes in no known encoding, which UTF-8 would refuse in a school
  // given with -s: they pass through as they are, as they always did.
  const char* serverEncoding = PQparameterStatus(connection, "server_encoding");
  if (serverEncoding != nullptr && std::strcmp(serverEncoding, "SQL_ASCII") == 0 &&
      PQsetClientEncoding(connection, "SQL_ASCII") != 0) {
    failure = TrimmedReason("cannot set the session's client encoding: " +
                            TextOf(PQerrorMessage(connection)));
    return false;
  }
  return true;
}

}  // namespace

OpenedSession OpenSession(const std::string& host, const std::string& databaseName,
                          const std::string& userName, const std::string& password, int port) {
  // A port read as 4294967295 is handed on as "-1", as the signed value it is stored as.
  // Port 0 (no port in the settings) is left to libpq.
  const std::string portText = port == 0 ? "" : std::to_string(static_cast<std::int32_t>(port));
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

  OpenedSession opened;
  opened.connection.reset(PQconnectdbParams(keys, values, 0));
  if (PQstatus(opened.connection.get()) == CONNECTION_BAD) {
    std::string reason = BadConnectionReason(opened.connection.get(), opened.passwordMissing);
    VTL_LOG("Connection db [%s] failed! %s\n", databaseName.c_str(), reason.c_str());
    opened.failure = TrimmedReason(reason);
    return opened;
  }
  opened.ok = SetUpSession(opened.connection.get(), databaseName, opened.failure);
  if (!opened.ok) opened.connection.reset();
  return opened;
}

bool ConnectWithAttempts(const std::function<ConnectAttempt()>& attempt, std::string& failure) {
  std::string reason;
  for (int number = 1; number <= kConnectAttempts; ++number) {
    ConnectAttempt tried = attempt();
    if (tried.connected) return true;
    reason = std::move(tried.failure);
    bool lasting = tried.passwordMissing || IsLastingFailure(reason);
    std::string seconds = std::to_string(kPauseAfterFailedAttemptMs / 1000);
    std::string outlook = lasting ? "waiting cannot help, so no further attempt is made"
                          : number < kConnectAttempts
                              ? "next attempt in " + seconds + " s"
                              : "waiting " + seconds + " s before giving up";
    PrintFailureReason("connection attempt " + std::to_string(number) + " of " +
                       std::to_string(kConnectAttempts) + " failed: " + reason + "; " + outlook);
    if (lasting) break;
    // The pause follows every failed attempt that waiting may heal, the last one included.
    platform::Pause(kPauseAfterFailedAttemptMs);
  }
  VTL_LOG("Failed to connect ot DB, tried %i times", kConnectAttempts);
  // The last attempt's reason (the server's) is the caller's.
  failure = reason;
  return false;
}

// SQLSTATE class 28 (a wrong password, no pg_hba.conf entry) and 3D, and libpq's own refusals
// of the server's certificate under sslmode verify-ca or verify-full: OpenSSL's verdict on the
// chain ("certificate verify failed": an authority not trusted, an expired certificate), a name
// that is not the host's, a root certificate file that is missing or unreadable. libpq gives a
// failed connection's reason as text only, so these words are looked for; a reason in another
// language is taken as one that waiting may heal.
bool IsLastingFailure(const std::string& reason) {
  for (const char* words :
       {"password authentication failed", "authentication failed for user",
        "no pg_hba.conf entry", "pg_hba.conf rejects connection", "certificate verify failed",
        "does not match host name", "could not get server's host name from server certificate",
        "could not read root certificate file"}) {
    if (reason.find(words) != std::string::npos) return true;
  }
  for (const char* kind : {"role \"", "database \"", "root certificate file \""}) {
    std::size_t at = reason.find(kind);
    if (at != std::string::npos && reason.find("\" does not exist", at) != std::string::npos) {
      return true;
    }
  }
  return false;
}

bool ReportIfNotConnected(const PgConnectionPtr& connection, std::string& failure) {
  if (connection) return false;
  VTL_LOG("PostgresSql don't be connected" VTL_FULL_WIDTH_EXCLAMATION "\n");
  failure = "not connected to the database";
  return true;
}

void DropAfterFailedStatement(PgConnectionPtr& connection, const std::string& reason,
                              std::string& failure) {
  VTL_LOG("get data failed: %s\n", reason.c_str());
  failure = TrimmedReason(reason);
  connection.reset();
}

void ReportUnreadableRows(const std::string& description, std::string& failure) {
  VTL_LOG("postgresql read data result failure" VTL_FULL_WIDTH_EXCLAMATION "error: %s\n",
          description.c_str());
  failure = TrimmedReason("cannot read the rows of the result: " + description);
}

std::string TextOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

std::string DescriptionOf(const std::exception& error) {
  const char* description = error.what();
  return description != nullptr && *description != '\0' ? description : "Unknown exception";
}

ScopedTransaction::ScopedTransaction(const PgConnectionPtr& connection, const char* begin,
                                     bool withSettings)
    : connection_(connection) {
  open_ = Open(begin);
  if (!open_ || !withSettings) return;
  settings_ = CountingSettingsOf(connection_.get());
  if (settings_.empty()) return;
  if (!RunStatement(connection_.get(), settings_.c_str(), PGRES_COMMAND_OK).ok()) {
    settings_.clear();
    RunStatement(connection_.get(), pgsql::kRollbackSql, PGRES_COMMAND_OK);
    open_ = Open(begin);
  }
}

void ScopedTransaction::End(bool succeeded) {
  if (open_ && connection_) {
    RunStatement(connection_.get(), succeeded ? pgsql::kCommitSql : pgsql::kRollbackSql,
                 PGRES_COMMAND_OK);
  }
  open_ = false;
}

void ScopedTransaction::ForShippingRows() {
  if (LowersParallelTupleCost(settings_)) {
    RunStatement(connection_.get(), pgsql::kStreamingSettingSql, PGRES_COMMAND_OK);
  }
}

void ScopedTransaction::ForCountingAgain() {
  if (LowersParallelTupleCost(settings_)) {
    RunStatement(connection_.get(), settings_.c_str(), PGRES_COMMAND_OK);
  }
}

bool ScopedTransaction::Open(const char* begin) {
  if (!RunStatement(connection_.get(), begin, PGRES_COMMAND_OK).ok()) return false;
  if (RunStatement(connection_.get(), pgsql::kSearchPathSql, PGRES_TUPLES_OK).ok()) return true;
  RunStatement(connection_.get(), pgsql::kRollbackSql, PGRES_COMMAND_OK);
  return false;
}

PgStatementResult RunAlone(const PgConnectionPtr& connection, const char* begin, const char* sql,
                           ExecStatusType expected, std::span<const char* const> values) {
  ScopedTransaction transaction(connection, begin);
  PgStatementResult result = RunStatement(connection.get(), sql, expected, values);
  transaction.End(result.ok());
  return result;
}

bool StreamOutcome::Report(PgConnectionPtr& connection, std::string& failure) const {
  if (failed) {
    DropAfterFailedStatement(connection, reason, failure);
    return false;
  }
  if (visitFailed) {
    ReportUnreadableRows(reason, failure);
    return false;
  }
  return true;
}

bool StreamResultRows(PgConnectionPtr& connection, const std::string& sql, int valueCount,
                      const char* const* values,
                      const std::function<void(const PGresult*)>& visit, std::uint64_t& rows,
                      std::string& failure) {
  rows = 0;
  StreamOutcome outcome;
  if (!PQsendQueryParams(connection.get(), sql.c_str(), valueCount, nullptr, values, nullptr,
                         nullptr, 0) ||
      !PQsetSingleRowMode(connection.get())) {
    outcome.Fail(TextOf(PQerrorMessage(connection.get())));
    // Whatever was sent is read to its end before the connection goes.
    while (PgResultPtr(PQgetResult(connection.get()))) {
    }
    return outcome.Report(connection, failure);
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
  return outcome.Report(connection, failure);
}
