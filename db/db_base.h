// The operations a database back end offers the tool.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>
#include <string_view>

#include "common/teacher_texts.h"
#include "common/usage_record.h"
#include "common/week_boundaries.h"

// One row of the period as it arrives, valid only during the call that hands it over; a null
// value is the empty text.
struct PeriodRow {
  std::string_view machine;
  std::string_view login;
  std::string_view school;
  std::string_view feature;
  // The week of the period (the slice) that holds the row's time; 0 when the period is read
  // without weeks.
  std::size_t week = 0;
};
using PeriodRowVisitor = std::function<void(const PeriodRow&)>;
// Every use of one teacher at once, features[i] used once in the week (the slice) weeks[i], so
// that a teacher with long texts is looked up once, not once per use; valid only during the
// call.
using TeacherWeekUsesVisitor =
    std::function<void(const TeacherTexts& teacher, std::span<const std::string_view> features,
                       std::span<const std::size_t> weeks)>;

// How many rows a query sent over the connection, and how many rows of the table they stand for.
struct QueryVolume {
  std::uint64_t rowsShipped = 0;
  std::uint64_t rowsCounted = 0;
};

// What QueryPeriodTotals hands over, in this order: the total uses of every teacher and of
// every feature of the period; then it asks which teachers need their uses per feature, and
// hands those over, each with the teacher's place in that list. The texts handed over are
// valid only during the call; the chosen teachers' texts must stay valid until it returns.
struct PeriodTotalsVisitor {
  std::function<void(const TeacherTexts& teacher, std::uint64_t uses)> teacher;
  std::function<void(std::string_view feature, std::uint64_t uses)> feature;
  std::function<std::vector<TeacherTexts>()> chooseTeachers;
  std::function<void(std::size_t chosen, std::string_view feature, std::uint64_t uses)>
      teacherFeature;
  // In place of all the above, when the server expects few combinations of teacher and feature
  // (their uses then cost less to ship than a second scan): the uses of every teacher per
  // feature.
  std::function<void(const TeacherTexts& teacher, std::string_view feature, std::uint64_t uses)>
      use;
  // Optional beside use: every use of one teacher at once, features[i] used uses[i] times, so
  // that a teacher with long texts is looked up once, not once per feature. The ways that ship
  // each teacher once call it in place of use.
  std::function<void(const TeacherTexts& teacher, std::span<const std::string_view> features,
                     std::span<const std::uint64_t> uses)>
      teacherUses;
};

class CDbBase {
 public:
  virtual ~CDbBase() {}

  // Connects; true when the server accepted the connection.
  virtual bool Connect(std::string host, std::string databaseName, std::string userName,
                       std::string password, int port) = 0;

  // Fills records (emptied first) with the uses between begin and end, both included, of the
  // school (all schools when empty); false when the rows could not be read.
  virtual bool QueryData(std::string begin, std::string end, std::string school,
                         UsageRecordList& records) = 0;

  // Stores one record; false when not connected or the server refused it.
  virtual bool InsertData(const UsageRecord& record) = 0;

  // Reconnects when the connection is missing or broken, or always when force is set.
  virtual bool CheckConnection(bool force, std::string host, std::string databaseName,
                               std::string userName, std::string password, int port) = 0;

  // Makes sure the table feature_statistic exists; false when it had to be and could not be
  // created.
  virtual bool CreateTable() = 0;

  // Ends the connection, if any.
  virtual void Close() = 0;

  // The period's uses counted by the server, all from one snapshot of the table: per teacher
  // and per feature, then per feature for the teachers chosen (see PeriodTotalsVisitor).
  // Failures as in QueryData.
  virtual bool QueryPeriodTotals(std::string begin, std::string end, std::string school,
                                 const PeriodTotalsVisitor& visit, QueryVolume& volume) = 0;

  // Hands every row of the period, as QueryData selects them, to visit as it arrives, keeping none;
  // false as QueryData is, or when visit threw. The period is cut into its weeks, the slices (slice
  // i holds the times t with weeks.Boundary(i) <= t < weeks.Boundary(i + 1); no slice when weeks is
  // empty): sliceDone(i, rowsAllIn) is called for every slice, in order, each after the last row of
  // its slice was visited, so that a caller can finish a slice and drop what it kept of it,
  // rowsAllIn telling that no row of the period is left to come (so that what only counting needed
  // can go too); it returns how many combinations of teacher and feature the caller counted in the
  // slice. When an index on the time lets the server read a slice alone, the slices are read one
  // after another from one snapshot, as long as those numbers foresee much memory for all slices at
  // once (the back end decides); otherwise the rest of the period comes in one statement and the
  // remaining sliceDone calls follow its last row. Without such an index the whole period comes in
  // one statement and every sliceDone follows the last row. When the rows are few and wide, the
  // back end may ship each teacher once with all its uses instead, in one statement: they go to
  // visitTeacher where it is given, else to visit one by one, and every sliceDone follows.
  virtual bool StreamPeriodRowsInSlices(
      std::string begin, std::string end, std::string school, const PeriodWeeks& weeks,
      const PeriodRowVisitor& visit, const TeacherWeekUsesVisitor& visitTeacher,
      const std::function<std::size_t(std::size_t slice, bool rowsAllIn)>& sliceDone,
      QueryVolume& volume) = 0;

  // The schools with uses in the period whose names differ from school only in letter case or
  // in blanks at either end, in byte order (at most a few); false when they could not be read.
  virtual bool FindSchoolsNamedAlike(const std::string& begin, const std::string& end,
                                     const std::string& school,
                                     std::vector<std::string>& names) = 0;

  // Why the latest of the operations above failed (a server's error text, say), for the one
  // line that tells it; empty after one that succeeded.
  virtual std::string LastFailure() const = 0;
};
