// Reading a statement's rows as the output of COPY (...) TO STDOUT: libpq hands over one buffer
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

// Where a stream of binary COPY output stands: before its header, among its rows, or past its
// trailer.
struct BinaryCopyState {
  bool headerRead = false;
  bool ended = false;
};

// Reads one message of binary COPY output as libpq hands it over: the header first if the
// stream has not had it, then whole rows, each handed to visit as fields.size() fields (views
// into data: a text as its bytes, any other type in the server's binary form, a null value as
// the empty text), or the trailer. False when the message is not that: a header not COPY's or
// with a flag this reader does not know, a field count other than fields.size() or the
// trailer's, a length that runs past the message, anything after the trailer.
bool ReadBinaryCopyMessage(const char* data, std::size_t length, BinaryCopyState& state,
                           std::span<std::string_view> fields,
                           const std::function<void(std::span<std::string_view>)>& visit);

// The 4-byte integer (int4) a binary COPY field holds, the highest byte first; false when the
// field is not 4 bytes long.
bool ReadBinaryInt32(std::string_view field, std::int32_t& value);

// The statement with its parameters $1 to $n replaced by the values as quoted literals; false
// when libpq cannot quote a value (it says why in the connection's error message). One pass
// over the statement, so that a value holding "$1" stays the value it is.
bool WithLiterals(PGconn* connection, const std::string& statement,
                  std::span<const char* const> values, std::string& sql);

// Runs statement, with values for its $1 to $n, as a binary COPY and hands each row's fieldCount
// fields (as ReadBinaryCopyMessage gives them) to visit as it arrives, counting the rows; the views
// are valid only during the call. Binary, not text: the server then spares the scan of every byte
// for what text COPY escapes, and this side the search for tabs and backslashes. Reads to the end
// whatever happens, so that the connection stays usable; failures are reported into failure as
// StreamOutcome reports them (a value that cannot be quoted as a statement that failed), and a
// stream that ends before its trailer fails.
bool ReadCopyRows(PgConnectionPtr& connection, const std::string& statement,
                  std::span<const char* const> values, std::size_t fieldCount,
                  const std::function<void(std::span<std::string_view>)>& visit,
                  std::uint64_t& rows, std::string& failure);
