// UTF-8, the text of the whole program, to and from UTF-16, the text of the Windows wide calls,
// and paths in the form the wide file calls take beyond MAX_PATH. Internal to the Windows
// platform files: every text crosses here and nowhere else.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A byte that is not part of valid UTF-8 becomes U+FFFD, as the system converts it.
std::wstring WideFromUtf8(std::string_view text);

// An unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

// The full path of path as Windows makes it (GetFullPathNameW: from the working folder, with
// backslashes, "." and ".." resolved, blanks and dots at the end of its last part dropped); path
// itself when Windows cannot make one. A device (NUL, CON) comes back as \\.\NUL.
std::wstring FullWidePath(std::string_view path);

// The path for the wide file calls: its full path with the prefix \\?\ (\\?\UNC\ for a share),
// which no call limits to MAX_PATH (260) characters and Windows passes on unchanged. A path that
// has a prefix already, or names a device, is given as it is.
std::wstring LongWidePath(std::string_view path);

// A full path of FullWidePath's without the \\?\ or \\?\UNC\ prefix, as people write it.
std::wstring WithoutLongPathPrefix(std::wstring_view path);

}  // namespace platform
