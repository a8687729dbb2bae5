// A stand-in for the Windows registry calls, reading the machine's registry from one file in
// the Registry Editor export format (.reg).
#pragma once

#include <string>

namespace platform {

// The .reg file that holds this machine's registry (fixed at build time).
std::string RegistryFilePath();

}  // namespace platform
