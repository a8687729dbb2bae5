// UTF-8, the text of the whole program, to and from UTF-16, the text of the Windows wide calls.
// Internal to the Windows platform files: every text crosses here and nowhere else.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A byte that is not part of valid UTF-8 becomes U+FFFD, as the system converts it.
std::wstring WideFromUtf8(std::string_view text);

// An unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

}  // namespace platform
