// The program's arguments as UTF-8 texts, as main hands them on to the run. On Windows the
// arguments that the C runtime gives main are in the ANSI code page, which loses every letter
// outside it; they are read again from the wide command line (GetCommandLineW). Elsewhere they
// are main's own.
#pragma once

#include <string>
#include <vector>

namespace platform {

class Utf8Arguments {
 public:
  Utf8Arguments(int argc, char** argv);
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;

  int count() const { return static_cast<int>(texts_.size()); }
  // argv as main has it, ending in a null pointer; getopt may reorder the pointers.
  char** values() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// The texts of the arguments (per system).
std::vector<std::string> ArgumentTexts(int argc, char** argv);

}  // namespace platform
