#include "reports/period_tallies.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "reports/record_view.h"
#include "reports/report_text.h"

namespace {

constexpr std::size_t kTopTeacherRows = 50;

// The teacher key "login/machine/school" (all three trimmed) as pieces, compared byte for byte
// as the joined key would be, without joining it.
struct KeyPieces {
  std::array<std::string_view, 5> pieces;

  explicit KeyPieces(const std::array<std::string_view, 3>& texts)
      : pieces {TrimView(texts[0]), "/", TrimView(texts[1]), "/", TrimView(texts[2])} {}

  // <0, 0 or >0 as this key comes before, equals or comes after other.
  int Compare(const KeyPieces& other) const {
    std::size_t i = 0, j = 0, at = 0, otherAt = 0;
    while (true) {
      while (i < pieces.size() && at == pieces[i].size()) ++i, at = 0;
      while (j < other.pieces.size() && otherAt == other.pieces[j].size()) ++j, otherAt = 0;
      if (i == pieces.size() || j == other.pieces.size()) {
        return (i == pieces.size() ? 0 : 1) - (j == other.pieces.size() ? 0 : 1);
      }
      std::size_t length = std::min(pieces[i].size() - at, other.pieces[j].size() - otherAt);
      int order = std::memcmp(pieces[i].data() + at, other.pieces[j].data() + otherAt, length);
      if (order != 0) return order;
      at += length;
      otherAt += length;
    }
  }
};

}  // namespace

void PeriodTallies::AddTeacher(std::string_view login, std::string_view machine,
                               std::string_view school, std::uint64_t uses) {
  std::uint32_t number = teachers_.Find({login, machine, school}, texts_);
  EntryOfNumber(teacherUses_, number) += uses;
}

void PeriodTallies::AddFeature(std::string_view feature, std::uint64_t uses) {
  std::uint32_t number = features_.Find({feature}, texts_);
  EntryOfNumber(featureUses_, number) += uses;
}

void PeriodTallies::AddUse(std::string_view login, std::string_view machine,
                           std::string_view school, std::string_view feature,
                           std::uint64_t uses) {
  std::uint32_t teacher = teachers_.Find({login, machine, school}, texts_);
  EntryOfNumber(teacherUses_, teacher) += uses;
  std::uint32_t featureNumber = features_.Find({feature}, texts_);
  EntryOfNumber(featureUses_, featureNumber) += uses;
  topTeacherFeatures_.push_back({teacher, featureNumber, uses});
}

std::vector<std::array<std::string_view, 3>> PeriodTallies::ChooseTopTeachers() {
  // The teachers' texts in the order of their keys, so that the texts of one key stand side by
  // side, and equal totals are ranked by key as the report ranks them.
  std::vector<std::uint32_t> order(teachers_.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return KeyPieces(teachers_[a]).Compare(KeyPieces(teachers_[b])) < 0;
  });
  struct Key {
    std::uint64_t total = 0;
    std::size_t begin = 0;  // in order
    std::size_t end = 0;
  };
  std::vector<Key> keys;
  for (std::size_t at = 0; at < order.size();) {
    Key key {0, at, at};
    KeyPieces first(teachers_[order[at]]);
    while (key.end < order.size() &&
           (key.end == at || first.Compare(KeyPieces(teachers_[order[key.end]])) == 0)) {
      key.total += teacherUses_[order[key.end]];
      ++key.end;
    }
    keys.push_back(key);
    at = key.end;
  }
  std::size_t rows = std::min(keys.size(), kTopTeacherRows);
  std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(rows), keys.end(),
                    [](const Key& a, const Key& b) {
                      return a.total != b.total ? a.total > b.total : a.begin < b.begin;
                    });
  chosen_.clear();
  std::vector<std::array<std::string_view, 3>> texts;
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t at = keys[row].begin; at < keys[row].end; ++at) {
      chosen_.push_back(order[at]);
      texts.push_back(teachers_[order[at]]);
    }
  }
  return texts;
}

void PeriodTallies::AddTopTeacherFeature(std::size_t chosen, std::string_view feature,
                                         std::uint64_t uses) {
  if (chosen >= chosen_.size()) return;
  topTeacherFeatures_.push_back({chosen_[chosen], features_.Find({feature}, texts_), uses});
}

CountedUsageList PeriodTallies::Records() const {
  CountedUsageList records;
  auto add = [&](std::uint32_t teacher, std::uint32_t feature, std::uint64_t uses) {
    const auto& texts = teachers_[teacher];
    records.push_back(
        {texts[0], texts[1], texts[2], features_[feature][0], uses, teacher, feature});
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
