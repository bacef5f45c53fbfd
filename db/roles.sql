-- A login role for the program with the rights it uses and no others. A site runs this
-- once, as a superuser, with psql, in the program's database, after db/schema.sql:
--
--     read -rs ZIMBETA_ROLE_PASSWORD && export ZIMBETA_ROLE_PASSWORD
--     psql -d zimbeta -v role=zimbeta_app -f db/roles.sql
--
-- role      the role's name; zimbeta_app when not given.
-- password  -v password=... or, better (a command line shows in the process list and
--           the shell's history), the environment variable ZIMBETA_ROLE_PASSWORD.
--
-- The role may read, add and change rows of the three tables (the program deletes none),
-- read the history of their changes (db/history.sql; it can neither change nor delete it,
-- nor turn off the triggers that write it),
-- take keys from their sequences, read the dashboard's counter pulsezimbeta and reset it
-- through pulsezimbeta_reset (which runs as the tables' owner and takes only the
-- counter's own values), listen on the channel pulsezimbeta and connect to this database.
-- It has no other right: no attribute beyond LOGIN, no CREATE on schema public, no
-- temporary tables (the program makes none), no DELETE, no TRUNCATE, no DDL, no large
-- objects, no other database, and it owns nothing: the counter cannot be dropped, altered
-- or run to its end by it.
--
-- With a second password it also makes the calendar feed's role (zimbeta calendar-server):
--
--     read -rs ZIMBETA_FEED_ROLE_PASSWORD && export ZIMBETA_FEED_ROLE_PASSWORD
--     psql -d zimbeta -v role=zimbeta_app -v feed_role=zimbeta_feed -f db/roles.sql
--
-- feed_role      its name; zimbeta_feed when not given.
-- feed_password  -v feed_password=... or ZIMBETA_FEED_ROLE_PASSWORD; without it the feed's
--                role is neither made nor changed.
--
-- That role may only read, and only the columns a technician's calendar is made of: no
-- write of any kind, no other column (no document numbers, prices, closing notes, user
-- passwords, who changed what), no sequence, no function of the program's.
--
-- Running it again (a new password, or after the site changed something) sets the
-- password anew, clears every setting stored for the role (ALTER ROLE ... SET, which a
-- role may do for itself), puts the counter back as db/pulse.sql makes it and the rights
-- back as described here. It runs as one transaction: if anything fails, nothing has
-- changed.

\set ON_ERROR_STOP on
-- The password must not show, whatever -a or -e asked for.
\set ECHO none
\set QUIET on

\if :{?role}
\else
\set role zimbeta_app
\endif
\if :{?password}
\else
\getenv password ZIMBETA_ROLE_PASSWORD
\endif
\if :{?feed_role}
\else
\set feed_role zimbeta_feed
\endif
\if :{?feed_password}
\else
\getenv feed_password ZIMBETA_FEED_ROLE_PASSWORD
\endif
\if :{?password}
\else
DO $$ BEGIN
    RAISE EXCEPTION 'db/roles.sql: no password; give -v password=... or ZIMBETA_ROLE_PASSWORD';
END $$;
\endif

DO $$ BEGIN
    IF NOT (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) THEN
        RAISE EXCEPTION 'db/roles.sql must be run by a superuser';
    END IF;
END $$;

-- ALTER ROLE below carries the password in clear: the whole transaction stays out of the
-- server's log and statistics, whatever the server's settings ask for. Set before BEGIN,
-- since a transaction is sampled for logging when it starts.
SET log_statement = 'none';
SET log_min_duration_statement = -1;
SET log_min_duration_sample = -1;
SET log_transaction_sample_rate = 0;
SET log_min_error_statement = 'panic';
SET pg_stat_statements.track_utility = off;

BEGIN;
SET LOCAL zimbeta.role = :'role';
-- Empty: no feed role this time.
\if :{?feed_password}
SET LOCAL zimbeta.feed_role = :'feed_role';
\else
SET LOCAL zimbeta.feed_role = '';
\endif

-- The role itself. An existing one keeps its name, loses whatever role memberships it
-- was given, and gets these attributes again; a superuser is refused rather than demoted.
DO $$
DECLARE
    program_role text;
    feed_role text := current_setting('zimbeta.feed_role');
    membership record;
BEGIN
    IF feed_role = current_setting('zimbeta.role') THEN
        RAISE EXCEPTION 'db/roles.sql: the feed''s role must not be the program''s';
    END IF;
    FOREACH program_role IN ARRAY array_remove(ARRAY[current_setting('zimbeta.role'), feed_role], '')
    LOOP
        IF program_role = current_user THEN
            RAISE EXCEPTION 'db/roles.sql: the program''s role cannot be the one running this';
        END IF;
        IF EXISTS (SELECT FROM pg_roles WHERE rolname = program_role AND rolsuper) THEN
            RAISE EXCEPTION 'db/roles.sql: role % is a superuser; choose another name', program_role;
        END IF;
        IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = program_role) THEN
            EXECUTE format('CREATE ROLE %I', program_role);
        END IF;
        EXECUTE format('ALTER ROLE %I LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION '
                       'NOBYPASSRLS INHERIT CONNECTION LIMIT -1 VALID UNTIL ''infinity''',
                       program_role);
        FOR membership IN
            SELECT g.rolname
              FROM pg_auth_members m
              JOIN pg_roles g ON g.oid = m.roleid
              JOIN pg_roles u ON u.oid = m.member
             WHERE u.rolname = program_role
        LOOP
            EXECUTE format('REVOKE %I FROM %I', membership.rolname, program_role);
        END LOOP;
    END LOOP;
END
$$;

-- Stored as a SCRAM verifier, which a scram-sha-256 line of pg_hba.conf needs. Terse
-- errors: the default form quotes the statement.
SET LOCAL password_encryption = 'scram-sha-256';
\set VERBOSITY terse
ALTER ROLE :"role" PASSWORD :'password';
\if :{?feed_password}
ALTER ROLE :"feed_role" PASSWORD :'feed_password';
\endif
\set VERBOSITY default
DO $$ BEGIN
    -- The server takes an empty password as none at all.
    IF EXISTS (SELECT FROM pg_authid
                WHERE rolname IN (current_setting('zimbeta.role'),
                                  current_setting('zimbeta.feed_role'))
                  AND rolpassword IS NULL) THEN
        RAISE EXCEPTION 'db/roles.sql: the password is empty';
    END IF;
END $$;

-- Settings the role stored for itself (a default read-only transaction would stop every
-- save) go; the program's connections set what they rely on anyway.
ALTER ROLE :"role" RESET ALL;
ALTER ROLE :"role" IN DATABASE :"DBNAME" RESET ALL;
\if :{?feed_password}
ALTER ROLE :"feed_role" RESET ALL;
ALTER ROLE :"feed_role" IN DATABASE :"DBNAME" RESET ALL;
\endif

-- The counter as db/pulse.sql makes it (the role may have owned it under an older version
-- of this script, and dropped or altered it), owned by the tables' owner like what moves
-- and resets it. The script comes in on standard input, where psql finds no file beside
-- it, so the definition is repeated here.
CREATE SEQUENCE IF NOT EXISTS public.pulsezimbeta MINVALUE 0 START WITH 0;
ALTER SEQUENCE public.pulsezimbeta AS bigint INCREMENT BY 1 MINVALUE 0 NO MAXVALUE START WITH 0
    NO CYCLE;
DO $$
DECLARE
    owner text := (SELECT tableowner FROM pg_tables
                    WHERE schemaname = 'public' AND tablename = 'zimbeta');
BEGIN
    IF to_regprocedure('public.pulsezimbeta_reset(integer)') IS NULL
       OR to_regprocedure('public.pulsezimbeta_writers_open()') IS NULL
       OR to_regprocedure('public.pulsezimbeta_move()') IS NULL THEN
        RAISE EXCEPTION 'the dashboard counter''s functions are missing: run db/pulse.sql '
                        'in this database as the owner of its tables, then this script again';
    END IF;
    EXECUTE format('ALTER SEQUENCE public.pulsezimbeta OWNER TO %I', owner);
    EXECUTE format('ALTER FUNCTION public.pulsezimbeta_move() OWNER TO %I', owner);
    EXECUTE format('ALTER FUNCTION public.pulsezimbeta_reset(integer) OWNER TO %I', owner);
    EXECUTE format('ALTER FUNCTION public.pulsezimbeta_writers_open() OWNER TO %I', owner);
END
$$;

-- The history (db/history.sql): the table and the functions its triggers run belong to
-- the tables' owner, so that they write it whoever changes a row, and the role can neither
-- replace nor drop them; the triggers are on.
DO $$
DECLARE
    owner text := (SELECT tableowner FROM pg_tables
                    WHERE schemaname = 'public' AND tablename = 'zimbeta');
    tab text;
BEGIN
    IF to_regclass('public.historico') IS NULL
       OR to_regprocedure('public.historico_zimbeta()') IS NULL
       OR to_regprocedure('public.historico_clientes()') IS NULL
       OR to_regprocedure('public.historico_habilidades()') IS NULL THEN
        RAISE EXCEPTION 'the history is missing: run db/history.sql in this database as the '
                        'owner of its tables, then this script again';
    END IF;
    EXECUTE format('ALTER TABLE public.historico OWNER TO %I', owner);
    FOREACH tab IN ARRAY ARRAY['zimbeta', 'clientes', 'habilidades'] LOOP
        EXECUTE format('ALTER FUNCTION public.historico_%s() OWNER TO %I', tab, owner);
        EXECUTE format('ALTER TABLE public.%1$I ENABLE TRIGGER %1$s_historico', tab);
    END LOOP;
END
$$;

-- The calendars' site id and feed links (db/calendar.sql).
DO $$ BEGIN
    IF to_regclass('public.calendario_site') IS NULL
       OR to_regclass('public.calendario_tokens') IS NULL THEN
        RAISE EXCEPTION 'the calendar table is missing: run db/calendar.sql in this database as '
                        'the owner of its tables, then this script again';
    END IF;
END $$;

-- Schema public: using it, never creating in it. PostgreSQL 15 gives PUBLIC no CREATE
-- there; a database made by an older server may still do so.
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
REVOKE ALL ON SCHEMA public FROM :"role";
GRANT USAGE ON SCHEMA public TO :"role";

-- The tables and sequences: first whatever the role held, then the program's rights.
-- The key sequences serve nextval (new rows, and the keys the registers reserve).
REVOKE ALL ON ALL TABLES IN SCHEMA public FROM :"role";
REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM :"role";
-- nextval only (USAGE): setval (UPDATE) could run a key sequence to its end.
GRANT SELECT, INSERT, UPDATE ON public.habilidades, public.clientes, public.zimbeta TO :"role";
-- The history is read, never written, by the role: the triggers write it as its owner
-- (also its key, from the identity sequence, on which the role has no right).
GRANT SELECT ON public.historico TO :"role";
-- The calendars read the site's id; it is never changed by the program. The user register
-- makes, replaces and revokes (deletes) the users' feed links.
GRANT SELECT ON public.calendario_site TO :"role";
GRANT SELECT, INSERT, UPDATE, DELETE ON public.calendario_tokens TO :"role";
GRANT USAGE, SELECT
    ON SEQUENCE public.habilidades_hab_id_seq, public.clientes_cli_id_seq,
                public.zimbeta_zim_id_seq TO :"role";
-- The boards read last_value and reset the counter through the function; the trigger on
-- zimbeta moves it as its owner. LISTEN takes no right at all.
GRANT SELECT ON SEQUENCE public.pulsezimbeta TO :"role";
GRANT EXECUTE ON FUNCTION public.pulsezimbeta_reset(integer),
    public.pulsezimbeta_writers_open() TO :"role";

-- Large objects are open to every role that can connect, and would let the role fill the
-- disk outside any table: the program has none, so nobody but the owner makes them here.
REVOKE EXECUTE ON FUNCTION pg_catalog.lo_creat(integer), pg_catalog.lo_create(oid),
    pg_catalog.lo_from_bytea(oid, bytea), pg_catalog.lo_import(text),
    pg_catalog.lo_import(text, oid) FROM PUBLIC;

-- The databases. PostgreSQL gives PUBLIC, and so every role, CONNECT and TEMPORARY on
-- every database it creates, and has no way to deny one role what PUBLIC holds. So where
-- PUBLIC holds CONNECT on another database (or TEMPORARY on this one), it is taken from
-- PUBLIC and given to each role by name, all but the program's: every other role keeps
-- what it had. A role created later gets CONNECT on those databases only when granted it.
-- A database created later gives PUBLIC CONNECT again: run this again then, or rely on
-- the pg_hba.conf lines of the README, which refuse the role anywhere else at the door.
-- Databases that take no connections at all (template0) are left as they are.
DO $$
DECLARE
    program_role text := current_setting('zimbeta.role');
    feed_role text := current_setting('zimbeta.feed_role');
    db record;
    holder record;
    privilege text;
BEGIN
    FOR db IN SELECT oid, datname FROM pg_database WHERE datallowconn ORDER BY datname LOOP
        privilege := CASE WHEN db.datname = current_database() THEN 'TEMPORARY' ELSE 'CONNECT' END;
        BEGIN
            IF has_database_privilege('public', db.oid, privilege) THEN
                EXECUTE format('REVOKE %s ON DATABASE %I FROM PUBLIC', privilege, db.datname);
                FOR holder IN
                    SELECT rolname FROM pg_roles
                     WHERE rolname NOT IN (program_role, feed_role)
                       AND rolname !~ '^pg_' -- not the built-in ones
                LOOP
                    EXECUTE format('GRANT %s ON DATABASE %I TO %I',
                                   privilege, db.datname, holder.rolname);
                END LOOP;
            END IF;
            EXECUTE format('REVOKE %s ON DATABASE %I FROM %I', privilege, db.datname, program_role);
            IF feed_role <> '' THEN
                EXECUTE format('REVOKE %s ON DATABASE %I FROM %I', privilege, db.datname, feed_role);
            END IF;
        EXCEPTION WHEN OTHERS THEN
            -- A database dropped meanwhile needs nothing; any other failure stops here.
            IF EXISTS (SELECT FROM pg_database WHERE oid = db.oid) THEN
                RAISE;
            END IF;
        END;
    END LOOP;
END
$$;
GRANT CONNECT ON DATABASE :"DBNAME" TO :"role";

-- The feed's role: the columns of a technician's calendar, read only.
\if :{?feed_password}
REVOKE ALL ON SCHEMA public FROM :"feed_role";
GRANT USAGE ON SCHEMA public TO :"feed_role";
REVOKE ALL ON ALL TABLES IN SCHEMA public FROM :"feed_role";
REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM :"feed_role";
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA public FROM :"feed_role";
GRANT SELECT (tok_habilidade, tok_hash) ON public.calendario_tokens TO :"feed_role";
GRANT SELECT (cal_site_id) ON public.calendario_site TO :"feed_role";
GRANT SELECT (hab_id, hab_login) ON public.habilidades TO :"feed_role";
GRANT SELECT (zim_id, zim_idhabilidade, zim_idcliente, zim_clinome, zim_hrini, zim_hrfin,
              zim_descricao, zim_tipo, zim_obsabertura, zim_st) ON public.zimbeta TO :"feed_role";
GRANT SELECT (cli_id, cli_fantasia, cli_endereco, cli_cidade, cli_tel1, cli_tel2, cli_tel3,
              cli_tel4) ON public.clientes TO :"feed_role";
-- his_id: the latest change stands for "what the calendars were made of" (the 304s).
GRANT SELECT (his_id, his_tabela, his_chave, his_operacao, his_momento) ON public.historico
    TO :"feed_role";
GRANT CONNECT ON DATABASE :"DBNAME" TO :"feed_role";
\endif

COMMIT;

RESET log_statement;
RESET log_min_duration_statement;
RESET log_min_duration_sample;
RESET log_transaction_sample_rate;
RESET log_min_error_statement;
RESET pg_stat_statements.track_utility;

\echo 'db/roles.sql: role' :"role" 'is ready for database' :"DBNAME"
\if :{?feed_password}
\echo 'db/roles.sql: the feed''s role' :"feed_role" 'is ready for database' :"DBNAME"
\endif
