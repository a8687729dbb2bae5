// Where the weeks of a weekly run begin and end, as moments a query can compare times with.
#pragma once

#include <string>
#include <vector>

// The moments that cut the days of begin to end (canonical "YYYY-MM-DD hh:mm:ss" texts) into
// the weeks the weekly reports count: begin's day at 00:00:00, then every Monday and every
// first of January after it, and last the first of them after end's day; each as
// "YYYY-MM-DD 00:00:00". The times t with boundaries[i] <= t < boundaries[i + 1] are the times
// of one week of one year. Empty when a text cannot be read.
std::vector<std::string> WeekBoundaries(const std::string& begin, const std::string& end);
