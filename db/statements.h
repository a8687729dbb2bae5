// Every SQL text the connector sends, in one place, so that what reaches the server can be read
// without the code around it. The period statements read the rows where "@period" holds; the
// connector fills it in (see period_statement.h).
#pragma once

namespace pgsql {

// The table of feature uses, as the tool creates it when a database lacks it; two blanks before
// the second NOT NULL, as the table has always been created.
inline constexpr const char* kCreateFeatureStatisticSql =
    "CREATE TABLE public.feature_statistic(feature_name varchar NOT NULL, school_name varchar  "
    "NOT NULL, teacher_login_name varchar, teacher_machine_name varchar, time timestamp without "
    "time zone NOT NULL) WITH (OIDS = FALSE);";

inline constexpr const char* kCreateTimeIndexSql =
    "CREATE INDEX feature_statistic_time_brin ON public.feature_statistic USING brin (time)";

// Whether the table exists at all, whoever may read it; true or false.
inline constexpr const char* kTableExistsSql =
    "SELECT pg_catalog.to_regclass('public.feature_statistic') IS NOT NULL";

inline constexpr const char* kInsertSql =
    "insert into public.feature_statistic (teacher_machine_name,teacher_login_name,school_name,"
    "feature_name,\"time\") values ($1,$2,$3,$4,$5)";

// The transactions the statements run in: a plain one for writing, a read-only one, and a
// read-only one at one snapshot for statements whose counts must add up with each other.
inline constexpr const char* kBeginSql = "BEGIN";
inline constexpr const char* kBeginReadOnlySql = "BEGIN READ ONLY";
inline constexpr const char* kBeginSnapshotSql =
    "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
inline constexpr const char* kCommitSql = "COMMIT";
inline constexpr const char* kRollbackSql = "ROLLBACK";

// Time texts come back as ISO (2020-03-04 10:00:00) whatever the server's default style, and
// ambiguous period texts are read year first, as the tool itself reads them.
inline constexpr const char* kSetDateStyleSql = "SET DateStyle TO 'ISO, YMD'";

// Every statement runs with no schema of its own on the search path, so that a schema another
// role creates (one named after the tool's role comes first by default) cannot stand in for a
// table, a function or an operator; the tables are named with their schema. Local to the
// transaction, so that a pooler that lends the server connection to others between
// transactions hands on nothing of the tool's.
inline constexpr const char* kSearchPathSql =
    "SELECT pg_catalog.set_config('search_path', '', true)";

// The current values of the settings that the counting statements may change (see
// counting_settings.h).
inline constexpr const char* kCountingSettingsNowSql =
    "SELECT name, setting, source FROM pg_catalog.pg_settings WHERE name IN ('work_mem', 'jit', "
    "'parallel_setup_cost', 'parallel_tuple_cost')";

// Within the counting transaction, for a statement that ships rows rather than counts: the
// parallel plans are costed as usual again.
inline constexpr const char* kStreamingSettingSql = "SET LOCAL parallel_tuple_cost TO DEFAULT";

inline constexpr const char* kSelectPeriodSql =
    "SELECT teacher_machine_name, teacher_login_name, school_name, feature_name, time FROM "
    "public.feature_statistic WHERE @period";
// The period's rows with the days of their times (days from 1970-01-01, as the tool numbers
// them), for counting them week by week here: an integer is all it takes to tell the week.
inline constexpr const char* kSelectPeriodDaysSql =
    "SELECT teacher_machine_name, teacher_login_name, school_name, feature_name, "
    "time::date - DATE '1970-01-01' FROM public.feature_statistic WHERE @period";
// The period's rows without their times, for counting them here.
inline constexpr const char* kSelectPeriodUsesSql =
    "SELECT teacher_machine_name, teacher_login_name, school_name, feature_name FROM "
    "public.feature_statistic WHERE @period";

// Schools that a misspelt -s probably meant: the same name but for letter case and blanks at
// either end, compared byte for byte otherwise.
inline constexpr const char* kSchoolsNamedAlikeSql =
    "SELECT DISTINCT school_name COLLATE \"C\" FROM public.feature_statistic WHERE (time "
    "BETWEEN $1 AND $2) AND lower(btrim(school_name, E' \\t')) = lower(btrim($3, E' \\t')) AND "
    "school_name COLLATE \"C\" <> $3 ORDER BY 1 LIMIT 10";

// The period's rows counted by the server, grouped on the raw column values so that trimming
// and every other rule of the reports still run here on the raw texts. The texts are grouped
// byte for byte, as the reports compare them, whatever the columns' collation: under a
// case-insensitive one the server would make "Chat" and "chat" one feature.
inline constexpr const char* kCountPeriodSql =
    "SELECT teacher_machine_name COLLATE \"C\", teacher_login_name COLLATE \"C\", "
    "school_name COLLATE \"C\", feature_name COLLATE \"C\", count(*) FROM "
    "public.feature_statistic WHERE @period";
inline constexpr const char* kCountGroupingSql = " GROUP BY 1, 2, 3, 4";

// The totals of a period: per teacher (the raw login, machine and school) and per feature,
// grouped byte for byte. Two statements, not one with GROUPING SETS: the server aggregates
// grouping sets in one process only, while a plain GROUP BY is shared among its parallel
// workers, which makes the two scans cheaper than the one.
inline constexpr const char* kTeacherTotalsSql =
    "SELECT teacher_machine_name COLLATE \"C\", teacher_login_name COLLATE \"C\", "
    "school_name COLLATE \"C\", count(*) FROM public.feature_statistic WHERE @period";
inline constexpr const char* kTeacherTotalsGroupingSql = " GROUP BY 1, 2, 3";
inline constexpr const char* kFeatureTotalsSql =
    "SELECT feature_name COLLATE \"C\", count(*) FROM public.feature_statistic WHERE @period";
inline constexpr const char* kFeatureTotalsGroupingSql = " GROUP BY 1";

// Each teacher (the raw login, machine and school, grouped byte for byte) once, with its uses
// and its features, for rows whose long texts would cost the server a read per statement: one
// statement where the totals take three. kTeacherUsesSql, then the features in one of two
// forms, then kTeacherUsesFromSql: the features of all its uses listed (kFeatureListSql), or,
// for few features, the uses of each feature of the period counted by the server in a column
// of its own (kFeatureCountSql once per feature: $N, after the period's and school's
// parameters, holds the features as an array of texts, @k is the feature's place in it), which
// unlike array_agg parallel workers can share. A null feature is the empty text, as the tool
// reads it.
inline constexpr const char* kTeacherUsesSql =
    "SELECT teacher_machine_name COLLATE \"C\", teacher_login_name COLLATE \"C\", "
    "school_name COLLATE \"C\", count(*)";
inline constexpr const char* kFeatureListSql = ", array_agg(coalesce(feature_name, ''))";
inline constexpr const char* kFeatureCountSql =
    ", count(*) FILTER (WHERE coalesce(feature_name, '') COLLATE \"C\" = ($N::text[])[@k])";
// A weekly run's list: every use as its day (days from 1970-01-01, as the tool numbers them), a
// blank and its feature, in one text, so that no order of the server's can part a use's day
// from its feature.
inline constexpr const char* kFeatureDayListSql =
    ", array_agg((time::date - DATE '1970-01-01') || ' ' || coalesce(feature_name, ''))";
inline constexpr const char* kTeacherUsesFromSql = " FROM public.feature_statistic WHERE @period";
inline constexpr const char* kTeacherUsesGroupingSql = " GROUP BY 1, 2, 3";
// The period's distinct features, a null one as the empty text, told apart byte for byte.
inline constexpr const char* kPeriodFeaturesSql =
    "SELECT DISTINCT coalesce(feature_name, '') COLLATE \"C\" FROM public.feature_statistic "
    "WHERE @period";

// The uses per feature of the teachers given as three arrays of texts ($1 machines, $2 logins,
// $3 schools; a null value is matched as the empty text, as the tool reads it), with each
// teacher's place in the arrays, counting from 1; $4 and $5 the period, $6 the school. The
// logins alone are looked up first (in one hash of the array, as the server does for an array
// of nine or more given values), so that the rows of the other teachers, nearly all, are
// dropped before their three texts are joined: a third less of the server's time on 1,000
// teachers in 5 million rows.
inline constexpr const char* kTeacherFeaturesSql =
    "SELECT t.place, f.feature_name COLLATE \"C\", count(*) FROM public.feature_statistic f JOIN "
    "unnest($1::text[], $2::text[], $3::text[]) WITH ORDINALITY AS t(machine, login, school, "
    "place) ON coalesce(f.teacher_machine_name, '') COLLATE \"C\" = t.machine AND "
    "coalesce(f.teacher_login_name, '') COLLATE \"C\" = t.login AND coalesce(f.school_name, '') "
    "COLLATE \"C\" = t.school WHERE coalesce(f.teacher_login_name, '') COLLATE \"C\" = ANY "
    "($2::text[]) AND @period";
inline constexpr const char* kTeacherFeaturesGroupingSql = " GROUP BY 1, 2";

// What the planner's statistics say of the table: its rows, and per column the distinct values
// (a negative number is a share of the rows) and the average width in bytes.
inline constexpr const char* kColumnStatisticsSql =
    "SELECT c.reltuples, s.attname, s.n_distinct, s.avg_width FROM pg_catalog.pg_class c JOIN "
    "pg_catalog.pg_stats s ON s.schemaname = 'public' AND s.tablename = c.relname WHERE c.oid = "
    "pg_catalog.to_regclass('public.feature_statistic') AND c.reltuples > 0";

// Whether there is a valid index on the time, and how closely the rows are stored in the order
// of their times (the absolute correlation; null without statistics).
inline constexpr const char* kTimeIndexSql =
    "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_index i JOIN pg_catalog.pg_attribute a ON "
    "a.attrelid = i.indrelid AND a.attnum = i.indkey[0] WHERE i.indrelid = "
    "pg_catalog.to_regclass('public.feature_statistic') AND a.attname = 'time' AND "
    "i.indisvalid), (SELECT abs(correlation) FROM pg_catalog.pg_stats WHERE schemaname = "
    "'public' AND tablename = 'feature_statistic' AND attname = 'time')";

// The columns of the period and counting statements, in their select lists' order; the
// counting statement has the number of uses where the period statement has the time.
inline constexpr int kMachineColumn = 0;
inline constexpr int kLoginColumn = 1;
inline constexpr int kSchoolColumn = 2;
inline constexpr int kFeatureColumn = 3;
inline constexpr int kTimeColumn = 4;
inline constexpr int kDayColumn = 4;
inline constexpr int kUsesColumn = 4;
// Of the teachers' uses: after the three texts, the uses and the list of their features (or of
// their days and features).
inline constexpr int kTeacherUsesColumn = 3;
inline constexpr int kTeacherFeaturesColumn = 4;

}  // namespace pgsql
