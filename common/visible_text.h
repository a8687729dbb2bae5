// Names from the database as a terminal may show them: a control character in a school's name
// (an escape sequence, a bell) would act on the administrator's terminal, or hide what differs.
#pragma once

#include <string>
#include <string_view>

// text with each control character (0x00 to 0x1F and 0x7F) written as \xHH, two lower-case
// hexadecimal digits ("\x1b", "\x07", "\x09" for a tab); every other byte as it is.
std::string VisibleText(std::string_view text);
