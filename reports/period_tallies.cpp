#include "reports/period_tallies.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "reports/record_view.h"
#include "reports/report_text.h"

namespace {

constexpr std::size_t kTopTeacherRows = 50;

}  // namespace

void PeriodTallies::AddTeacher(std::string_view login, std::string_view machine,
                               std::string_view school, std::uint64_t uses) {
  std::uint32_t number = teachers_.Find({login, machine, school});
  EntryOfNumber(teacherUses_, number) += uses;
}

void PeriodTallies::AddFeature(std::string_view feature, std::uint64_t uses) {
  std::uint32_t number = features_.Find({feature});
  EntryOfNumber(featureUses_, number) += uses;
}

void PeriodTallies::AddUse(std::string_view login, std::string_view machine,
                           std::string_view school, std::string_view feature,
                           std::uint64_t uses) {
  std::uint32_t teacher = teachers_.Find({login, machine, school});
  EntryOfNumber(teacherUses_, teacher) += uses;
  std::uint32_t featureNumber = features_.Find({feature});
  EntryOfNumber(featureUses_, featureNumber) += uses;
  topTeacherFeatures_.push_back({teacher, featureNumber, uses});
}

std::vector<std::array<std::string_view, 3>> PeriodTallies::ChooseTopTeachers() {
  // Every key's total, the texts of one key added up; equal totals are ranked by key, as the
  // report ranks them.
  teacherUses_.resize(teachers_.size());
  const TeacherKeyRanks& ranks = Ranks();
  std::vector<std::uint64_t> keyTotals(ranks.keys);
  for (std::uint32_t teacher = 0; teacher < teachers_.size(); ++teacher) {
    keyTotals[ranks.rankOf[teacher]] += teacherUses_[teacher];
  }
  std::vector<std::uint32_t> keys(ranks.keys);
  std::iota(keys.begin(), keys.end(), 0u);
  std::size_t rows = std::min(keys.size(), kTopTeacherRows);
  std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(rows), keys.end(),
                    [&](std::uint32_t a, std::uint32_t b) {
                      return keyTotals[a] != keyTotals[b] ? keyTotals[a] > keyTotals[b] : a < b;
                    });
  // Every raw variant of a chosen key is asked for.
  std::vector<char> keyChosen(ranks.keys);
  for (std::size_t row = 0; row < rows; ++row) keyChosen[keys[row]] = 1;
  chosen_.clear();
  std::vector<std::array<std::string_view, 3>> texts;
  for (std::uint32_t teacher = 0; teacher < teachers_.size(); ++teacher) {
    if (!keyChosen[ranks.rankOf[teacher]]) continue;
    chosen_.push_back(teacher);
    texts.push_back(teachers_[teacher]);
  }
  return texts;
}

void PeriodTallies::AddTopTeacherFeature(std::size_t chosen, std::string_view feature,
                                         std::uint64_t uses) {
  if (chosen >= chosen_.size()) return;
  topTeacherFeatures_.push_back({chosen_[chosen], features_.Find({feature}), uses});
}

CountedUsage PeriodRecords::At(std::size_t index) const {
  const Entry& entry = entries_[index];
  const auto texts = tallies_->teachers_[entry.teacher];
  return {texts[0],
          texts[1],
          texts[2],
          tallies_->features_[entry.feature][0],
          entry.uses,
          entry.teacher,
          entry.feature,
          tallies_->ranks_.rankOf[entry.teacher],
          schoolOf_[entry.teacher]};
}

const TeacherKeyRanks& PeriodTallies::Ranks() {
  // Teachers are added before the ranks are asked for, never after.
  if (ranks_.rankOf.size() != teachers_.size()) ranks_ = RankTeacherKeys(teachers_);
  return ranks_;
}

PeriodRecords PeriodTallies::Records() {
  Ranks();  // the records read the ranks
  PeriodRecords records;
  records.tallies_ = this;
  records.schoolOf_ = NumberSchools(teachers_);
  // At most one record for each top teacher's feature, each teacher and each feature: reserved
  // at once, so that the list never holds twice its room while it grows.
  records.entries_.reserve(topTeacherFeatures_.size() + teachers_.size() + features_.size() + 1);
  auto add = [&](std::uint32_t teacher, std::uint32_t feature, std::uint64_t uses) {
    records.entries_.push_back({teacher, feature, uses});
  };
  std::vector<std::uint64_t> teacherLeft(teacherUses_);
  std::vector<std::uint64_t> featureLeft(featureUses_);
  featureLeft.resize(features_.size());
  teacherLeft.resize(teachers_.size());
  for (const TeacherFeature& use : topTeacherFeatures_) {
    add(use.teacher, use.feature, use.uses);
    teacherLeft[use.teacher] -= std::min(teacherLeft[use.teacher], use.uses);
    featureLeft[use.feature] -= std::min(featureLeft[use.feature], use.uses);
  }
  // The other uses, teacher after teacher, filling feature after feature: at most one record
  // more than there are teachers and features.
  std::uint32_t feature = 0;
  for (std::uint32_t teacher = 0; teacher < teacherLeft.size(); ++teacher) {
    while (teacherLeft[teacher] > 0 && feature < featureLeft.size()) {
      std::uint64_t uses = std::min(teacherLeft[teacher], featureLeft[feature]);
      if (uses > 0) add(teacher, feature, uses);
      teacherLeft[teacher] -= uses;
      featureLeft[feature] -= uses;
      if (featureLeft[feature] == 0) ++feature;
    }
  }
  return records;
}
