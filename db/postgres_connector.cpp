/*
 * Implements CPostgresSqlConnector over libpq: connecting, inserting usage rows, making sure the
 * table exists, and reading a period's uses in several ways. A period read picks a counting plan,
 * either from the planner's statistics or from a set choice. It then streams the result row by row
 * through StreamResultRows, or through COPY with ReadCopyRows, and feeds each row to the caller's
 * visitors. QueryVolume keeps two counts apart: the rows the server shipped and the uses those
 * rows stand for. Related statements run in one ScopedTransaction snapshot so their counts agree.
 * connection holds the session, and the entry points such as QueryData clear lastFailure and leave
 * the reason of a failure in it.
 */
#include "db/postgres_connector.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "common/diagnostic_log.h"
#include "common/failure_reason.h"
#include "common/visible_text.h"
#include "db/copy_row_reader.h"
#include "db/period_statement.h"
#include "db/pg_session.h"
#include "db/pg_statement.h"
#include "db/text_array.h"

using namespace pgsql;

namespace {

// What the planner's statistics say of the table's columns; zeros where they say nothing (or
// cannot be read).
TableStatistics ReadColumnStatistics(PGconn* connection) {
  // Every field starts at zero, so a failed read, or a column the statistics do not mention,
  // leaves zeros in what is returned.
  TableStatistics statistics;
  // A failing statement returns the zeroed statistics and sets no failure text.
  PgStatementResult read = RunStatement(connection, kColumnStatisticsSql, PGRES_TUPLES_OK);
  if (!read.ok()) return statistics;
  const PGresult* result = read.result.get();
  // Pointers to members map each column name to the field that takes its distinct count, so one
  // loop fills all four.
  const std::pair<const char*, double TableStatistics::*> columns[] = {
      {"teacher_login_name", &TableStatistics::logins},
      {"teacher_machine_name", &TableStatistics::machines},
      {"school_name", &TableStatistics::schools},
      {"feature_name", &TableStatistics::features}};
  // Each row holds the table's row estimate in column 0, a column name in column 1, its distinct
  // estimate in column 2 and its average width in column 3.
  for (int row = 0; row < PQntuples(result); ++row) {
    // rows is set anew by every row before that row's distinct value is scaled, so a negative
    // estimate uses the row count from its own row.
    statistics.rows = std::atof(PQgetvalue(result, row, 0));
    double values = std::atof(PQgetvalue(result, row, 2));
    for (const auto& [name, distinct] : columns) {
      if (std::string_view(PQgetvalue(result, row, 1)) != name) continue;
      // A non-negative value is a count of distinct values; a negative one is minus a fraction of
      // the rows, so -0.25 with 8000 rows gives 2000.
      statistics.*distinct = values >= 0 ? values : -values * statistics.rows;
      double width = std::atof(PQgetvalue(result, row, 3));
      // textBytes sums the widths of the four named columns only; a row for any other column
      // matches no name and adds nothing.
      statistics.textBytes += width;
      if (distinct == &TableStatistics::features) statistics.featureBytes = width;
    }
  }
  return statistics;
}

// Whether an index on the time exists, and how closely the rows follow the time, into
// statistics; read only for a period whose slices may be read one by one.
void ReadTimeOrder(PGconn* connection, std::size_t weeks, TableStatistics& statistics) {
  // weeks is stored even when the time order is not read, so the plan still sees the period's
  // length.
  statistics.weeks = weeks;
  if (!SlicesMayBeReadAlone(weeks)) return;
  PgStatementResult index = RunStatement(connection, kTimeIndexSql, PGRES_TUPLES_OK);
  // Without exactly one row, timeIndex and timeCorrelation keep their defaults.
  if (!index.ok() || PQntuples(index.result.get()) != 1) return;
  // The server writes a boolean as t or f, so only t counts as an index.
  statistics.timeIndex = std::string_view(PQgetvalue(index.result.get(), 0, 0)) == "t";
  statistics.timeCorrelation = std::atof(PQgetvalue(index.result.get(), 0, 1));
}

// How a weekly run reads its weeks, as the statistics suggest; they are read in a transaction of
// their own, as the transaction that reads the rows takes the counting settings or not by it.
WeekReading WeekReadingByStatistics(const PgConnectionPtr& connection, std::size_t weeks) {
  // The read-only transaction ends right after the two reads, before the run opens its own
  // snapshot.
  ScopedTransaction transaction(connection, kBeginReadOnlySql);
  TableStatistics statistics = ReadColumnStatistics(connection.get());
  ReadTimeOrder(connection.get(), weeks, statistics);
  transaction.End(true);
  // Only the weeks part of the chosen plan is used; kByStatistics makes the choice rest on the
  // statistics just read.
  return ChooseCountingPlan(statistics, PeriodCounting::kByStatistics).weeks;
}

// A use as the weekly list of a teacher's uses has it: "18348 Print Limiting", its day and a
// blank before its feature.
bool ReadDayAndFeature(std::string_view use, std::int32_t& day, std::string_view& feature) {
  // Example: "18348 Print Limiting" gives day 18348 and feature "Print Limiting"; "18348" alone or
  // "x 1" returns false. feature points into use, so it is valid only as long as that text.
  const char* last = use.data() + use.size();
  auto [end, failure] = std::from_chars(use.data(), last, day);
  // end == last catches a day with nothing after it, before *end would read past the text.
  if (failure != std::errc() || end == last || *end != ' ') return false;
  feature = std::string_view(end + 1, static_cast<std::size_t>(last - end - 1));
  return true;
}

void LogVolume(const QueryVolume& volume) {
  // rowsShipped counts the rows the server sent; rowsCounted counts the uses they stand for, which
  // can be more where a row carries a count.
  VTL_LOG("rows shipped: %llu, rows of the period: %llu\n",
          static_cast<unsigned long long>(volume.rowsShipped),
          static_cast<unsigned long long>(volume.rowsCounted));
}

}  // namespace

CPostgresSqlConnector::~CPostgresSqlConnector() { connection.reset(); }

bool CPostgresSqlConnector::Connect(std::string host, std::string databaseName,
                                    std::string userName, std::string password, int port) {
  // An open session is closed first, which also clears lastFailure before the new attempt sets it.
  if (connection) Close();
  OpenedSession opened = OpenSession(host, databaseName, userName, password, port);
  connection = std::move(opened.connection);
  // passwordMissing and lastFailure take the attempt's outcome even when it fails, so a caller can
  // read them after a false return.
  passwordMissing = opened.passwordMissing;
  lastFailure = std::move(opened.failure);
  return opened.ok;
}

bool CPostgresSqlConnector::QueryData(std::string begin, std::string end, std::string school,
                                      UsageRecordList& records) {
  // records and lastFailure are emptied first, so a false return leaves no rows from an earlier
  // call.
  records.clear();
  lastFailure.clear();
  if (ReportIfNotConnected(connection, lastFailure)) return false;

  std::string sql;
  // valueCount is how many parameters the built statement refers to; only that many of values are
  // passed.
  int valueCount = PeriodStatement(kSelectPeriodSql, PeriodUses("", "$1", "$2", "$3"),
                                   school, "", sql);
  const char* values[] = {begin.c_str(), end.c_str(), school.c_str()};

  // The statement runs by itself after kBeginReadOnlySql and must return rows.
  PgStatementResult query = RunAlone(connection, kBeginReadOnlySql, sql.c_str(), PGRES_TUPLES_OK,
                                     std::span(values, static_cast<std::size_t>(valueCount)));
  if (!query.ok()) {
    // The result is released before DropAfterFailedStatement is given the server's message and
    // lastFailure.
    query.result.reset();
    DropAfterFailedStatement(connection, query.failure, lastFailure);
    return false;
  }

  const PGresult* result = query.result.get();
  int rowCount = PQntuples(result);
  try {
    // reserve and the string copies can throw; the catch reports the error and returns false,
    // leaving the rows copied so far in records.
    records.reserve(static_cast<std::size_t>(rowCount));
    for (int row = 0; row < rowCount; ++row) {
      UsageRecord record;
      // PQgetvalue gives an empty text for a null value.
      record.teacherMachineName = PQgetvalue(result, row, kMachineColumn);
      record.teacherLoginName = PQgetvalue(result, row, kLoginColumn);
      record.schoolName = PQgetvalue(result, row, kSchoolColumn);
      record.featureName = PQgetvalue(result, row, kFeatureColumn);
      record.time = PQgetvalue(result, row, kTimeColumn);
      records.push_back(record);
    }
  } catch (const std::exception& error) {
    ReportUnreadableRows(DescriptionOf(error), lastFailure);
    return false;
  }
  return true;
}

bool CPostgresSqlConnector::StreamCombinationCounts(const std::string& begin,
                                                    const std::string& end,
                                                    const std::string& school,
                                                    const CombinationVisitor& visit,
                                                    QueryVolume& volume) {
  std::string sql;
  // Each row the server returns carries a teacher, a feature and that feature's number of uses,
  // which the callback reads.
  int valueCount = PeriodStatement(kCountPeriodSql, PeriodUses("", "$1", "$2", "$3"),
                                   school, kCountGroupingSql, sql);
  const char* values[] = {begin.c_str(), end.c_str(), school.c_str()};
  // The callback reads only row 0 of each result it gets; rowsShipped and lastFailure are handed
  // to StreamResultRows to fill.
  return StreamResultRows(connection, sql, valueCount, values, [&](const PGresult* result) {
    // A uses text that is not a number counts as 0.
    std::uint64_t uses = NumberOf(ValueAt(result, 0, kUsesColumn));
    visit({ValueAt(result, 0, kLoginColumn), ValueAt(result, 0, kMachineColumn),
           ValueAt(result, 0, kSchoolColumn)},
          ValueAt(result, 0, kFeatureColumn), uses);
    // rowsCounted grows by the uses each row stands for, so it can exceed rowsShipped.
    volume.rowsCounted += uses;
  }, volume.rowsShipped, lastFailure);
}

namespace {

// Hands a teacher's uses over at once when the caller takes them so, else one by one.
void HandOverTeacherUses(const TeacherTexts& teacher, std::span<const std::string_view> features,
                         std::span<const std::uint64_t> uses,
                         const decltype(PeriodTotalsVisitor::use)& visit,
                         const decltype(PeriodTotalsVisitor::teacherUses)& visitTeacher) {
  // When visitTeacher is set, visit is not called at all for these uses.
  if (visitTeacher) {
    visitTeacher(teacher, features, uses);
    return;
  }
  // features and uses are parallel: uses[i] is the count of features[i].
  for (std::size_t i = 0; i < features.size(); ++i) visit(teacher, features[i], uses[i]);
}

}  // namespace

bool CPostgresSqlConnector::StreamTeacherLists(const char* list, const std::string& begin,
                                               const std::string& end, const std::string& school,
                                               const TeacherListReader& read,
                                               const char* unreadable, QueryVolume& volume) {
  // list is placed between kTeacherUsesSql and kTeacherUsesFromSql and decides what each teacher's
  // list holds.
  std::string select = kTeacherUsesSql;
  select += list;
  select += kTeacherUsesFromSql;
  std::string sql;
  int valueCount = PeriodStatement(select, PeriodUses("", "$1", "$2", "$3"), school,
                                   kTeacherUsesGroupingSql, sql);
  const char* values[] = {begin.c_str(), end.c_str(), school.c_str()};
  // failed is set by the first row that read rejects; later rows are still received but skipped,
  // so the stream runs to its end.
  bool failed = false;
  auto visitRow = [&](const PGresult* result) {
    if (failed) return;
    std::uint64_t uses = NumberOf(ValueAt(result, 0, kTeacherUsesColumn));
    TeacherTexts teacher {ValueAt(result, 0, kLoginColumn), ValueAt(result, 0, kMachineColumn),
                          ValueAt(result, 0, kSchoolColumn)};
    // read gets the teacher, the uses the server counted and the list text, and returns false when
    // the list does not agree with them.
    if (!read(teacher, uses, ValueAt(result, 0, kTeacherFeaturesColumn))) {
      failed = true;
      return;
    }
    volume.rowsCounted += uses;
  };
  bool streamed = StreamResultRows(connection, sql, valueCount, values, visitRow,
                                   volume.rowsShipped, lastFailure);
  // A failed stream keeps the reason StreamResultRows set; unreadable is reported only when the
  // stream ended well but a row was rejected.
  if (streamed && failed) {
    lastFailure = unreadable;
    return false;
  }
  return streamed;
}

bool CPostgresSqlConnector::StreamTeacherUses(const std::string& begin, const std::string& end,
                                              const std::string& school,
                                              const CombinationVisitor& visit,
                                              const TeacherUsesVisitor& visitTeacher,
                                              QueryVolume& volume) {
  // buffer, features, distinct and counts are reused for every row so they keep their capacity.
  std::string buffer;
  std::vector<std::string> features;
  std::vector<std::string_view> distinct;
  std::vector<std::uint64_t> counts;
  auto read = [&](const TeacherTexts& teacher, std::uint64_t uses, std::string_view list) {
    features.clear();
    // The list must hold exactly as many entries as the row's uses; otherwise the row is rejected.
    if (!ReadTextArray(list, buffer,
                       [&](std::string_view feature) { features.emplace_back(feature); }) ||
        features.size() != uses) {
      return false;
    }
    // The teacher's uses of each feature: equal texts side by side.
    std::sort(features.begin(), features.end());
    distinct.clear();
    counts.clear();
    // Each run of equal texts becomes one distinct feature with the run's length: sorted {Print,
    // Print, Scan} gives Print 2 and Scan 1.
    for (std::size_t run = 0, runEnd = 0; run < features.size(); run = runEnd) {
      while (runEnd < features.size() && features[runEnd] == features[run]) ++runEnd;
      // distinct holds views into features, which the next row clears, so a visitor must copy what
      // it keeps.
      distinct.push_back(features[run]);
      counts.push_back(runEnd - run);
    }
    HandOverTeacherUses(teacher, distinct, counts, visit, visitTeacher);
    return true;
  };
  return StreamTeacherLists(kFeatureListSql, begin, end, school, read,
                            "the server's list of a teacher's features could not be read",
                            volume);
}

bool CPostgresSqlConnector::StreamTeacherFeatureCounts(const std::string& begin,
                                                       const std::string& end,
                                                       const std::string& school,
                                                       const CombinationVisitor& visit,
                                                       const TeacherUsesVisitor& visitTeacher,
                                                       QueryVolume& volume) {
  // The period's features first, in the same snapshot as the counts.
  std::string sql;
  // The features statement uses the same period and school conditions as the counts; each of its
  // rows gives one feature name in column 0.
  int valueCount = PeriodStatement(kPeriodFeaturesSql, PeriodUses("", "$1", "$2", "$3"), school,
                                   "", sql);
  std::vector<std::string> features;
  std::uint64_t featureRows = 0;
  {
    const char* values[] = {begin.c_str(), end.c_str(), school.c_str()};
    auto keep = [&](const PGresult* result) { features.emplace_back(ValueAt(result, 0, 0)); };
    // A failure here returns at once with lastFailure set by StreamResultRows, before anything
    // reaches the visitors.
    if (!StreamResultRows(connection, sql, valueCount, values, keep, featureRows, lastFailure)) {
      return false;
    }
  }
  // The feature rows count as shipped even when the counts then come from StreamTeacherUses.
  volume.rowsShipped += featureRows;
  // With no features, or more than kMostCountedFeatures, no column per feature is built and the
  // teacher lists are read instead.
  if (features.empty() || features.size() > kMostCountedFeatures) {
    return StreamTeacherUses(begin, end, school, visit, visitTeacher, volume);
  }

  // The array of features follows the period's and the school's parameters.
  const std::string featuresParameter = std::to_string(valueCount + 1);
  const std::string_view column = kFeatureCountSql;
  // kFeatureCountSql holds $N for the array parameter and @k for a feature's 1-based place; the
  // slicing below needs $N to come before @k.
  const std::size_t parameterAt = column.find("$N"), placeAt = column.find("@k");
  std::string select = kTeacherUsesSql;
  // One count column per feature, in the order of features: with parameter 4, place 2 turns $N
  // into $4 and @k into 2.
  for (std::size_t place = 1; place <= features.size(); ++place) {
    select.append(column.substr(0, parameterAt + 1));  // up to the '$'
    select.append(featuresParameter);
    select.append(column.substr(parameterAt + 2, placeAt - parameterAt - 2));
    select.append(std::to_string(place));
    select.append(column.substr(placeAt + 2));
  }
  select += kTeacherUsesFromSql;
  // The statement is built again around the longer select, and valueCount is taken from it.
  valueCount = PeriodStatement(select, PeriodUses("", "$1", "$2", "$3"), school,
                               kTeacherUsesGroupingSql, sql);
  const std::string featureArray = ArrayLiteral(features);
  std::vector<const char*> values = {begin.c_str(), end.c_str()};
  // school is passed only when it is not empty, so the array comes right after the parameters the
  // statement uses.
  if (!school.empty()) values.push_back(school.c_str());
  values.push_back(featureArray.c_str());

  // The features the teacher used, and how often.
  std::vector<std::string_view> used;
  std::vector<std::uint64_t> usedCounts;
  bool unreadable = false;
  // valueCount + 1 counts the array together with the period's parameters.
  bool read = StreamResultRows(
      connection, sql, valueCount + 1, values.data(),
      [&](const PGresult* result) {
        // Once a row disagrees, later rows are ignored.
        if (unreadable) return;
        std::uint64_t uses = NumberOf(ValueAt(result, 0, kTeacherUsesColumn));
        std::uint64_t counted = 0;
        used.clear();
        usedCounts.clear();
        for (std::size_t place = 0; place < features.size(); ++place) {
          // Column kTeacherUsesColumn + 1 + place holds the count of features[place]. Zero counts
          // are left out: counts 2, 0, 1 for A, B, C give A 2 and C 1, which add up to 3 uses.
          std::uint64_t count =
              NumberOf(ValueAt(result, 0, kTeacherUsesColumn + 1 + static_cast<int>(place)));
          if (count == 0) continue;
          // used holds views into features, which stays unchanged for the whole stream.
          used.push_back(features[place]);
          usedCounts.push_back(count);
          counted += count;
        }
        // Every use is of a feature listed before, in the same snapshot.
        if (counted != uses) {
          // A mismatch marks the result unreadable but does not stop the stream.
          unreadable = true;
          return;
        }
        TeacherTexts teacher {ValueAt(result, 0, kLoginColumn), ValueAt(result, 0, kMachineColumn),
                              ValueAt(result, 0, kSchoolColumn)};
        HandOverTeacherUses(teacher, used, usedCounts, visit, visitTeacher);
        volume.rowsCounted += uses;
      },
      volume.rowsShipped, lastFailure);
  // The server's own failure text takes precedence over the mismatch text.
  if (read && unreadable) {
    lastFailure = "the server's counts of a teacher's features do not add up to its uses";
    return false;
  }
  return read;
}

bool CPostgresSqlConnector::QueryPeriodTotals(std::string begin, std::string end,
                                              std::string school,
                                              const PeriodTotalsVisitor& visit,
                                              QueryVolume& volume) {
  // volume is reset here, so the helpers called below only add to it.
  volume = QueryVolume();
  lastFailure.clear();
  if (ReportIfNotConnected(connection, lastFailure)) return false;

  // Both statements see one snapshot, so that the chosen teachers' counts add up to their
  // totals.
  ScopedTransaction transaction(connection, kBeginSnapshotSql, true);
  TableStatistics statistics;
  // Statistics are read only when the plan is to follow them; otherwise ChooseCountingPlan gets
  // zeros together with the fixed periodCounting.
  if (periodCounting == PeriodCounting::kByStatistics) {
    statistics = ReadColumnStatistics(connection.get());
  }
  PeriodCounting counting = ChooseCountingPlan(statistics, periodCounting).period;
  // The ways of one statement, which hand over every use with its teacher and feature.
  if (visit.use &&
      (counting == PeriodCounting::kCombinations || counting == PeriodCounting::kTeacherUses ||
       counting == PeriodCounting::kTeacherFeatureCounts)) {
    // Each of these three streams hands every use to visit.use or visit.teacherUses, so no totals
    // and no chosen teachers are read after them.
    bool read = counting == PeriodCounting::kCombinations
                    ? StreamCombinationCounts(begin, end, school, visit.use, volume)
                : counting == PeriodCounting::kTeacherUses
                    ? StreamTeacherUses(begin, end, school, visit.use, visit.teacherUses, volume)
                    : StreamTeacherFeatureCounts(begin, end, school, visit.use,
                                                 visit.teacherUses, volume);
    // End is told whether the read succeeded.
    transaction.End(read);
    if (read) LogVolume(volume);
    return read;
  }
  // Without visit.use, or with kRows or another way, the totals come first and the chosen
  // teachers' features follow in the same transaction.
  bool read = false;
  if (counting == PeriodCounting::kRows) {
    // Rows shipped whole gain nothing from parallel workers, whose queues every row would pass:
    // the plain scan for them, the counting settings again for the statement after.
    transaction.ForShippingRows();
    read = CountRowTotals(begin, end, school, visit, volume);
    // ForCountingAgain runs only after a good copy.
    if (read) transaction.ForCountingAgain();
  } else {
    // The totals, also where the visitor does not take the combinations.
    read = StreamServerTotals(begin, end, school, visit, volume);
  }
  // The chosen teachers' features are read only when the totals were read.
  if (read) read = StreamChosenTeacherFeatures(begin, end, school, visit, volume);
  transaction.End(read);
  if (!read) return false;
  LogVolume(volume);
  return true;
}

bool CPostgresSqlConnector::CountRowTotals(const std::string& begin, const std::string& end,
                                           const std::string& school,
                                           const PeriodTotalsVisitor& visit,
                                           QueryVolume& volume) {
  std::string sql;
  // StreamPeriodCopy passes begin, end and school as $1 to $3 itself.
  PeriodStatement(kSelectPeriodUsesSql, PeriodUses("", "$1", "$2", "$3"), school, "", sql);
  std::uint64_t shipped = 0;
  // Each copied row of 4 fields is one use: its teacher and its feature each get a count of 1.
  bool read = StreamPeriodCopy(sql, begin, end, school, {},
                               [&](std::span<std::string_view> fields) {
                                 visit.teacher({fields[kLoginColumn], fields[kMachineColumn],
                                                fields[kSchoolColumn]},
                                               1);
                                 visit.feature(fields[kFeatureColumn], 1);
                                 ++volume.rowsCounted;
                               },
                               4, shipped);
  // shipped is added to volume once the copy has ended.
  volume.rowsShipped += shipped;
  return read;
}

bool CPostgresSqlConnector::StreamServerTotals(const std::string& begin, const std::string& end,
                                               const std::string& school,
                                               const PeriodTotalsVisitor& visit,
                                               QueryVolume& volume) {
  // Both totals statements are built from the same source and school, which is why the valueCount
  // of the first one also serves the second.
  PeriodConditions source = PeriodUses("", "$1", "$2", "$3");
  std::string sql;
  const char* values[] = {begin.c_str(), end.c_str(), school.c_str()};
  std::uint64_t shipped = 0;
  int valueCount =
      PeriodStatement(kTeacherTotalsSql, source, school, kTeacherTotalsGroupingSql, sql);
  // Teacher rows give login, machine, school and the teacher's uses in column 3. They add nothing
  // to rowsCounted, so each use is counted once, by the feature totals.
  bool read = StreamResultRows(connection, sql, valueCount, values, [&](const PGresult* result) {
    visit.teacher({ValueAt(result, 0, kLoginColumn), ValueAt(result, 0, kMachineColumn),
                   ValueAt(result, 0, kSchoolColumn)},
                  NumberOf(ValueAt(result, 0, 3)));
  }, shipped, lastFailure);
  volume.rowsShipped += shipped;
  if (!read) return false;
  PeriodStatement(kFeatureTotalsSql, source, school, kFeatureTotalsGroupingSql, sql);
  read = StreamResultRows(connection, sql, valueCount, values, [&](const PGresult* result) {
    // Feature rows give the feature in column 0 and its uses in column 1.
    std::uint64_t uses = NumberOf(ValueAt(result, 0, 1));
    visit.feature(ValueAt(result, 0, 0), uses);
    volume.rowsCounted += uses;
  }, shipped, lastFailure);
  volume.rowsShipped += shipped;
  return read;
}

bool CPostgresSqlConnector::StreamChosenTeacherFeatures(const std::string& begin,
                                                        const std::string& end,
                                                        const std::string& school,
                                                        const PeriodTotalsVisitor& visit,
                                                        QueryVolume& volume) {
  // chooseTeachers names the teachers whose features are wanted; with none, no statement runs and
  // the read counts as a success.
  std::vector<TeacherTexts> chosen = visit.chooseTeachers();
  if (chosen.empty()) return true;
  std::string sql;
  // The period's conditions use alias f and parameters $4 to $6, because $1 to $3 carry the
  // teachers' arrays.
  PeriodStatement(kTeacherFeaturesSql, PeriodUses("f", "$4", "$5", "$6"), school,
                  kTeacherFeaturesGroupingSql, sql);
  // The statement takes the teachers' texts in its own order: machines, logins, schools.
  std::string machines = ArrayLiteral(chosen, kMachineText),
              logins = ArrayLiteral(chosen, kLoginText),
              schools = ArrayLiteral(chosen, kSchoolText);
  const char* values[] = {machines.c_str(), logins.c_str(), schools.c_str(),
                          begin.c_str(),    end.c_str(),    school.c_str()};
  std::uint64_t shipped = 0;
  // Without a school the sixth parameter is left off, so 5 are passed.
  bool read = StreamResultRows(
      connection, sql, school.empty() ? 5 : 6, values,
      [&](const PGresult* result) {
        // Column 0 is a 1-based place in chosen, and place 1 is handed over as index 0. A place
        // outside 1 to chosen.size() is skipped, and so is a non-number, which reads as 0.
        std::uint64_t place = NumberOf(ValueAt(result, 0, 0));
        if (place < 1 || place > chosen.size()) return;
        visit.teacherFeature(place - 1, ValueAt(result, 0, 1), NumberOf(ValueAt(result, 0, 2)));
      },
      shipped, lastFailure);
  volume.rowsShipped += shipped;
  return read;
}

bool CPostgresSqlConnector::StreamPeriodRowsInSlices(
    std::string begin, std::string end, std::string school,
    const PeriodWeeks& weeks, const PeriodRowVisitor& visit,
    const TeacherWeekUsesVisitor& visitTeacher,
    const std::function<std::size_t(std::size_t slice, bool rowsAllIn)>& sliceDone,
    QueryVolume& volume) {
  volume = QueryVolume();
  lastFailure.clear();
  if (ReportIfNotConnected(connection, lastFailure)) return false;
  std::size_t slices = weeks.size();
  // A set weekReading overrides the statistics; otherwise the statistics are read in their own
  // transaction before the snapshot opens.
  WeekReading reading = weekReading ? *weekReading : WeekReadingByStatistics(connection, slices);
  if (reading == WeekReading::kTeacherUses) {
    // The server groups, in a hash table as its counting settings let it.
    ScopedTransaction transaction(connection, kBeginSnapshotSql, true);
    bool read = StreamTeacherWeekUses(begin, end, school, weeks, visit, visitTeacher, volume);
    transaction.End(read);
    if (!read) return false;
    LogVolume(volume);
    // After the teacher lists every slice is complete at once, so each slice is reported with
    // rowsAllIn true.
    for (std::size_t slice = 0; slice < slices; ++slice) sliceDone(slice, true);
    return true;
  }
  // Every slice from one snapshot, as one statement would read them.
  ScopedTransaction transaction(connection, kBeginSnapshotSql);
  // kSliceBySlice reads one slice at a time; any other reading besides kTeacherUses copies the
  // whole period in one statement.
  bool oneByOne = reading == WeekReading::kSliceBySlice;
  // The week of a row from its day; rows mostly come in the order of their times, so that the
  // day is mostly the last one's.
  std::int64_t lastDay = 0;
  // lastDay starts at 0 with lastWeek set to that day's week, so the cache is consistent before
  // the first row.
  std::size_t lastWeek = weeks.WeekOfDay(0);
  auto visitRow = [&](std::span<std::string_view> fields) {
    std::int32_t day = 0;
    // The day field must be a 4-byte binary integer; any other field throws.
    if (!ReadBinaryInt32(fields[kDayColumn], day)) {
      throw std::runtime_error("a row's day is not a 4-byte integer");
    }
    // WeekOfDay runs only when the day changes: days 18348, 18348, 18349 need two lookups.
    if (day != lastDay) lastWeek = weeks.WeekOfDay(lastDay = day);
    PeriodRow row {fields[kMachineColumn], fields[kLoginColumn], fields[kSchoolColumn],
                   fields[kFeatureColumn], lastWeek};
    ++volume.rowsCounted;
    visit(row);
  };
  constexpr std::size_t fieldCount = 5;
  // The statement of the period, or of the times from $4 (up to $5).
  auto statement = [&](bool from, bool to) {
    // from adds $4 as the start of the times and to adds $5 as their end; a nullptr leaves that
    // bound out.
    std::string sql;
    PeriodStatement(kSelectPeriodDaysSql,
                    PeriodUses("", "$1", "$2", "$3",
                               from ? "$4" : nullptr, to ? "$5" : nullptr),
                    school, "", sql);
    return sql;
  };
  if (!oneByOne) {
    bool read = StreamPeriodCopy(statement(false, false), begin, end, school, {}, visitRow,
                                 fieldCount, volume.rowsShipped);
    transaction.End(read);
    if (!read) return false;
    LogVolume(volume);
    for (std::size_t slice = 0; slice < slices; ++slice) sliceDone(slice, true);
    return true;
  }
  // alone stays true while KeepReadingSlicesAlone allows it; once it turns false, the rest of the
  // period is read in one statement.
  bool read = true, alone = true;
  std::size_t largestCombinations = 0;
  // The loop stops at the first failed read.
  for (std::size_t slice = 0; read && slice < slices; ++slice) {
    std::uint64_t rows = 0;
    if (alone) {
      // The last slice is bounded by the period's end alone: the midnight after a period that
      // ends on 294276-12-31 is past what the server's timestamps hold.
      bool last = slice + 1 == slices;
      // Example with 3 slices: slice 0 reads from Boundary(0) up to Boundary(1), and slice 2 reads
      // from Boundary(2) to the period's end with one limit.
      std::string from = weeks.Boundary(slice);
      std::string to = last ? std::string() : weeks.Boundary(slice + 1);
      const char* limits[] = {from.c_str(), to.c_str()};
      // The limits follow begin, end and school, so they are $4 and $5.
      read = StreamPeriodCopy(statement(true, !last), begin, end, school,
                              std::span<const char* const>(limits, last ? 1 : 2), visitRow,
                              fieldCount, rows);
      volume.rowsShipped += rows;
      if (read) {
        // sliceDone gets rowsAllIn true only for the last slice. It returns a size for the slice,
        // and the largest one so far decides whether slices stay separate.
        largestCombinations = std::max(largestCombinations, sliceDone(slice, last));
        alone = KeepReadingSlicesAlone(slice, slices, largestCombinations);
      }
      // continue moves on to the next slice; the branch below instead finishes all the slices that
      // are left.
      continue;
    }
    // The rest of the period at once, then the slices it held.
    std::string boundary = weeks.Boundary(slice);
    const char* from[] = {boundary.c_str()};
    read = StreamPeriodCopy(statement(true, false), begin, end, school, from, visitRow,
                            fieldCount, rows);
    volume.rowsShipped += rows;
    // This loop leaves slice at slices, so the outer loop ends after it; after a failed read no
    // further slice is reported.
    for (; read && slice < slices; ++slice) sliceDone(slice, true);
  }
  transaction.End(read);
  if (read) LogVolume(volume);
  return read;
}

bool CPostgresSqlConnector::StreamTeacherWeekUses(const std::string& begin,
                                                  const std::string& end,
                                                  const std::string& school,
                                                  const PeriodWeeks& weeks,
                                                  const PeriodRowVisitor& visit,
                                                  const TeacherWeekUsesVisitor& visitTeacher,
                                                  QueryVolume& volume) {
  // features and weekOfUse only grow: count indexes them, and entries past count from an earlier
  // teacher stay unused while their strings keep their capacity.
  std::string buffer;
  std::vector<std::string> features;
  std::vector<std::string_view> featureTexts;
  std::vector<std::size_t> weekOfUse;
  auto read = [&](const TeacherTexts& teacher, std::uint64_t uses, std::string_view list) {
    std::size_t count = 0;
    bool readable = true;
    // Each list entry is a day, a blank and a feature, parsed by ReadDayAndFeature.
    bool listed = ReadTextArray(list, buffer, [&](std::string_view use) {
      std::int32_t day = 0;
      std::string_view feature;
      if (!ReadDayAndFeature(use, day, feature)) {
        // readable marks a bad entry; the array is still read to its end, and the row is rejected
        // afterwards.
        readable = false;
        return;
      }
      if (count == features.size()) {
        features.emplace_back();
        weekOfUse.emplace_back();
      }
      features[count].assign(feature);
      weekOfUse[count] = weeks.WeekOfDay(day);
      ++count;
    });
    // The list, every entry and the number of entries must all agree with the row's uses.
    if (!listed || !readable || count != uses) return false;
    // featureTexts views point into features, which change with the next teacher's list, so
    // visitors must copy what they keep.
    featureTexts.assign(features.begin(), features.begin() + static_cast<std::ptrdiff_t>(count));
    std::span<const std::size_t> teacherWeeks(weekOfUse.data(), count);
    if (visitTeacher) {
      visitTeacher(teacher, featureTexts, teacherWeeks);
      return true;
    }
    for (std::size_t i = 0; i < count; ++i) {
      // PeriodRow takes machine, login, school, feature and week, with the teacher's texts looked
      // up by kMachineText, kLoginText and kSchoolText.
      visit({teacher[kMachineText], teacher[kLoginText], teacher[kSchoolText], featureTexts[i],
             teacherWeeks[i]});
    }
    return true;
  };
  return StreamTeacherLists(kFeatureDayListSql, begin, end, school, read,
                            "the server's list of a teacher's days and features could not be read",
                            volume);
}

bool CPostgresSqlConnector::StreamPeriodCopy(
    const std::string& statement, const std::string& begin, const std::string& end,
    const std::string& school, std::span<const char* const> more,
    const std::function<void(std::span<std::string_view>)>& visit, std::size_t fieldCount,
    std::uint64_t& rows) {
  // begin, end and school are always $1 to $3, and the entries of more follow from $4.
  std::vector<const char*> values = {begin.c_str(), end.c_str(), school.c_str()};
  values.insert(values.end(), more.begin(), more.end());
  // rows and lastFailure are handed to ReadCopyRows to fill.
  return ReadCopyRows(connection, statement, values, fieldCount, visit, rows, lastFailure);
}

bool CPostgresSqlConnector::FindSchoolsNamedAlike(const std::string& begin,
                                                  const std::string& end,
                                                  const std::string& school,
                                                  std::vector<std::string>& names) {
  names.clear();
  lastFailure.clear();
  if (ReportIfNotConnected(connection, lastFailure)) return false;
  const char* values[] = {begin.c_str(), end.c_str(), school.c_str()};
  // All three parameters are passed, and the statement runs by itself after kBeginReadOnlySql.
  PgStatementResult found =
      RunAlone(connection, kBeginReadOnlySql, kSchoolsNamedAlikeSql, PGRES_TUPLES_OK, values);
  if (!found.ok()) {
    // lastFailure takes the server's message through TrimmedReason.
    lastFailure = TrimmedReason(found.failure);
    return false;
  }
  for (int row = 0; row < PQntuples(found.result.get()); ++row) {
    // Each row gives one school name in column 0, in the order the server returns them.
    names.emplace_back(ValueAt(found.result.get(), row, 0));
  }
  return true;
}

bool CPostgresSqlConnector::InsertData(const UsageRecord& record) {
  lastFailure.clear();
  // Without a connection only a log line is written, and lastFailure stays empty.
  if (!connection) {
    VTL_LOG("postgres not connected");
    return false;
  }

  // The five texts are passed as $1 to $5 in this order.
  const char* values[] = {record.teacherMachineName.c_str(), record.teacherLoginName.c_str(),
                          record.schoolName.c_str(), record.featureName.c_str(),
                          record.time.c_str()};
  // The insert runs by itself after kBeginSql and must report a completed command.
  PgStatementResult insert = RunAlone(connection, kBeginSql, kInsertSql, PGRES_COMMAND_OK, values);
  if (insert.ok()) {
    VTL_LOG("Data inserted into DB");
    return true;
  }
  VTL_LOG("Insert Data failed %i\n", static_cast<int>(insert.status));
  VTL_LOG("Error: %s", insert.failure.c_str());
  lastFailure = TrimmedReason(insert.failure);
  return false;
}

bool CPostgresSqlConnector::CheckConnection(bool force, std::string host,
                                            std::string databaseName, std::string userName,
                                            std::string password, int port) {
  lastFailure.clear();
  // Without a session this only tries to connect.
  if (!connection) {
    VTL_LOG("postgresql isn't connected");
    return Connect(host, databaseName, userName, password, port);
  }
  // An open session whose status is CONNECTION_OK is kept unless force asks for a new one.
  if (PQstatus(connection.get()) == CONNECTION_OK && !force) return true;

  VTL_LOG("postgresql had disconnected, Reconnect");
  // Close clears lastFailure, and Connect then sets it from the new attempt.
  Close();
  return Connect(host, databaseName, userName, password, port);
}

CPostgresSqlConnector::TableCheck CPostgresSqlConnector::MakeSureTableExists() {
  // The table is created only where it does not exist. Whatever else keeps it from being read
  // (no right to read it, a lost connection) is the server's to say when the period is read.
  lastFailure.clear();
  // The check needs exactly one row; a failed statement or any other row count returns kFailed
  // with the server's reason.
  PgStatementResult exists =
      RunAlone(connection, kBeginReadOnlySql, kTableExistsSql, PGRES_TUPLES_OK);
  if (!exists.ok() || PQntuples(exists.result.get()) != 1) {
    VTL_LOG("Cannot tell whether feature_statistic exists: %s", exists.failure.c_str());
    lastFailure = TrimmedReason(exists.failure);
    return TableCheck::kFailed;
  }
  // The answer is a boolean text, t when the table exists.
  if (ValueAt(exists.result.get(), 0, 0) == "t") return TableCheck::kFound;

  // A failed create is logged and returns kFailed.
  if (!RunAlone(connection, kBeginSql, kCreateFeatureStatisticSql, PGRES_COMMAND_OK).ok()) {
    VTL_LOG("Faield to create feature_statistic table");
    return TableCheck::kFailed;
  }
  // Rows arrive in the order of time, so a block range index on time is small and lets a
  // period read only its own part of the table. Only on a table made here: an index on an
  // existing table is its DBA's to add. A table without it still works.
  bool indexed = RunAlone(connection, kBeginSql, kCreateTimeIndexSql, PGRES_COMMAND_OK).ok();
  // A failed index is only logged; the table still counts as created.
  if (!indexed) VTL_LOG("Failed to create the time index of feature_statistic");
  return TableCheck::kCreated;
}

std::string CPostgresSqlConnector::SessionPlace() const {
  // With no session the place is empty.
  if (!connection) return "";
  PGconn* session = connection.get();
  // The text has the form "database <name> on <host> port <port>", each part passed through
  // VisibleText.
  return "database " + VisibleText(TextOf(PQdb(session))) + " on " +
         VisibleText(TextOf(PQhost(session))) + " port " + VisibleText(TextOf(PQport(session)));
}

void CPostgresSqlConnector::Close() {
  // Closing also clears lastFailure.
  connection.reset();
  lastFailure.clear();
}
