// The records a report is written from, seen without copying them: a whole list, or records
// picked out of a list (the records of one week). Also the writers on such a view, which the
// public writers and the weekly mode share.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "db/usage_record.h"

class RecordView {
 public:
  explicit RecordView(const UsageRecordList& list) : list_(&list) {}
  explicit RecordView(const std::vector<const UsageRecord*>& picked) : picked_(&picked) {}

  std::size_t size() const { return list_ ? list_->size() : picked_->size(); }
  bool empty() const { return size() == 0; }

  // Calls visit(const UsageRecord&) for every record, in the order of the view.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    if (list_) {
      for (const UsageRecord& record : *list_) visit(record);
    } else {
      for (const UsageRecord* record : *picked_) visit(*record);
    }
  }

 private:
  const UsageRecordList* list_ = nullptr;
  const std::vector<const UsageRecord*>* picked_ = nullptr;
};

// The writers of report_writers.h, on a view; same results.
bool WriteTeacherCountReport(const std::string& path, const RecordView& records);
bool WriteFeatureRankingReport(const std::string& path, const RecordView& records);
bool WriteTopTeachersReport(const std::string& path, const RecordView& records);
bool WriteTopSchoolsReport(const std::string& path, const RecordView& records);
bool WriteBottomSchoolsReport(const std::string& path, const RecordView& records);

// The records of one week of one year (each may stand for several uses); empty for a week
// without records.
using WeekRecordsSource = std::function<UsageRecordList(int year, int week)>;

// As WriteWeeklyReports, with the records of each week of the segment taken from recordsOfWeek,
// one week at a time, instead of from a list of all records of the period. Two threads write
// the weeks, so recordsOfWeek must be safe to call from two threads at once.
bool WriteWeeklyReportsOfCounts(std::string segmentBegin, std::string segmentEnd,
                                std::string school, const WeekRecordsSource& recordsOfWeek,
                                std::string outputFolder);
