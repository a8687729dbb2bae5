// Which file names a file system that ignores letter case (Windows, FAT and exFAT sticks, most
// network shares) takes for one.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The name (UTF-8) in a form that is the same for two names exactly when a file system that
// ignores letter case takes them for one: each character by its upper case as Unicode maps it
// one to one, as those systems compare names. Bytes that are not UTF-8 stay as they are.
std::string CaselessName(std::string_view name);

}  // namespace platform
