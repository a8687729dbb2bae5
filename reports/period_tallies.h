// The reports of a period from the server's totals: a total per teacher (as the server groups
// the raw texts) and per feature, and the uses per feature of the top teachers only. Memory
// follows the distinct teachers and features, never the combinations of teacher and feature.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "counting/counted_usage.h"
#include "counting/teacher_keys.h"
#include "counting/text_tables.h"
#include "reports/record_view.h"

class PeriodTallies;

// The records of the tallies as numbers (16 bytes each), made into CountedUsage when read; valid
// while the tallies live and take nothing more.
class PeriodRecords : public NumberedRecords {
 public:
  std::size_t size() const override { return entries_.size(); }
  CountedUsage At(std::size_t index) const override;

 private:
  friend class PeriodTallies;
  struct Entry {
    std::uint32_t teacher = 0;
    std::uint32_t feature = 0;
    std::uint64_t uses = 0;
  };
  const PeriodTallies* tallies_ = nullptr;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> schoolOf_;  // by teacher number
};

class PeriodTallies {
 public:
  // The raw texts of a teacher (a null value as the empty text) and its total uses; texts
  // that are equal here add up.
  void AddTeacher(std::string_view login, std::string_view machine, std::string_view school,
                  std::uint64_t uses);
  void AddFeature(std::string_view feature, std::uint64_t uses);
  // The uses of a teacher with a feature, for every teacher: no teacher needs choosing then.
  void AddUse(std::string_view login, std::string_view machine, std::string_view school,
              std::string_view feature, std::uint64_t uses);

  // The raw texts (login, machine, school) of every teacher counted that belongs to one of the
  // teachers the top teachers report writes; the views stay valid while the tallies live.
  std::vector<std::array<std::string_view, 3>> ChooseTopTeachers();
  // The uses of a feature by the chosen teacher at place chosen.
  void AddTopTeacherFeature(std::size_t chosen, std::string_view feature, std::uint64_t uses);

  // Records that give every report the bytes the rows give: the top teachers' uses per
  // feature, and the other uses spread over the other teachers and the features so that every
  // teacher's and every feature's total holds (which feature another teacher's uses stand
  // under shows in no report). Their texts are seen in the tallies.
  PeriodRecords Records();

  // The distinct teacher keys of the teachers counted.
  std::size_t DistinctTeacherKeys() { return Ranks().keys; }

 private:
  friend class PeriodRecords;
  // The teachers' key ranks, worked out once all teachers are in.
  const TeacherKeyRanks& Ranks();

  TextTupleTable<3> teachers_;  // login, machine, school
  std::vector<std::uint64_t> teacherUses_;
  TextTupleTable<1> features_;
  std::vector<std::uint64_t> featureUses_;
  TeacherKeyRanks ranks_;
  std::vector<std::uint32_t> chosen_;  // teacher numbers
  struct TeacherFeature {
    std::uint32_t teacher = 0;
    std::uint32_t feature = 0;
    std::uint64_t uses = 0;
  };
  std::vector<TeacherFeature> topTeacherFeatures_;
};
