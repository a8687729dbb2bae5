// Date-time texts "Y-M-D h:m:s" or "Y-M-D": checking, completing and converting them on the
// machine's local time zone, as the times of the rows are read. Only NormalizeTimeText changes a
// text; the other operations read a date-only text as its midnight and leave the caller's text
// as it is. The period's texts are read by common/moment.h; CanonicalMomentText and its kin
// give its texts.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// True when text reads as a date-time or a date; a date alone gets " 00:00:00" appended.
// Otherwise writes "error in format string <text>" to standard output and returns false.
bool NormalizeTimeText(std::string& text);

// The moment a period text names, as the server is handed it: true when text is wholly a date
// "Y-M-D" or a date-time "Y-M-D h:m:s" (white space allowed before each number, between the date
// and the time and at the end) that names a real calendar moment the server can store (the
// years 1 to 294276), its year written with at least four digits. canonical then receives
// "YYYY-MM-DD hh:mm:ss" (midnight for a date alone). Otherwise writes "error in format string
// <text>" to standard output and returns false, canonical untouched.
bool CanonicalMomentText(const std::string& text, std::string& canonical);

// As CanonicalMomentText, for the end of a period: a date alone names the last moment of its
// day that the server's timestamps hold, "YYYY-MM-DD 23:59:59.999999", so that the period holds
// the whole day, the fractions of its last second included. A text with a time names that
// moment.
bool CanonicalEndMomentText(const std::string& text, std::string& canonical);

// How a message names a canonical period text: the text itself, or "the end of YYYY-MM-DD"
// for the last moment of a day.
std::string ReadableMoment(const std::string& canonical);

// Fills fields with the normalised local broken-down time of text; false (fields untouched)
// when text is not a date-time, after the message of NormalizeTimeText, or one naming the
// completed text when completing it did not make it a date-time.
bool ParseTimeText(const std::string& text, std::tm& fields);

// Stores the local time value (seconds) of text; false (value untouched) when text is not a
// date-time or names a time the local-time conversion cannot represent.
bool ParseTimeValue(const std::string& text, std::int64_t& value);

// The date of text as YYYY-MM-DD, the year with at least four digits ("0001-01-01"); empty
// when text is not a date-time.
std::string GetDateText(const std::string& text);

// Week of the year as common/year_week.h numbers it (weeks starting on Monday, days before the
// first Monday in week 0) of the local date of text; 0 when text is not a date-time.
int GetWeekOfYear(const std::string& text);

// The year of text; 0 when text is not a date-time.
int GetYear(const std::string& text);

// GetYear and GetWeekOfYear of text at once, from one conversion (and at most one message);
// false, with both 0, when text is not a date-time.
bool GetYearAndWeek(const std::string& text, int& year, int& week);

// The year of text as text; empty when text is not a date-time.
std::string GetYearText(const std::string& text);
