// The PostgreSQL back end of CDbBase, on libpq; owns one connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "db/counting_plan.h"
#include "db/db_base.h"
#include "db/pg_handles.h"
#include "db/statements.h"

// For tools and tests that create the table themselves.
using pgsql::kCreateFeatureStatisticSql;

class CPostgresSqlConnector : public CDbBase {
 public:
  CPostgresSqlConnector() = default;
  ~CPostgresSqlConnector() override;

  // Replaces any current connection with a new one; true unless libpq reports it as bad. A
  // failed handle is kept until the next Connect or Close. The session's date style is set to
  // ISO so that time texts read the same on every server.
  bool Connect(std::string host, std::string databaseName, std::string userName,
               std::string password, int port) override;

  // Fills records (emptied first) with the rows whose time lies between begin and end, both
  // included, of school (all schools when empty); false when not connected, when the statement
  // fails (the connection is then closed) or when the rows cannot be turned into records.
  bool QueryData(std::string begin, std::string end, std::string school,
                 UsageRecordList& records) override;

  // The totals of the period in one read-only transaction at one snapshot, so that the counts
  // of the chosen teachers add up with the totals. The transaction's local settings raise the
  // work memory, so that the server counts in a hash table, and end with it.
  bool QueryPeriodTotals(std::string begin, std::string end, std::string school,
                         const PeriodTotalsVisitor& visit, QueryVolume& volume) override;

  // How QueryPeriodTotals counts (see counting_plan.h); by the statistics unless set.
  using PeriodCounting = ::PeriodCounting;
  void SetPeriodCounting(PeriodCounting counting) { periodCounting = counting; }
  // How StreamPeriodRowsInSlices reads the weeks; by the statistics unless set (kSliceBySlice
  // only where an index on the time lets the server find a slice's rows).
  void SetWeekReading(std::optional<WeekReading> reading) { weekReading = reading; }

  // False as QueryData is: not connected, the statement failed (the connection is then
  // closed), or visit threw (a message is logged).
  bool StreamPeriodRowsInSlices(std::string begin, std::string end, std::string school,
                                const PeriodWeeks& weeks, const PeriodRowVisitor& visit,
                                const TeacherWeekUsesVisitor& visitTeacher,
                                const std::function<std::size_t(std::size_t slice,
                                                                bool rowsAllIn)>& sliceDone,
                                QueryVolume& volume) override;

  bool FindSchoolsNamedAlike(const std::string& begin, const std::string& end,
                             const std::string& school,
                             std::vector<std::string>& names) override;

  // Stores one row made of the record's five texts; false when not connected or refused.
  bool InsertData(const UsageRecord& record) override;

  // True when connected and not forced; otherwise reconnects and returns Connect's result.
  bool CheckConnection(bool force, std::string host, std::string databaseName,
                       std::string userName, std::string password, int port) override;

  // Creates public.feature_statistic where it does not exist (never where it merely cannot be
  // read); false when the server could not say whether it exists, or refused to create it.
  bool CreateTable() override { return MakeSureTableExists() != TableCheck::kFailed; }

  // What making sure of the table found: the table there, made here, or neither.
  enum class TableCheck { kFound, kCreated, kFailed };
  TableCheck MakeSureTableExists();

  // Where the session is, as messages name it: "database NAME on HOST port PORT", with the
  // values libpq connected with (its environment and defaults included) and control characters
  // made visible; empty when not connected.
  std::string SessionPlace() const;

  // Finishes the connection, if any.
  void Close() override;

  // True when the last Connect failed because the server asked for a password and none was
  // there: not in the settings, nor where libpq looks (PGPASSWORD, its password file, a service).
  bool PasswordWasMissing() const { return passwordMissing; }

  std::string LastFailure() const override { return lastFailure; }

 private:
  // Runs the period statement (at most five columns; $1 and $2 the period, $3 the school, $4 and
  // on the values of more) as a COPY, and hands each row's fieldCount fields (a null value as
  // the empty text) to visit; fails as StreamOutcome reports.
  bool StreamPeriodCopy(const std::string& statement, const std::string& begin,
                        const std::string& end, const std::string& school,
                        std::span<const char* const> more,
                        const std::function<void(std::span<std::string_view>)>& visit,
                        std::size_t fieldCount, std::uint64_t& rows);

  // The counting statement's rows, one for every distinct machine, login, school and feature of
  // the period, each with its number of uses, handed to visit as they arrive.
  using CombinationVisitor = std::function<void(const TeacherTexts& teacher,
                                                std::string_view feature, std::uint64_t uses)>;
  bool StreamCombinationCounts(const std::string& begin, const std::string& end,
                               const std::string& school, const CombinationVisitor& visit,
                               QueryVolume& volume);
  // Runs the statement that ships each teacher once with its uses and the list (the aggregate
  // list) of them, and hands each teacher's texts, uses and list to read, which says whether
  // it could read the list; when it could not, fails with unreadable as the reason.
  using TeacherListReader =
      std::function<bool(const TeacherTexts& teacher, std::uint64_t uses, std::string_view list)>;
  bool StreamTeacherLists(const char* list, const std::string& begin, const std::string& end,
                          const std::string& school, const TeacherListReader& read,
                          const char* unreadable, QueryVolume& volume);
  // Each teacher once with the features of all its uses, handed to visitTeacher at once when
  // given, else to visit per feature.
  using TeacherUsesVisitor = decltype(PeriodTotalsVisitor::teacherUses);
  bool StreamTeacherUses(const std::string& begin, const std::string& end,
                         const std::string& school, const CombinationVisitor& visit,
                         const TeacherUsesVisitor& visitTeacher, QueryVolume& volume);
  // The same with the uses per feature counted by the server, when the period has at most
  // kMostCountedFeatures features (else StreamTeacherUses).
  bool StreamTeacherFeatureCounts(const std::string& begin, const std::string& end,
                                  const std::string& school, const CombinationVisitor& visit,
                                  const TeacherUsesVisitor& visitTeacher, QueryVolume& volume);

  // Each teacher once with the day and feature of each of its uses, for a weekly run; handed to
  // visitTeacher at once when given, else to visit one by one.
  bool StreamTeacherWeekUses(const std::string& begin, const std::string& end,
                             const std::string& school, const PeriodWeeks& weeks,
                             const PeriodRowVisitor& visit,
                             const TeacherWeekUsesVisitor& visitTeacher, QueryVolume& volume);

  // The two ways of QueryPeriodTotals to the teachers' and features' totals: the rows streamed
  // and counted here, or the server's totals; then the uses per feature of the teachers the
  // visitor chooses.
  bool CountRowTotals(const std::string& begin, const std::string& end,
                      const std::string& school, const PeriodTotalsVisitor& visit,
                      QueryVolume& volume);
  bool StreamServerTotals(const std::string& begin, const std::string& end,
                          const std::string& school, const PeriodTotalsVisitor& visit,
                          QueryVolume& volume);
  bool StreamChosenTeacherFeatures(const std::string& begin, const std::string& end,
                                   const std::string& school, const PeriodTotalsVisitor& visit,
                                   QueryVolume& volume);

  PgConnectionPtr connection;
  bool passwordMissing = false;
  std::string lastFailure;  // emptied as each operation starts
  PeriodCounting periodCounting = PeriodCounting::kByStatistics;
  std::optional<WeekReading> weekReading;
};
