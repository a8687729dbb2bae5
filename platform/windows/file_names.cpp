#include "platform/file_names.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace platform {

// Windows' file systems compare names by the upper case of each UTF-16 unit.
std::string CaselessName(std::string_view name) {
  std::wstring wide = WideFromUtf8(name);
  if (wide.empty()) return {};
  // The invariant locale's mapping, one unit to one, whatever the user's language.
  std::wstring upper(wide.size(), L'\0');
  int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(),
                             static_cast<int>(wide.size()), upper.data(),
                             static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (length <= 0) return Utf8FromWide(wide);
  upper.resize(static_cast<std::size_t>(length));
  return Utf8FromWide(upper);
}

}  // namespace platform
