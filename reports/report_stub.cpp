// TEMPORARY STUB - being replaced by the real report writers.
#include "reports/report_writers.h"
// Each of these writers ignores its path and records and returns false, so a caller reads every
// report as not written; no file is made and nothing goes to standard error.
bool WriteTeacherCountReport(std::string, const UsageRecordList&) { return false; }
bool WriteFeatureRankingReport(std::string, const UsageRecordList&) { return false; }
bool WriteTopTeachersReport(std::string, const UsageRecordList&) { return false; }
bool WriteTopSchoolsReport(std::string, const UsageRecordList&) { return false; }
bool WriteBottomSchoolsReport(std::string, const UsageRecordList&) { return false; }
// The weekly mode returns false likewise for any segment, school, records and folder.
bool WriteWeeklyReports(std::string, std::string, std::string, const UsageRecordList&, std::string) { return false; }
