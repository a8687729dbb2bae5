// Exit statuses of VtlDataQuery, documented in the README.
#pragma once

enum ExitStatus : int {
  kExitSuccess = 0,  // the run did its job (a period without rows included), or -h
  kExitFailure = 1,  // settings, connection, query, output folder or a report file failed
  kExitUsage = 2,    // the command line was wrong and the usage was printed
};
