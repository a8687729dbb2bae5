// The five report writers and the weekly mode. Each writer takes the full path of its file and
// the tallies of the uses it reports, or the records to tally; it returns true when its file was
// written completely, false when it had nothing to write (empty path or no uses) or when the
// file could not be written, in which case it has written the path and the system's reason to
// standard error.
#pragma once

#include <string>

#include "common/usage_record.h"
#include "counting/usage_tallies.h"

bool WriteTeacherCountReport(const std::string& path, const UsageTallies& tallies);
bool WriteFeatureRankingReport(const std::string& path, const UsageTallies& tallies);
bool WriteTopTeachersReport(const std::string& path, const UsageTallies& tallies);
bool WriteTopSchoolsReport(const std::string& path, const UsageTallies& tallies);
bool WriteBottomSchoolsReport(const std::string& path, const UsageTallies& tallies);

bool WriteTeacherCountReport(std::string path, const UsageRecordList& records);
bool WriteFeatureRankingReport(std::string path, const UsageRecordList& records);
bool WriteTopTeachersReport(std::string path, const UsageRecordList& records);
bool WriteTopSchoolsReport(std::string path, const UsageRecordList& records);
bool WriteBottomSchoolsReport(std::string path, const UsageRecordList& records);

// Writes the five reports for every week of the segment [segmentBegin, segmentEnd] that has
// records of the segment's year. False when a report of a week that had records could not be
// written; the other reports and weeks are still written.
bool WriteWeeklyReports(const std::string& segmentBegin, const std::string& segmentEnd,
                        const std::string& school, const UsageRecordList& records,
                        const std::string& outputFolder);
