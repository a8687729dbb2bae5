// Text for standard output and standard error. The program's texts are UTF-8; a Windows console
// shows bytes in its own code page, so there the text goes through the console's wide call,
// while a file or a pipe gets the UTF-8 bytes on every system.
#pragma once

#include <cstdio>
#include <string_view>

namespace platform {

// Writes text to stream (stdout or stderr) after what the stream holds; false when not all of
// it was written.
bool WriteText(std::FILE* stream, std::string_view text);

}  // namespace platform
