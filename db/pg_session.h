// The connector's session with the server: opening it (and trying again), the transactions its
// statements run in, and how a failed statement or stream is told and what it costs the
// connection.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>

#include "db/pg_handles.h"
#include "db/pg_statement.h"

// What opening a session gave: a connection set up for the tool's statements, or why not.
struct OpenedSession {
  // Null when the connection was made but could not be set up; a connection libpq reports as
  // bad is kept, as a failed handle is until the next Connect or Close.
  PgConnectionPtr connection;
  bool ok = false;
  // The server asked for a password and none was there (see PasswordWasMissing).
  bool passwordMissing = false;
  std::string failure;  // why not, when not ok
};

// Connects with libpq, every setting taken as the value it is and an empty one left to libpq's
// environment and defaults (port 0 too), then sets the session's date style to ISO and, for a
// SQL_ASCII database, its client encoding to SQL_ASCII. A failure is logged, and told in failure.
OpenedSession OpenSession(const std::string& host, const std::string& databaseName,
                          const std::string& userName, const std::string& password, int port);

// How one attempt to connect went.
struct ConnectAttempt {
  bool connected = false;
  bool passwordMissing = false;  // the server asked for a password and none was there
  std::string failure;           // why not, when not connected
};

// Calls attempt up to three times, until it connects, with a pause after every failed one;
// after each failure standard error says why and what comes next. A failure that waiting cannot
// mend (passwordMissing, or IsLastingFailure) ends the attempts at once, without a pause.
// False when no attempt connected, with the last attempt's reason in failure.
bool ConnectWithAttempts(const std::function<ConnectAttempt()>& attempt, std::string& failure);

// True for a failure that waiting cannot mend: the server turned the login down, the role or
// database does not exist, or the server's certificate does not verify (another host's name, an
// authority not trusted, expired) or there is no root certificate to verify it with.
bool IsLastingFailure(const std::string& reason);

// The functions below that report a failure log it and put its reason in failure, the
// connector's reason of its latest failure.

// False when there is a connection; otherwise says so, as every query does, and true.
bool ReportIfNotConnected(const PgConnectionPtr& connection, std::string& failure);

// A statement failed: reports reason and gives up the connection.
void DropAfterFailedStatement(PgConnectionPtr& connection, const std::string& reason,
                              std::string& failure);

// The rows of a result could not be taken (description: what the exception said): reports it;
// the connection stays.
void ReportUnreadableRows(const std::string& description, std::string& failure);

// A libpq text, or the empty text for a null pointer.
std::string TextOf(const char* text);

// What an exception says, for the reason a result's rows could not be read.
std::string DescriptionOf(const std::exception& error);

// A transaction around the tool's statements, with the safe search path local to it and, for
// counting, the settings that make the server count in a hash table; it ends with them,
// whichever way it ends, and rolls back when left without End. A session that cannot take the
// counting settings still counts, only more slowly.
class ScopedTransaction {
 public:
  // begin: its BEGIN statement. withSettings: the counting statements' settings; a transaction
  // that only streams rows goes without (zero parallel costs would pass every row through a
  // parallel worker's queue).
  ScopedTransaction(const PgConnectionPtr& connection, const char* begin,
                    bool withSettings = false);
  ~ScopedTransaction() { End(false); }
  ScopedTransaction(const ScopedTransaction&) = delete;
  ScopedTransaction& operator=(const ScopedTransaction&) = delete;

  // Commits after statements that succeeded, otherwise rolls back; a failed statement has
  // closed the connection, which ends the transaction too.
  void End(bool succeeded);

  // For a statement that ships rows: parallel plans costed as usual again, if the counting
  // settings had changed that; then the counting settings again for the statements after.
  void ForShippingRows();
  void ForCountingAgain();

 private:
  bool Open(const char* begin);

  const PgConnectionPtr& connection_;
  std::string settings_;
  bool open_ = false;
};

// One statement in a transaction of its own (begin: its BEGIN), with the safe search path;
// committed when it succeeded, rolled back otherwise.
PgStatementResult RunAlone(const PgConnectionPtr& connection, const char* begin, const char* sql,
                           ExecStatusType expected, std::span<const char* const> values = {});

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

  // Reports a failure; a statement that failed gives up the connection. True when nothing
  // failed.
  bool Report(PgConnectionPtr& connection, std::string& failure) const;
};

// Runs sql (valueCount text parameters) in single-row mode and hands each row's result to
// visit, counting the rows; always reads the results to their end, so that the connection
// stays usable. Failures as StreamOutcome reports them.
bool StreamResultRows(PgConnectionPtr& connection, const std::string& sql, int valueCount,
                      const char* const* values,
                      const std::function<void(const PGresult*)>& visit, std::uint64_t& rows,
                      std::string& failure);
