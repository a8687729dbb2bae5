// Reading a statement's rows as the text of COPY (...) TO STDOUT: libpq hands over one buffer
// per row, where single-row mode makes a whole result per row. COPY takes no parameters, so
// the statement's values go into it as quoted literals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "db/pg_handles.h"

// One field of a row of text COPY output, from its first byte up to (not including) end, with
// its backslash escapes decoded in place (a decoded field is never longer); \N alone is a null
// value, the empty text.
std::string_view CopyField(char* first, char* end);

// Splits one row of text COPY output (tabs between the fields, a newline at the end) into its
// fields, decoded in place; false unless it holds exactly fields.size() of them.
bool SplitCopyRow(char* data, std::size_t length, std::span<std::string_view> fields);

// The statement with its parameters $1 to $n replaced by the values as quoted literals; false
// when libpq cannot quote a value (it says why in the connection's error message). One pass
// over the statement, so that a value holding "$1" stays the value it is.
bool WithLiterals(PGconn* connection, const std::string& statement,
                  std::span<const char* const> values, std::string& sql);

// Runs statement, with values for its $1 to $n, as a COPY and hands each row's fieldCount fields
// (a null value as the empty text) to visit as it arrives, counting the rows; the texts are
// valid only during the call. Reads to the end whatever happens, so that the connection stays
// usable; failures are reported into failure as StreamOutcome reports them (a value that
// cannot be quoted as a statement that failed).
bool ReadCopyRows(PgConnectionPtr& connection, const std::string& statement,
                  std::span<const char* const> values, std::size_t fieldCount,
                  const std::function<void(std::span<std::string_view>)>& visit,
                  std::uint64_t& rows, std::string& failure);
