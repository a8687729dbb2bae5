// File names as a folder holds them: what is in a folder, and which names a file system that
// ignores letter case (Windows, FAT and exFAT sticks, most network shares) takes for one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The names (UTF-8) of every entry of folder but "." and ".."; false with errno when the folder
// cannot be listed (a folder its user may write into and enter, but not read).
bool ListFolderNames(const std::string& folder, std::vector<std::string>& names);

// The name (UTF-8) in a form that is the same for two names exactly when a file system that
// ignores letter case takes them for one: each character by its upper case as Unicode maps it
// one to one, as those systems compare names. Bytes that are not UTF-8 stay as they are.
std::string CaselessName(std::string_view name);

}  // namespace platform
