// Small helpers for checking what code printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// How often part occurs in text.
inline int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// What an operation writes to standard output.
template <typename Operation>
std::string CapturedOutput(Operation operation) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  operation();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}
