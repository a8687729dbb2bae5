// Running one statement and checking its result against the one status it should have.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "db/pg_handles.h"

// One statement's result, owned, with the verdict on its status.
struct PgStatementResult {
  PgResultPtr result;  // null only when libpq ran out of memory
  ExecStatusType status = PGRES_FATAL_ERROR;
  std::string failure;  // the server's message; empty when the status was the expected one

  bool ok() const { return failure.empty(); }
};

// Runs sql (with the text parameters values, if any; then sql must be a single statement) and
// checks that its status is expected; otherwise failure holds the server's message.
PgStatementResult RunStatement(PGconn* connection, const char* sql, ExecStatusType expected,
                               std::span<const char* const> values = {});

// The check alone, for a result that came otherwise (a streamed statement's): empty when result
// has the status expected, otherwise the server's message for it, with the statement's earlier
// errors that the connection kept, or libpq's own text when there is none; never empty then.
std::string StatusFailure(PGconn* connection, const PGresult* result, ExecStatusType expected);

// The text in column of row of result; empty for a null value.
std::string_view ValueAt(const PGresult* result, int row, int column);

// A count as the server writes it; 0 when the text is no number.
std::uint64_t NumberOf(std::string_view text);
