-- Who changed what: the history of the three tables, kept by the database itself, so that
-- no path (the program, the report command, psql, a script) changes a row without leaving
-- a trace. Read by db/schema.sql (which runs it for a new database); a database made
-- before it existed gets it by running this file as the owner of the tables:
--
--     psql -d zimbeta -f db/history.sql
--
-- Run again, it changes nothing that is already so (and puts the trigger functions back
-- as they are here).
--
-- One row per changed record per statement: the table and record key, the moment, the
-- operation, the changed columns only (old and new text, as the server prints them with
-- DateStyle ISO and lc_monetary C; JSON null for NULL), and who: the program's user as the
-- program stated it (set_config('zimbeta.usuario', '<hab_id>:<login>', false)), the
-- workstation (application_name) and the database role (session_user). The first two are
-- what the client says; the role is the server's own knowledge.
CREATE TABLE IF NOT EXISTS public.historico (
    his_id          bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    his_tabela      text        NOT NULL,
    his_chave       integer     NOT NULL,
    his_momento     timestamptz NOT NULL,
    his_operacao    char(1)     NOT NULL,
    his_alteracoes  jsonb       NOT NULL,
    his_usuario_id  integer,
    his_usuario     text        NOT NULL DEFAULT '',
    his_estacao     text        NOT NULL DEFAULT '',
    his_papel       text        NOT NULL
);
-- "The history of record N", newest first, read straight off the index.
CREATE INDEX IF NOT EXISTS historico_registro
    ON public.historico (his_tabela, his_chave, his_momento DESC, his_id DESC);
-- Every change in a period (the command line), and what an archive or purge takes.
CREATE INDEX IF NOT EXISTS historico_momento ON public.historico (his_momento, his_id);
REVOKE ALL ON public.historico FROM PUBLIC;

-- The trigger function of each table, written out from the table's own columns: a column
-- is compared and stored by its text form, which the function prints the same whatever
-- the writing session's DateStyle or lc_monetary (the SET clauses). char(n) keeps its
-- padding (its cast to text would cut it). A hidden column (the password) is never
-- stored: when it changed the entry says only {"alterada": true}.
--
-- The functions run as their owner (the tables' owner, as db/roles.sql makes sure): the
-- program's role may read the history but not write it, and cannot turn the triggers off.
-- One INSERT ... SELECT per row: an update that changes nothing writes nothing.
DO $$
DECLARE
    spec record;
    col record;
    entries text[];
    extra text;
    body text;
BEGIN
    FOR spec IN
        SELECT * FROM (VALUES ('zimbeta', 'zim_id', ARRAY[]::text[]),
                              ('clientes', 'cli_id', ARRAY[]::text[]),
                              ('habilidades', 'hab_id', ARRAY['hab_pass'])) AS s(tab, chave, ocultas)
    LOOP
        entries := ARRAY[]::text[];
        extra := '';
        FOR col IN
            SELECT a.attname, a.atttypid
              FROM pg_attribute a
             WHERE a.attrelid = format('public.%I', spec.tab)::regclass
               AND a.attnum > 0 AND NOT a.attisdropped
             ORDER BY a.attnum
        LOOP
            IF col.attname = ANY (spec.ocultas) THEN
                -- Set by an insert or changed by an update; a delete says nothing of it.
                extra := extra || format(
                    ' || CASE WHEN TG_OP <> ''DELETE'' AND OLD.%1$I IS DISTINCT FROM NEW.%1$I '
                    'THEN jsonb_build_object(%2$L, jsonb_build_object(''alterada'', true)) '
                    'ELSE ''{}''::jsonb END', col.attname, col.attname);
            ELSIF col.atttypid = 'bpchar'::regtype THEN
                entries := entries || format('(%1$L, textin(bpcharout(OLD.%1$I)), '
                                             'textin(bpcharout(NEW.%1$I)))', col.attname);
            ELSE
                entries := entries || format('(%1$L, OLD.%1$I::text, NEW.%1$I::text)',
                                             col.attname);
            END IF;
        END LOOP;

        body := format($f$
CREATE OR REPLACE FUNCTION public.historico_%1$s() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
SET DateStyle = 'ISO'
SET lc_monetary = 'C' AS $body$
DECLARE
    usuario text := coalesce(current_setting('zimbeta.usuario', true), '');
    id_texto text := split_part(usuario, ':', 1);
BEGIN
    INSERT INTO public.historico (his_tabela, his_chave, his_momento, his_operacao,
                                  his_alteracoes, his_usuario_id, his_usuario, his_estacao,
                                  his_papel)
    SELECT %1$L, CASE WHEN TG_OP = 'DELETE' THEN OLD.%2$I ELSE NEW.%2$I END,
           clock_timestamp(), left(TG_OP, 1), mudou,
           -- '<hab_id>:<login>'; a number that is none (or too big) is no user number.
           CASE WHEN strpos(usuario, ':') > 0 AND id_texto ~ '^[0-9]{1,9}$'
                THEN id_texto::integer END,
           CASE WHEN strpos(usuario, ':') > 0
                THEN substr(usuario, strpos(usuario, ':') + 1) ELSE usuario END,
           coalesce(current_setting('application_name', true), ''), session_user
      FROM (SELECT NULLIF(coalesce(jsonb_object_agg(c.coluna, jsonb_build_object(
                                       'de', c.de, 'para', c.para)), '{}'::jsonb)%3$s,
                          '{}'::jsonb) AS mudou
              FROM (VALUES %4$s) AS c(coluna, de, para)
             WHERE c.de IS DISTINCT FROM c.para) AS alteracoes
     WHERE mudou IS NOT NULL;
    RETURN NULL;
END;
$body$;
$f$, spec.tab, spec.chave, extra, array_to_string(entries, ', '));
        EXECUTE body;
        EXECUTE format('REVOKE ALL ON FUNCTION public.historico_%s() FROM PUBLIC', spec.tab);
        EXECUTE format('CREATE OR REPLACE TRIGGER %1$s_historico '
                       'AFTER INSERT OR UPDATE OR DELETE ON public.%1$I '
                       'FOR EACH ROW EXECUTE FUNCTION public.historico_%1$s()', spec.tab);
    END LOOP;
END;
$$;
