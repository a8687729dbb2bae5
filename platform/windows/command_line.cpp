#include "platform/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/wide_text.h"

namespace platform {

// CommandLineToArgvW splits as the C runtime splits argv (quotes, backslashes before a quote).
std::vector<std::string> ArgumentTexts(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return texts;
}

}  // namespace platform
