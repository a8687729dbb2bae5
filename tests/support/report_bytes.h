// Report bytes: written by a writer, built from lines, split into lines.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/usage_record.h"
#include "tests/support/temp_dir.h"

// The bytes of a report file: every line followed by CR LF.
inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The lines of a report without their CR LF; fails the calling test when the last line has
// no CR LF.
inline std::vector<std::string> LinesOf(const std::string& report) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = report.find("\r\n"); end != std::string::npos;
       end = report.find("\r\n", start)) {
    lines.push_back(report.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, report.size()) << "the last line has no CR LF";
  return lines;
}

// One of the report writers.
using ReportWriter = bool (*)(std::string, const UsageRecordList&);

// The bytes writer writes for records, read back from a file in a folder of its own; fails the
// calling test when the writer reports a failure.
inline std::string WrittenReport(ReportWriter writer, const UsageRecordList& records) {
  TempDir dir;
  std::string path = dir / "report.csv";
  EXPECT_TRUE(writer(path, records));
  return ReadFileBytes(path);
}
