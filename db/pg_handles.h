// Owning handles for libpq objects: a result is cleared and a connection finished on every
// path that leaves their scope.
#pragma once

#include <libpq-fe.h>

#include <memory>

struct PgResultClear {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PgResultPtr = std::unique_ptr<PGresult, PgResultClear>;

struct PgConnectionFinish {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using PgConnectionPtr = std::unique_ptr<PGconn, PgConnectionFinish>;
