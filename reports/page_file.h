// A summary page (HTML) while it is written: its lines as those of a Windows text file,
// whatever the platform (reports/report_file.h).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "reports/report_file.h"

class PageFile : public ReportFile {
 public:
  explicit PageFile(std::string path) : ReportFile(std::move(path)) {}

  // Writes the whole page: every line feed in it stored as CR LF, and CR LF after its last
  // line. False once anything has failed.
  bool WritePage(std::string_view page) { return WriteLine(page); }
};
