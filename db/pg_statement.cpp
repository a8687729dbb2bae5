#include "db/pg_statement.h"

#include <charconv>

std::string StatusFailure(PGconn* connection, const PGresult* result, ExecStatusType expected) {
  ExecStatusType status = PQresultStatus(result);
  if (status == expected) return std::string();
  std::string failure = PQresultErrorMessage(result);
  // The connection's text gathers every error of the statement, of which the result holds only
  // the last: the server's reason for ending a session comes before "server closed the
  // connection unexpectedly". It also stands in when there is no result (out of memory).
  std::string all = connection != nullptr ? PQerrorMessage(connection) : "";
  if (all.size() > failure.size() && all.find(failure) != std::string::npos) failure = all;
  if (failure.empty()) failure = std::string("unexpected result: ") + PQresStatus(status);
  return failure;
}

PgStatementResult RunStatement(PGconn* connection, const char* sql, ExecStatusType expected,
                               std::span<const char* const> values) {
  PgStatementResult outcome;
  // PQexec only without parameters: it is the call that also takes several statements at once.
  if (values.empty()) {
    outcome.result.reset(PQexec(connection, sql));
  } else {
    outcome.result.reset(PQexecParams(connection, sql, static_cast<int>(values.size()), nullptr,
                                      values.data(), nullptr, nullptr, 0));
  }
  outcome.status = PQresultStatus(outcome.result.get());
  outcome.failure = StatusFailure(connection, outcome.result.get(), expected);
  return outcome;
}

std::string_view ValueAt(const PGresult* result, int row, int column) {
  return std::string_view(PQgetvalue(result, row, column),
                          static_cast<std::size_t>(PQgetlength(result, row, column)));
}

std::uint64_t NumberOf(std::string_view text) {
  std::uint64_t number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}
