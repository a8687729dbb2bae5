#include "db/copy_row_reader.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "db/pg_session.h"
#include "db/pg_statement.h"

namespace {

// What every binary COPY stream begins with.
constexpr std::string_view kBinaryCopySignature("PGCOPY\n\377\r\n\0", 11);

// Reads the big-endian Number at at and moves past it, if all its bytes are there.
template <typename Number>
bool TakeNumber(const char*& at, const char* end, Number& number) {
  using Bits = std::make_unsigned_t<Number>;
  if (static_cast<std::size_t>(end - at) < sizeof(Number)) return false;
  Bits value = 0;
  for (std::size_t i = 0; i < sizeof(Number); ++i) {
    value = static_cast<Bits>(value << 8 | static_cast<unsigned char>(at[i]));
  }
  number = static_cast<Number>(value);
  at += sizeof(Number);
  return true;
}

}  // namespace

bool ReadBinaryCopyMessage(const char* data, std::size_t length, BinaryCopyState& state,
                           std::span<std::string_view> fields,
                           const std::function<void(std::span<std::string_view>)>& visit) {
  const char* at = data;
  const char* end = data + length;
  if (!state.headerRead) {
    if (length < kBinaryCopySignature.size() ||
        std::string_view(at, kBinaryCopySignature.size()) != kBinaryCopySignature) {
      return false;
    }
    at += kBinaryCopySignature.size();
    std::int32_t flags = 0, extension = 0;
    // The high half of the flags marks what a reader must understand (the rows' OIDs among
    // them, never asked for here); the low half what it may pass over.
    if (!TakeNumber(at, end, flags) || (static_cast<std::uint32_t>(flags) >> 16) != 0) {
      return false;
    }
    if (!TakeNumber(at, end, extension) || extension < 0 || extension > end - at) return false;
    at += extension;
    state.headerRead = true;
  }
  while (at < end) {
    if (state.ended) return false;
    std::int16_t count = 0;
    if (!TakeNumber(at, end, count)) return false;
    if (count == -1) {
      state.ended = true;
      continue;
    }
    if (count < 0 || static_cast<std::size_t>(count) != fields.size()) return false;
    for (std::string_view& field : fields) {
      std::int32_t size = 0;
      if (!TakeNumber(at, end, size) || size < -1 || size > end - at) return false;
      if (size == -1) {
        field = std::string_view();
        continue;
      }
      field = std::string_view(at, static_cast<std::size_t>(size));
      at += size;
    }
    visit(fields);
  }
  return true;
}

bool ReadBinaryInt32(std::string_view field, std::int32_t& value) {
  const char* at = field.data();
  return field.size() == sizeof value && TakeNumber(at, at + field.size(), value);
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
  sql = "COPY (" + sql + ") TO STDOUT (FORMAT binary)";
  std::vector<std::string_view> fields(fieldCount);
  BinaryCopyState state;
  std::uint64_t messages = 0;
  bool read = StreamCopyData(connection, sql, [&](char* data, std::size_t length) {
    if (!ReadBinaryCopyMessage(data, length, state, fields, [&](std::span<std::string_view> row) {
          ++rows;
          visit(row);
        })) {
      throw std::runtime_error("a message of the COPY output is not rows of the fields selected");
    }
  }, messages, failure);
  if (read && !state.ended) {
    failure = "the COPY output ended before its trailer";
    return false;
  }
  return read;
}
