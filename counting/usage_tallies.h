// What the five reports and the summary page of a period, or of one week, say, counted once by
// whichever way the uses were counted: the writers only read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "common/teacher_texts.h"
#include "common/usage_record.h"
#include "counting/teacher_keys.h"
#include "counting/text_tables.h"

class UsageTallies {
 public:
  // The teachers with the most uses that the top teachers report and the page list.
  static constexpr std::size_t kTopTeacherRows = 50;

  // A distinct teacher key: the raw variant whose texts it shows (the one with the most uses,
  // of equal uses the least in byte order; its school as that one holds it), and the uses of
  // all of them.
  struct Teacher {
    const char* texts = nullptr;  // where the table of texts keeps them (TextsOf reads them)
    std::uint64_t uses = 0;
  };
  struct NameUses {
    std::string_view name;
    std::uint64_t uses = 0;
  };
  // The uses of the feature at its place in features().
  struct FeatureUses {
    std::uint32_t feature = 0;
    std::uint64_t uses = 0;
  };
  struct TopTeacher {
    std::uint32_t teacher = 0;          // its place in teachers()
    std::vector<FeatureUses> features;  // each feature used once, in order of place
    // The texts of a variant that spells the school as most of the teacher's uses do, whatever
    // login and machine they came with; of equally many uses, the least spelling in byte order.
    const char* schoolTexts = nullptr;
  };

  bool empty() const { return teachers_.empty(); }
  std::uint64_t uses() const { return uses_; }
  // Every distinct teacher key, in byte order of the keys, and the texts one shows.
  const std::vector<Teacher>& teachers() const { return teachers_; }
  // Read where the texts never move, not through the table, which the weekly counter goes on
  // growing while another thread writes a week's reports.
  TeacherTexts TextsOf(const Teacher& teacher) const {
    return TextTupleTable<3>::TupleAt(teacher.texts);
  }
  // Every feature text, and every school text as stored (not trimmed), in no set order.
  const std::vector<NameUses>& features() const { return features_; }
  const std::vector<NameUses>& schools() const { return schools_; }
  // At most kTopTeacherRows teachers, more uses first, equal uses in byte order of the keys.
  const std::vector<TopTeacher>& topTeachers() const { return topTeachers_; }
  // The school a top teacher is shown at.
  std::string_view SchoolOf(const TopTeacher& top) const {
    return TextTupleTable<3>::TupleAt(top.schoolTexts)[kSchoolText];
  }

 private:
  friend class TallyMaker;
  std::uint64_t uses_ = 0;
  std::vector<Teacher> teachers_;
  std::vector<NameUses> features_;
  std::vector<NameUses> schools_;
  std::vector<TopTeacher> topTeachers_;
  std::shared_ptr<const void> texts_;  // what the views see, when the tallies own it
};

// A teacher or a feature counted: its number in the table that holds its texts, and its uses.
struct NumberedUses {
  std::uint32_t number = 0;
  std::uint64_t uses = 0;
};
// The uses of a teacher with a feature, both given by their places among those counted.
struct TeacherFeatureUses {
  std::uint32_t teacher = 0;
  std::uint32_t feature = 0;
  std::uint64_t uses = 0;
};

// Which of the teachers counted (by place) belong to the keys with the most uses, at most
// UsageTallies::kTopTeacherRows keys; ranks are those of the teachers by place.
std::vector<bool> TopTeacherVariants(const TeacherKeyRanks& ranks,
                                     std::span<const NumberedUses> teachers);

// The schools of a table's teachers numbered once, as the teachers were first met: the number of
// teacher n's school is schoolOf[n], its text schools[number]. Tallies of many weeks then count
// their schools by number, without reading each teacher's texts again.
struct NumberedSchools {
  const StableArray<std::uint32_t>* schoolOf = nullptr;
  const TextTupleTable<1>* schools = nullptr;
};

// Builds the tallies from what was counted: the teachers and the features with their totals,
// and the uses per feature of at least every teacher TopTeacherVariants picks (those of the
// others are passed over). Each table must outlive the tallies unless keepAlive owns it.
class TallyMaker {
 public:
  static UsageTallies Make(const TextTupleTable<3>& teacherTable,
                           std::span<const NumberedUses> teachers, const TeacherKeyRanks& ranks,
                           const TextTupleTable<1>& featureTable,
                           std::span<const NumberedUses> features,
                           std::span<const TeacherFeatureUses> uses,
                           std::shared_ptr<const void> keepAlive,
                           NumberedSchools numberedSchools = {});
};

// The period's counts as the server or the rows give them, made into tallies. The texts handed
// over are copied; equal texts add up.
class PeriodUsageCounter {
 public:
  // The total uses of a teacher, and of a feature.
  void AddTeacher(const TeacherTexts& teacher, std::uint64_t uses);
  void AddFeature(std::string_view feature, std::uint64_t uses);
  // The uses of a teacher with a feature, counted towards both totals too: when every use comes
  // so, no teacher needs choosing.
  void AddUse(const TeacherTexts& teacher, std::string_view feature, std::uint64_t uses);
  // The same for uses of features[i] by one teacher, looked up once.
  void AddUses(const TeacherTexts& teacher, std::span<const std::string_view> features,
               std::span<const std::uint64_t> uses);

  // The raw texts of every teacher counted that belongs to the top teachers' keys; valid while
  // the counter lives. Then the uses of a feature by the one at place chosen in that list.
  std::vector<TeacherTexts> ChooseTopTeachers();
  void AddTopTeacherFeature(std::size_t chosen, std::string_view feature, std::uint64_t uses);

  // The tallies of all that was counted; they keep the texts, the counter is left empty.
  UsageTallies Finish();

 private:
  struct Tables {
    TextTupleTable<3> teachers;  // login, machine, school
    TextTupleTable<1> features;
  };
  std::vector<NumberedUses> TeacherTotals();
  const TeacherKeyRanks& Ranks();
  // Looks the teachers, or the features, waiting up, all at once.
  void AddWaitingTeachers();
  void AddWaitingFeatures();
  void AddUseOf(std::uint32_t teacherNumber, std::string_view feature, std::uint64_t uses);

  std::unique_ptr<Tables> tables_ = std::make_unique<Tables>();
  std::vector<std::uint64_t> teacherUses_;  // by number
  // Teachers given one by one wait in a batch, to be looked up together.
  WaitingTuples<3> waitingTeachers_;
  std::vector<std::uint64_t> waitingUses_;
  // Features given one by one likewise.
  WaitingTuples<1> waitingFeatures_;
  std::vector<std::uint64_t> waitingFeatureUses_;
  std::vector<std::uint64_t> featureUses_;
  std::vector<TeacherFeatureUses> uses_;    // teacher and feature by number
  std::vector<std::uint32_t> chosen_;       // teacher numbers
  TeacherKeyRanks ranks_;
};

// The tallies of records, each counting its uses.
UsageTallies TallyRecords(const std::vector<const UsageRecord*>& records);
UsageTallies TallyRecords(const UsageRecordList& records);
