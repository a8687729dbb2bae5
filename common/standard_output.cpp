/*
 * Runs a printing callback, flushes both the C++ stream and the C stream, and turns any failure
 * into a readable reason.
 */
#include "common/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

std::string PrintToStandardOutput(const std::function<void()>& print) {
  // Cleared first so that a failure that sets no errno is reported as EIO rather than as an older
  // error.
  errno = 0;
  print();
  std::cout.flush();
  if (std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout)) return "";
  int error = errno != 0 ? errno : EIO;
  return std::strerror(error);
}
