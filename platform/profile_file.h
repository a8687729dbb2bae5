// The Windows profile (ini) file calls, reading only: on Windows the calls themselves, elsewhere
// our stand-ins that follow them.
#pragma once

#include <cstdint>

namespace platform {

// Copies the value of key in section of the ini file into buffer, cut to size - 1 characters
// and followed by a zero byte; returns the number of characters copied. A missing file,
// section or key gives defaultText without its trailing blanks (null: the empty text).
// Names match without regard to case; values lose their blanks at both ends and one pair of
// enclosing quotes. Only ';' at the start of a line begins a comment. A null section or key
// (the Windows listing forms) is not served and gives the empty text.
std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* defaultText, char* buffer,
                                       std::uint32_t size, const char* fileName);

// The value of key read as a number (optional sign; 0x, 0o and 0b select hex, octal and binary;
// digits up to the first other character; the low 32 bits kept). A missing file, section or
// key, or an empty value, gives defaultValue as an unsigned number; a value without digits
// gives 0.
std::uint32_t GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                                    const char* fileName);

}  // namespace platform
