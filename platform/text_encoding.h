// Reading text files that Windows tools may have saved as UTF-16LE: for the .reg reader on every
// system and the POSIX stand-ins. The conversion and file reading are per system (posix/,
// windows/), the rest shared.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text of a file's bytes: a file that starts with FF FE is UTF-16LE and is converted to
// UTF-8, our 8-bit code page; any other file is returned byte for byte, without the UTF-8
// byte-order mark EF BB BF when it starts with one. A character that cannot be converted
// becomes '?'.
std::string DecodeTextFileBytes(std::string_view bytes);

// UTF-16LE bytes (no byte-order mark) converted to UTF-8; a character that cannot be converted
// becomes '?', and an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view bytes);

// UTF-8 text as UTF-16LE bytes (no byte-order mark); false, with bytes empty, when text is not
// valid UTF-8.
bool Utf8ToUtf16Le(std::string_view text, std::string& bytes);

// Lower-case ASCII letters for comparing names without regard to case.
std::string FoldCase(std::string_view text);

// Reads a whole file into bytes; false when it cannot be opened or read (errno tells why).
bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace platform
