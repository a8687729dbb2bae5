// The records a report is written from, seen without copying them: a whole list, records
// picked out of a list (the records of one week), or the counts of one week with their texts
// seen in the counter. Also the writers on such a view, which the public writers and the weekly
// mode share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/usage_record.h"
#include "counting/counted_usage.h"

// Records kept as numbers and made into CountedUsage only when read, so that a list of many
// records costs a few numbers each.
class NumberedRecords {
 public:
  virtual ~NumberedRecords() = default;
  virtual std::size_t size() const = 0;
  // The record at index; its texts stay valid for as long as the records.
  virtual CountedUsage At(std::size_t index) const = 0;
};

class RecordView {
 public:
  explicit RecordView(const UsageRecordList& list) : list_(&list) {}
  explicit RecordView(const std::vector<const UsageRecord*>& picked) : picked_(&picked) {}
  explicit RecordView(const CountedUsageList& counted) : counted_(&counted) {}
  explicit RecordView(const NumberedRecords& numbered) : numbered_(&numbered) {}

  std::size_t size() const {
    return list_     ? list_->size()
           : picked_ ? picked_->size()
           : counted_ ? counted_->size()
                      : numbered_->size();
  }
  bool empty() const { return size() == 0; }

  // The record at index, in the order of the view.
  CountedUsage At(std::size_t index) const {
    return list_     ? CountedUsage::Of((*list_)[index])
           : picked_ ? CountedUsage::Of(*(*picked_)[index])
           : counted_ ? (*counted_)[index]
                      : numbered_->At(index);
  }

  // Calls visit(const CountedUsage&) for every record, in the order of the view; the texts
  // seen are valid for as long as the records viewed.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    if (list_) {
      for (const UsageRecord& record : *list_) visit(CountedUsage::Of(record));
    } else if (picked_) {
      for (const UsageRecord* record : *picked_) visit(CountedUsage::Of(*record));
    } else if (counted_) {
      for (const CountedUsage& record : *counted_) visit(record);
    } else {
      for (std::size_t index = 0; index < numbered_->size(); ++index) {
        visit(numbered_->At(index));
      }
    }
  }

 private:
  const UsageRecordList* list_ = nullptr;
  const std::vector<const UsageRecord*>* picked_ = nullptr;
  const CountedUsageList* counted_ = nullptr;
  const NumberedRecords* numbered_ = nullptr;
};

// The entry kept for number in byNumber, which grows to hold it; numbers are dense, so that a
// vector indexed by them stays as small as the counter's own tables.
template <typename T>
T& EntryOfNumber(std::vector<T>& byNumber, std::uint32_t number) {
  if (number >= byNumber.size()) byNumber.resize(std::size_t {number} + 1);
  return byNumber[number];
}

// "login/machine", both trimmed, as MakeTeacherName gives it, appended to out.
void AppendTeacherName(const CountedUsage& record, std::string& out);

// "login/machine/school", all three trimmed, as MakeTeacherKey gives it, into key (emptied
// first, its storage reused).
void MakeTeacherKeyInto(const CountedUsage& record, std::string& key);

// The writers of report_writers.h, on a view; same results.
bool WriteTeacherCountReport(const std::string& path, const RecordView& records);
bool WriteFeatureRankingReport(const std::string& path, const RecordView& records);
bool WriteTopTeachersReport(const std::string& path, const RecordView& records);
bool WriteTopSchoolsReport(const std::string& path, const RecordView& records);
bool WriteBottomSchoolsReport(const std::string& path, const RecordView& records);
