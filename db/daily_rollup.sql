-- A daily summary of public.feature_statistic, which VtlDataQuery reads instead of the rows
-- for the whole days of a period. Run once by the table's owner, for example:
--
--   psql -d <database> -v ON_ERROR_STOP=1 -f daily_rollup.sql
--
-- It creates public.feature_statistic_daily (one row per day, machine, login, school and feature,
-- with its number of uses), fills it from the rows there are, and adds the triggers that keep
-- it current: every INSERT, UPDATE, DELETE, COPY and TRUNCATE on feature_statistic changes the
-- summary in the same transaction. The texts are kept as stored (blanks, letter case, NULL), so
-- that the tool applies its own rules to them. The tool uses the summary only while the table
-- and its four triggers are there and enabled, and its reports are the same with or without it.
--
-- Run again, it builds the summary anew from the rows (after its triggers were disabled for a
-- while, say). Removing it:
--   DROP TABLE public.feature_statistic_daily;
--   DROP FUNCTION public.feature_statistic_daily_follow(), public.feature_statistic_daily_clear(),
--     public.feature_statistic_daily_key(varchar, varchar, varchar, varchar) CASCADE;

BEGIN;
-- Quiet about an earlier summary that is not there.
SET LOCAL client_min_messages = warning;

-- No row is written while the summary is filled, so that none is missed or counted twice.
LOCK TABLE public.feature_statistic IN SHARE ROW EXCLUSIVE MODE;

-- An earlier summary, with its triggers, goes first.
DROP TABLE IF EXISTS public.feature_statistic_daily;
DROP FUNCTION IF EXISTS public.feature_statistic_daily_follow(),
  public.feature_statistic_daily_clear(),
  public.feature_statistic_daily_key(varchar, varchar, varchar, varchar) CASCADE;

-- A row's key: a digest of its four texts, each preceded by its length (none for NULL), so that
-- the key of long texts stays small and NULL differs from the empty text.
CREATE FUNCTION public.feature_statistic_daily_key(machine varchar, login varchar,
                                                   school varchar, feature varchar)
  RETURNS bytea LANGUAGE sql IMMUTABLE PARALLEL SAFE
  RETURN sha256(convert_to(concat(length(machine), ':', machine, length(login), ':', login,
                                  length(school), ':', school, length(feature), ':', feature),
                           pg_catalog.getdatabaseencoding()));

CREATE TABLE public.feature_statistic_daily (
  day date NOT NULL,
  row_key bytea NOT NULL,
  teacher_machine_name varchar COLLATE "C",
  teacher_login_name varchar COLLATE "C",
  school_name varchar COLLATE "C",
  feature_name varchar COLLATE "C",
  uses bigint NOT NULL,
  PRIMARY KEY (day, row_key)
);

INSERT INTO public.feature_statistic_daily
SELECT day, row_key, min(machine), min(login), min(school), min(feature), count(*)
FROM (SELECT time::date AS day,
             public.feature_statistic_daily_key(teacher_machine_name, teacher_login_name,
                                                school_name, feature_name) AS row_key,
             teacher_machine_name COLLATE "C" AS machine, teacher_login_name COLLATE "C" AS login,
             school_name COLLATE "C" AS school, feature_name COLLATE "C" AS feature
      FROM public.feature_statistic WHERE time IS NOT NULL) AS r
GROUP BY day, row_key
ORDER BY day;

-- The triggers run with the rights of the summary's owner, so that whoever may write
-- feature_statistic needs no right on the summary.
CREATE FUNCTION public.feature_statistic_daily_follow() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF TG_OP IN ('UPDATE', 'DELETE') THEN
    UPDATE public.feature_statistic_daily AS d SET uses = d.uses - g.uses
    FROM (SELECT time::date AS day,
                 public.feature_statistic_daily_key(teacher_machine_name, teacher_login_name,
                                                    school_name, feature_name) AS row_key,
                 count(*) AS uses
          FROM old_rows WHERE time IS NOT NULL GROUP BY 1, 2) AS g
    WHERE d.day = g.day AND d.row_key = g.row_key;
    DELETE FROM public.feature_statistic_daily AS d
    USING (SELECT DISTINCT time::date AS day,
                  public.feature_statistic_daily_key(teacher_machine_name, teacher_login_name,
                                                     school_name, feature_name) AS row_key
           FROM old_rows WHERE time IS NOT NULL) AS g
    WHERE d.day = g.day AND d.row_key = g.row_key AND d.uses <= 0;
  END IF;
  IF TG_OP IN ('INSERT', 'UPDATE') THEN
    INSERT INTO public.feature_statistic_daily AS d
    SELECT day, row_key, min(machine), min(login), min(school), min(feature), count(*)
    FROM (SELECT time::date AS day,
                 public.feature_statistic_daily_key(teacher_machine_name, teacher_login_name,
                                                    school_name, feature_name) AS row_key,
                 teacher_machine_name COLLATE "C" AS machine,
                 teacher_login_name COLLATE "C" AS login, school_name COLLATE "C" AS school,
                 feature_name COLLATE "C" AS feature
          FROM new_rows WHERE time IS NOT NULL) AS r
    GROUP BY day, row_key
    ON CONFLICT (day, row_key) DO UPDATE SET uses = d.uses + excluded.uses;
  END IF;
  RETURN NULL;
END
$$;

CREATE FUNCTION public.feature_statistic_daily_clear() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  TRUNCATE public.feature_statistic_daily;
  RETURN NULL;
END
$$;

CREATE TRIGGER feature_statistic_daily_insert AFTER INSERT ON public.feature_statistic
  REFERENCING NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION public.feature_statistic_daily_follow();
CREATE TRIGGER feature_statistic_daily_update AFTER UPDATE ON public.feature_statistic
  REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION public.feature_statistic_daily_follow();
CREATE TRIGGER feature_statistic_daily_delete AFTER DELETE ON public.feature_statistic
  REFERENCING OLD TABLE AS old_rows
  FOR EACH STATEMENT EXECUTE FUNCTION public.feature_statistic_daily_follow();
CREATE TRIGGER feature_statistic_daily_truncate AFTER TRUNCATE ON public.feature_statistic
  FOR EACH STATEMENT EXECUTE FUNCTION public.feature_statistic_daily_clear();

ANALYZE public.feature_statistic_daily;

COMMIT;
