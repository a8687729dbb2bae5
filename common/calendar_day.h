// Calendar days of date texts, as the calendar counts them, with no time zone involved.
#pragma once

#include <chrono>
#include <string>

// The day of a text that begins "Y-M-D"; false when it does not, or names no real day.
bool CalendarDayOf(const std::string& text, std::chrono::sys_days& day);

// The day as "YYYY-MM-DD".
std::string CalendarDayText(std::chrono::sys_days day);
