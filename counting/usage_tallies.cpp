#include "counting/usage_tallies.h"

#include <algorithm>
#include <numeric>

namespace {

// Every key's total, the uses of its raw variants added up.
std::vector<std::uint64_t> KeyTotals(const TeacherKeyRanks& ranks,
                                     std::span<const NumberedUses> teachers) {
  std::vector<std::uint64_t> totals(ranks.keys);
  for (std::size_t place = 0; place < teachers.size(); ++place) {
    totals[ranks.rankOf[place]] += teachers[place].uses;
  }
  return totals;
}

// The keys with the most uses, at most rows of them, more uses first and equal uses in byte
// order of the keys (the ranks' order), so that the teachers ranked depend on the uses alone.
// Only the keys returned are put in order.
std::vector<std::uint32_t> MostUsingKeys(const std::vector<std::uint64_t>& totals,
                                         std::size_t rows) {
  std::vector<std::uint32_t> keys(totals.size());
  std::iota(keys.begin(), keys.end(), 0u);
  rows = std::min(rows, keys.size());
  auto last = keys.begin() + static_cast<std::ptrdiff_t>(rows);
  std::partial_sort(keys.begin(), last, keys.end(), [&](std::uint32_t a, std::uint32_t b) {
    return totals[a] != totals[b] ? totals[a] > totals[b] : a < b;
  });
  keys.erase(last, keys.end());
  return keys;
}

// Looks the tuples waiting up in table, all at once, and adds the uses each waited with to its
// total, by number.
template <std::size_t N>
void AddWaiting(WaitingTuples<N>& waiting, std::vector<std::uint64_t>& waitingUses,
                TextTupleTable<N>& table, std::vector<std::uint64_t>& totals) {
  if (waitingUses.empty()) return;
  std::span<const std::uint32_t> numbers = waiting.FindIn(table);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (numbers[i] >= totals.size()) totals.resize(std::size_t {numbers[i]} + 1);
    totals[numbers[i]] += waitingUses[i];
  }
  waitingUses.clear();
}

constexpr std::uint32_t kNoRow = 0xFFFFFFFFu;

// Sets the school each top teacher shows (TopTeacher::schoolTexts): its variants' uses added up
// by their school's text, as stored; the most uses, and of equally many the least text in byte
// order, win. rowOfKey: a key's row among the top teachers, or kNoRow.
void ChooseShownSchools(const TextTupleTable<3>& teacherTable,
                        std::span<const NumberedUses> teachers, const TeacherKeyRanks& ranks,
                        const std::vector<std::uint32_t>& rowOfKey,
                        std::vector<UsageTallies::TopTeacher>& topTeachers) {
  struct Variant {
    std::uint32_t row;
    std::string_view school;
    std::uint32_t place;
  };
  std::vector<Variant> variants;
  for (std::size_t place = 0; place < teachers.size(); ++place) {
    std::uint32_t row = rowOfKey[ranks.rankOf[place]];
    if (row == kNoRow) continue;
    variants.push_back({row, teacherTable[teachers[place].number][kSchoolText],
                        static_cast<std::uint32_t>(place)});
  }
  std::sort(variants.begin(), variants.end(), [](const Variant& a, const Variant& b) {
    return a.row != b.row ? a.row < b.row : a.school < b.school;
  });
  std::vector<std::uint64_t> shownUses(topTeachers.size());
  for (std::size_t at = 0; at < variants.size();) {
    std::size_t end = at;
    std::uint64_t uses = 0;
    for (; end < variants.size() && variants[end].row == variants[at].row &&
           variants[end].school == variants[at].school;
         ++end) {
      uses += teachers[variants[end].place].uses;
    }
    // In byte order, a spelling replaces the one before only with more uses.
    UsageTallies::TopTeacher& top = topTeachers[variants[at].row];
    if (top.schoolTexts == nullptr || uses > shownUses[variants[at].row]) {
      top.schoolTexts = teacherTable.RecordOf(teachers[variants[at].place].number);
      shownUses[variants[at].row] = uses;
    }
    at = end;
  }
}

}  // namespace

std::vector<bool> TopTeacherVariants(const TeacherKeyRanks& ranks,
                                     std::span<const NumberedUses> teachers) {
  std::vector<bool> keyChosen(ranks.keys);
  for (std::uint32_t key : MostUsingKeys(KeyTotals(ranks, teachers), UsageTallies::kTopTeacherRows)) {
    keyChosen[key] = true;
  }
  std::vector<bool> chosen(teachers.size());
  for (std::size_t place = 0; place < teachers.size(); ++place) {
    chosen[place] = keyChosen[ranks.rankOf[place]];
  }
  return chosen;
}

UsageTallies TallyMaker::Make(const TextTupleTable<3>& teacherTable,
                              std::span<const NumberedUses> teachers,
                              const TeacherKeyRanks& ranks,
                              const TextTupleTable<1>& featureTable,
                              std::span<const NumberedUses> features,
                              std::span<const TeacherFeatureUses> uses,
                              std::shared_ptr<const void> keepAlive,
                              NumberedSchools numberedSchools) {
  UsageTallies tallies;
  tallies.texts_ = std::move(keepAlive);

  // Each key shows the texts of its variant with the most uses, of equal uses the least in
  // byte order: a choice of the data alone, not of the order the server sends the rows in.
  std::vector<std::uint64_t> totals = KeyTotals(ranks, teachers);
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::vector<std::uint32_t> shownOfKey(ranks.keys, kNone);
  for (std::size_t place = 0; place < teachers.size(); ++place) {
    std::uint32_t& shown = shownOfKey[ranks.rankOf[place]];
    if (shown == kNone || teachers[place].uses > teachers[shown].uses ||
        (teachers[place].uses == teachers[shown].uses &&
         teacherTable[teachers[place].number] < teacherTable[teachers[shown].number])) {
      shown = static_cast<std::uint32_t>(place);
    }
  }
  // Every key with its uses; the texts it shows are set below, where its variants' are read.
  tallies.teachers_.resize(ranks.keys);
  for (std::uint32_t key = 0; key < ranks.keys; ++key) {
    tallies.teachers_[key].uses = totals[key];
    tallies.uses_ += totals[key];
  }

  // Schools by their raw texts: texts that differ in blanks are different schools. Their
  // places are given by their numbers, or else by numbers in a table of their own, in the order
  // first met.
  const bool schoolsNumbered = numberedSchools.schoolOf != nullptr;
  std::vector<std::uint32_t> placeOfSchool;
  TextTupleTable<1> schoolPlaces;
  constexpr std::size_t kFetchAhead = 8;
  for (std::size_t place = 0; place < teachers.size(); ++place) {
    // Teachers counted by number may lie anywhere in memory: where the texts of those some
    // places on are kept, and then the texts, are fetched while this one is counted.
    if (place + 2 * kFetchAhead < teachers.size()) {
      teacherTable.FetchRecordOf(teachers[place + 2 * kFetchAhead].number);
    }
    if (!schoolsNumbered && place + kFetchAhead < teachers.size()) {
      __builtin_prefetch(teacherTable.RecordOf(teachers[place + kFetchAhead].number));
    }
    const NumberedUses& teacher = teachers[place];
    std::uint32_t key = ranks.rankOf[place];
    if (shownOfKey[key] == place) {
      tallies.teachers_[key].texts = teacherTable.RecordOf(teacher.number);
    }
    std::uint32_t schoolPlace = 0;
    if (schoolsNumbered) {
      std::uint32_t school = (*numberedSchools.schoolOf)[teacher.number];
      if (school >= placeOfSchool.size()) placeOfSchool.resize(std::size_t {school} + 1, kNone);
      if (placeOfSchool[school] == kNone) {
        placeOfSchool[school] = static_cast<std::uint32_t>(tallies.schools_.size());
        tallies.schools_.push_back({(*numberedSchools.schools)[school][0], 0});
      }
      schoolPlace = placeOfSchool[school];
    } else {
      std::string_view school = teacherTable[teacher.number][kSchoolText];
      schoolPlace = schoolPlaces.Find({school});
      if (schoolPlace == tallies.schools_.size()) tallies.schools_.push_back({school, 0});
    }
    tallies.schools_[schoolPlace].uses += teacher.uses;
  }

  tallies.features_.reserve(features.size());
  for (const NumberedUses& feature : features) {
    tallies.features_.push_back({featureTable[feature.number][0], feature.uses});
  }

  // The top teachers, each with its variants' uses per feature added up.
  std::vector<std::uint32_t> topKeys = MostUsingKeys(totals, UsageTallies::kTopTeacherRows);
  std::vector<std::uint32_t> rowOfKey(ranks.keys, kNoRow);
  for (std::size_t row = 0; row < topKeys.size(); ++row) {
    rowOfKey[topKeys[row]] = static_cast<std::uint32_t>(row);
    tallies.topTeachers_.push_back({topKeys[row], {}});
  }
  ChooseShownSchools(teacherTable, teachers, ranks, rowOfKey, tallies.topTeachers_);
  for (const TeacherFeatureUses& use : uses) {
    std::uint32_t row = rowOfKey[ranks.rankOf[use.teacher]];
    if (row != kNoRow) tallies.topTeachers_[row].features.push_back({use.feature, use.uses});
  }
  for (UsageTallies::TopTeacher& top : tallies.topTeachers_) {
    auto& counts = top.features;
    std::sort(counts.begin(), counts.end(),
              [](const auto& a, const auto& b) { return a.feature < b.feature; });
    std::size_t kept = 0;
    for (std::size_t at = 0; at < counts.size(); ++at) {
      if (kept > 0 && counts[kept - 1].feature == counts[at].feature) {
        counts[kept - 1].uses += counts[at].uses;
      } else {
        counts[kept++] = counts[at];
      }
    }
    counts.resize(kept);
  }
  return tallies;
}

void PeriodUsageCounter::AddTeacher(const TeacherTexts& teacher, std::uint64_t uses) {
  waitingUses_.push_back(uses);
  if (waitingTeachers_.Add(teacher)) AddWaitingTeachers();
}

void PeriodUsageCounter::AddWaitingTeachers() {
  AddWaiting(waitingTeachers_, waitingUses_, tables_->teachers, teacherUses_);
}

void PeriodUsageCounter::AddFeature(std::string_view feature, std::uint64_t uses) {
  waitingFeatureUses_.push_back(uses);
  if (waitingFeatures_.Add({feature})) AddWaitingFeatures();
}

void PeriodUsageCounter::AddWaitingFeatures() {
  AddWaiting(waitingFeatures_, waitingFeatureUses_, tables_->features, featureUses_);
}

void PeriodUsageCounter::AddUse(const TeacherTexts& teacher, std::string_view feature,
                                std::uint64_t uses) {
  // The teachers and the features are numbered in the order given.
  AddWaitingTeachers();
  AddWaitingFeatures();
  AddUseOf(tables_->teachers.Find(teacher), feature, uses);
}

void PeriodUsageCounter::AddUses(const TeacherTexts& teacher,
                                 std::span<const std::string_view> features,
                                 std::span<const std::uint64_t> uses) {
  AddWaitingTeachers();
  AddWaitingFeatures();
  std::uint32_t teacherNumber = tables_->teachers.Find(teacher);
  for (std::size_t i = 0; i < features.size() && i < uses.size(); ++i) {
    AddUseOf(teacherNumber, features[i], uses[i]);
  }
}

void PeriodUsageCounter::AddUseOf(std::uint32_t teacherNumber, std::string_view feature,
                                  std::uint64_t uses) {
  if (teacherNumber >= teacherUses_.size()) teacherUses_.resize(std::size_t {teacherNumber} + 1);
  teacherUses_[teacherNumber] += uses;
  std::uint32_t featureNumber = tables_->features.Find({feature});
  if (featureNumber >= featureUses_.size()) featureUses_.resize(std::size_t {featureNumber} + 1);
  featureUses_[featureNumber] += uses;
  uses_.push_back({teacherNumber, featureNumber, uses});
}

std::vector<NumberedUses> PeriodUsageCounter::TeacherTotals() {
  AddWaitingTeachers();
  teacherUses_.resize(tables_->teachers.size());
  std::vector<NumberedUses> teachers(teacherUses_.size());
  for (std::uint32_t number = 0; number < teachers.size(); ++number) {
    teachers[number] = {number, teacherUses_[number]};
  }
  return teachers;
}

const TeacherKeyRanks& PeriodUsageCounter::Ranks() {
  // Teachers are all in before the ranks are asked for, never added after.
  if (ranks_.rankOf.size() != tables_->teachers.size()) {
    ranks_ = RankTeacherKeys(tables_->teachers);
  }
  return ranks_;
}

std::vector<TeacherTexts> PeriodUsageCounter::ChooseTopTeachers() {
  std::vector<bool> chosen = TopTeacherVariants(Ranks(), TeacherTotals());
  chosen_.clear();
  std::vector<TeacherTexts> texts;
  for (std::uint32_t number = 0; number < chosen.size(); ++number) {
    if (!chosen[number]) continue;
    chosen_.push_back(number);
    texts.push_back(tables_->teachers[number]);
  }
  return texts;
}

void PeriodUsageCounter::AddTopTeacherFeature(std::size_t chosen, std::string_view feature,
                                              std::uint64_t uses) {
  if (chosen >= chosen_.size()) return;
  AddWaitingFeatures();
  uses_.push_back({chosen_[chosen], tables_->features.Find({feature}), uses});
}

UsageTallies PeriodUsageCounter::Finish() {
  std::vector<NumberedUses> teachers = TeacherTotals();
  // Nothing is looked up any more: the tallies only read the texts.
  tables_->teachers.ForgetLookups();
  std::vector<std::uint64_t>().swap(teacherUses_);  // held in teachers now
  AddWaitingFeatures();
  featureUses_.resize(tables_->features.size());
  std::vector<NumberedUses> features(featureUses_.size());
  for (std::uint32_t number = 0; number < features.size(); ++number) {
    features[number] = {number, featureUses_[number]};
  }
  const TeacherKeyRanks& ranks = Ranks();
  std::shared_ptr<Tables> tables = std::move(tables_);
  UsageTallies tallies = TallyMaker::Make(tables->teachers, teachers, ranks, tables->features,
                                          features, uses_, tables);
  *this = PeriodUsageCounter();
  return tallies;
}

UsageTallies TallyRecords(const std::vector<const UsageRecord*>& records) {
  PeriodUsageCounter counter;
  for (const UsageRecord* record : records) {
    counter.AddUse({record->teacherLoginName, record->teacherMachineName, record->schoolName},
                   record->featureName, record->uses);
  }
  return counter.Finish();
}

UsageTallies TallyRecords(const UsageRecordList& records) {
  std::vector<const UsageRecord*> all;
  all.reserve(records.size());
  for (const UsageRecord& record : records) all.push_back(&record);
  return TallyRecords(all);
}
