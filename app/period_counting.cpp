/*
 * Connects the database's ways of delivering uses to the counters and the writer.
 * PeriodTotalsVisitorOf wraps a PeriodUsageCounter in lambdas that forward each call unchanged.
 * The lambdas capture the counter by reference, so it must outlive the visitor.
 * WeeklyCounting::TakeSlice takes one finished week out of its WeeklyUsageCounter and passes it to
 * the report writer.
 */
#include "app/period_counting.h"

PeriodTotalsVisitor PeriodTotalsVisitorOf(PeriodUsageCounter& counter) {
  PeriodTotalsVisitor visit;
  visit.teacher = [&counter](const TeacherTexts& teacher, std::uint64_t uses) {
    counter.AddTeacher(teacher, uses);
  };
  visit.feature = [&counter](std::string_view feature, std::uint64_t uses) {
    counter.AddFeature(feature, uses);
  };
  visit.chooseTeachers = [&counter] { return counter.ChooseTopTeachers(); };
  visit.use = [&counter](const TeacherTexts& teacher, std::string_view feature,
                         std::uint64_t uses) { counter.AddUse(teacher, feature, uses); };
  visit.teacherUses = [&counter](const TeacherTexts& teacher,
                                 std::span<const std::string_view> features,
                                 std::span<const std::uint64_t> uses) {
    counter.AddUses(teacher, features, uses);
  };
  visit.teacherFeature = [&counter](std::size_t chosen, std::string_view feature,
                                    std::uint64_t uses) {
    counter.AddTopTeacherFeature(chosen, feature, uses);
  };
  return visit;
}

WeeklyCounting::WeekDone WeeklyCounting::TakeSlice(std::size_t slice, bool rowsAllIn) {
  // The look-ups go only when rowsAllIn says no row of the period is still to come.
  if (rowsAllIn) counter_.ForgetLookups();
  const PeriodWeek week = weeks_[slice];
  const int year = static_cast<int>(week.year);
  CountedWeek counts = counter_.TakeWeekCounts(slice);
  WeekDone done;
  // The combinations count and the emptiness are read here, before counts is moved to the writer
  // and can no longer be read.
  done.combinations = counts.combinations();
  done.withUses = !counts.empty();
  // The writer's thread tallies the week while this one counts the next weeks.
  writer_.Write(year, week.week, std::move(counts));
  return done;
}
