#include "db/copy_row_reader.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "db/pg_session.h"
#include "db/pg_statement.h"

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

namespace {

// Runs sql, a COPY ... TO STDOUT, and hands each row's text (ending in a newline; the buffer is
// the caller's to change during the call) to visit.
bool StreamCopyData(PgConnectionPtr& connection, const std::string& sql,
                    const std::function<void(char*, std::size_t)>& visit, std::uint64_t& rows,
                    std::string& failure) {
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
  return outcome.Report(connection, failure);
}

}  // namespace

bool ReadCopyRows(PgConnectionPtr& connection, const std::string& statement,
                  std::span<const char* const> values, std::size_t fieldCount,
                  const std::function<void(std::span<std::string_view>)>& visit,
                  std::uint64_t& rows, std::string& failure) {
  rows = 0;
  std::string sql;
  if (!WithLiterals(connection.get(), statement, values, sql)) {
    // A value libpq cannot quote (not of the session's encoding) is refused as the server
    // would refuse it as a parameter, which closes the connection.
    DropAfterFailedStatement(connection, TextOf(PQerrorMessage(connection.get())), failure);
    return false;
  }
  sql = "COPY (" + sql + ") TO STDOUT";
  std::vector<std::string_view> fields(fieldCount);
  return StreamCopyData(connection, sql, [&](char* data, std::size_t length) {
    std::span<std::string_view> row(fields);
    if (!SplitCopyRow(data, length, row)) {
      throw std::runtime_error("a row of the COPY output has not the fields selected");
    }
    visit(row);
  }, rows, failure);
}
