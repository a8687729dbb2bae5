// Year and week of year of many time texts, fast.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

// True when the day exists as given in this machine's time zone and has no clock change: its
// midnight and its last second exist, 86399 seconds apart, so every time of the day has the
// date, year and week of the day's first time.
bool IsPlainDay(int year, int month, int day);

// Year and week of year of time texts, as GetYear and GetWeekOfYear give them, worked out once
// per calendar date. A time of day cannot move a date on a day whose midnight and last second
// exist 86399 seconds apart, so every time of such a day has the week of the day's first time.
// Times on days with a clock change, and texts that are not of the plain form
// "YYYY-MM-DD hh:mm:ss" (optionally followed by a fraction or a zone), are converted one by one.
class YearWeekFinder {
 public:
  void Find(std::string_view time, int& year, int& week);

 private:
  struct DateResult {
    bool plainDay = false;
    int year = 0;
    int week = 0;
  };
  static void Convert(std::string_view time, int& year, int& week);

  std::unordered_map<std::string, DateResult> byDate_;
  // The date last found on a plain day, and its result: rows tend to come in the order of time.
  std::string lastDate_;
  int lastYear_ = 0;
  int lastWeek_ = 0;
};
