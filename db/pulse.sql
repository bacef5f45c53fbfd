-- The dashboard's change counter and what moves it, read by db/schema.sql (which creates
-- it) and by db/roles.sql (which puts it back as it is here, whatever happened to it).
-- Run again, it changes nothing that is already so.
--
-- pulsezimbeta: 0 means nothing changed since the last reload. A reset must bring
-- last_value back to 0, hence start and minimum 0.
CREATE SEQUENCE IF NOT EXISTS public.pulsezimbeta MINVALUE 0 START WITH 0;
ALTER SEQUENCE public.pulsezimbeta AS bigint INCREMENT BY 1 MINVALUE 0 NO MAXVALUE START WITH 0
    NO CYCLE;

-- Every write to zimbeta leaves the counter non-zero. Right after a reset the first
-- nextval returns the start value 0 and leaves last_value at 0, so a second call is
-- needed then. Listeners on channel pulsezimbeta hear of the change at once. It runs as
-- its owner, so that the program's role needs no right on the counter beyond reading it.
CREATE OR REPLACE FUNCTION public.pulsezimbeta_move() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF nextval('public.pulsezimbeta') = 0 THEN
        PERFORM nextval('public.pulsezimbeta');
    END IF;
    PERFORM pg_notify('pulsezimbeta', '');
    RETURN NULL;
END;
$$;
REVOKE ALL ON FUNCTION public.pulsezimbeta_move() FROM PUBLIC;

CREATE OR REPLACE TRIGGER zimbeta_pulse
    AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON public.zimbeta
    FOR EACH STATEMENT EXECUTE FUNCTION public.pulsezimbeta_move();

-- Whether a transaction that moved the counter is still open. nextval keeps its lock on
-- the counter until the transaction ends, so these are the writers whose rows a reload
-- may not have seen although their move was already set back. pg_locks is open to every
-- role.
CREATE OR REPLACE FUNCTION public.pulsezimbeta_writers_open() RETURNS boolean
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
    SELECT EXISTS (
        SELECT 1 FROM pg_catalog.pg_locks
         WHERE locktype = 'relation'
           AND database = (SELECT oid FROM pg_catalog.pg_database
                            WHERE datname = pg_catalog.current_database())
           AND relation = 'public.pulsezimbeta'::pg_catalog.regclass
           AND mode = 'RowExclusiveLock' AND granted
           AND pid <> pg_catalog.pg_backend_pid())
$$;
REVOKE ALL ON FUNCTION public.pulsezimbeta_writers_open() FROM PUBLIC;

-- The boards' reset: 0 after a reload, 7 when a board shows up, 6 for "Atualiza
-- DashBoard"; no other value, so that nobody can run the counter to its end and stop
-- every write. setval takes the lock that writers take too, so it never waits for one
-- (ALTER SEQUENCE would wait for every open transaction that wrote an appointment, and
-- every later writer would queue behind it); a lock held by something else altogether
-- makes it give up at once (55P03) instead of queueing.
--
-- True when nothing is left to wait for. False when a transaction that moved the counter
-- before the reset is still open: its rows are not visible yet and its move is gone, so
-- the board must reload once more when it ends (pulsezimbeta_writers_open).
CREATE OR REPLACE FUNCTION public.pulsezimbeta_reset(value integer) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
SET lock_timeout = '300ms' AS $$
BEGIN
    IF value IS NULL OR value NOT IN (0, 6, 7) THEN
        RAISE EXCEPTION 'pulsezimbeta_reset: % is no value of the counter (0, 6 or 7)', value
            USING ERRCODE = '22023';
    END IF;
    PERFORM setval('public.pulsezimbeta', value, false);
    RETURN NOT public.pulsezimbeta_writers_open();
END;
$$;
REVOKE ALL ON FUNCTION public.pulsezimbeta_reset(integer) FROM PUBLIC;
