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
-- operation, the changed columns only (old and new text in fixed forms: ISO dates, money
-- as its amount; JSON null for NULL), and who: the program's user as the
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

-- The trigger function of each table, written out from the table's own columns. An update
-- compares each column with its old value and turns into text only those that changed, so
-- that a save pays for what it changed, not for the width of the row. The text is the
-- server's own form with fixed styles, whatever the writing session's settings: dates and
-- times as ISO (to_char), money as its amount with a point (as numeric prints it), char(n)
-- with its padding (its cast to text would cut it). A hidden column (the password) is never
-- stored: when it changed the entry says only {"alterada": true}; a delete says nothing
-- of it.
--
-- The functions run as their owner (the tables' owner, as db/roles.sql makes sure): the
-- program's role may read the history but not write it, and cannot turn the triggers off.
-- An update that changes nothing writes nothing.
DO $$
DECLARE
    alvo record;      -- a table the history follows
    col record;
    texto text;       -- the column's text form, of the value in %1$s
    mudancas text;    -- the update's comparisons
    insercao text;    -- what an insert records
    exclusao text;    -- what a delete records
    body text;
BEGIN
    FOR alvo IN
        SELECT * FROM (VALUES ('zimbeta', 'zim_id', ARRAY[]::text[]),
                              ('clientes', 'cli_id', ARRAY[]::text[]),
                              ('habilidades', 'hab_id', ARRAY['hab_pass'])) AS s(tab, chave, ocultas)
    LOOP
        mudancas := '';
        insercao := '';
        exclusao := '';
        FOR col IN
            SELECT a.attname, a.atttypid
              FROM pg_attribute a
             WHERE a.attrelid = format('public.%I', alvo.tab)::regclass
               AND a.attnum > 0 AND NOT a.attisdropped
             ORDER BY a.attnum
        LOOP
            IF col.attname = ANY (alvo.ocultas) THEN
                mudancas := mudancas || format(
                    E'\n    IF OLD.%1$I IS DISTINCT FROM NEW.%1$I THEN\n' ||
                    E'        m := m || jsonb_build_object(%1$L, jsonb_build_object(''alterada'', true));\n' ||
                    E'    END IF;', col.attname);
                insercao := insercao || format(
                    E'\n    IF NEW.%1$I IS NOT NULL THEN\n' ||
                    E'        m := m || jsonb_build_object(%1$L, jsonb_build_object(''alterada'', true));\n' ||
                    E'    END IF;', col.attname);
                CONTINUE;
            END IF;
            texto := CASE col.atttypid
                WHEN 'bpchar'::regtype THEN 'textin(bpcharout(%1$s))'
                WHEN 'date'::regtype THEN 'to_char(%1$s, ''YYYY-MM-DD'')'
                -- The amount alone ("1234.50"): money's own text follows lc_monetary.
                WHEN 'money'::regtype THEN '(%1$s)::numeric::text'
                -- Whole seconds as the program writes them; a fraction only when there is one.
                WHEN 'timestamp'::regtype THEN
                    'CASE WHEN %1$s = date_trunc(''second'', %1$s) '
                    'THEN to_char(%1$s, ''YYYY-MM-DD HH24:MI:SS'') '
                    'ELSE rtrim(to_char(%1$s, ''YYYY-MM-DD HH24:MI:SS.US''), ''0'') END'
                ELSE '%1$s::text' END;
            mudancas := mudancas || format(
                E'\n    IF OLD.%1$I IS DISTINCT FROM NEW.%1$I THEN\n' ||
                E'        m := m || jsonb_build_object(%1$L, jsonb_build_object(''de'', %2$s, ''para'', %3$s));\n' ||
                E'    END IF;',
                col.attname, format(texto, format('OLD.%I', col.attname)),
                format(texto, format('NEW.%I', col.attname)));
            insercao := insercao || format(
                E'\n    IF NEW.%1$I IS NOT NULL THEN\n' ||
                E'        m := m || jsonb_build_object(%1$L, jsonb_build_object(''de'', NULL, ''para'', %2$s));\n' ||
                E'    END IF;',
                col.attname, format(texto, format('NEW.%I', col.attname)));
            exclusao := exclusao || format(
                E'\n    IF OLD.%1$I IS NOT NULL THEN\n' ||
                E'        m := m || jsonb_build_object(%1$L, jsonb_build_object(''de'', %2$s, ''para'', NULL));\n' ||
                E'    END IF;',
                col.attname, format(texto, format('OLD.%I', col.attname)));
        END LOOP;

        body := format($f$
CREATE OR REPLACE FUNCTION public.historico_%1$s() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp AS $body$
DECLARE
    m jsonb := '{}';
    chave integer;
    usuario text;
    separa integer;
BEGIN
    IF TG_OP = 'UPDATE' THEN%3$s
        IF m = '{}' THEN
            RETURN NULL;
        END IF;
        chave := NEW.%2$I;
    ELSIF TG_OP = 'INSERT' THEN%4$s
        chave := NEW.%2$I;
    ELSE%5$s
        chave := OLD.%2$I;
    END IF;
    -- '<hab_id>:<login>' as the program states it; a number that is none (or too big)
    -- is no user number.
    usuario := coalesce(current_setting('zimbeta.usuario', true), '');
    separa := strpos(usuario, ':');
    INSERT INTO public.historico (his_tabela, his_chave, his_momento, his_operacao,
                                  his_alteracoes, his_usuario_id, his_usuario, his_estacao,
                                  his_papel)
    VALUES (%1$L, chave, clock_timestamp(), left(TG_OP, 1), m,
            CASE WHEN separa > 1 AND left(usuario, separa - 1) ~ '^[0-9]{1,9}$'
                 THEN left(usuario, separa - 1)::integer END,
            CASE WHEN separa > 0 THEN substr(usuario, separa + 1) ELSE usuario END,
            coalesce(current_setting('application_name', true), ''), session_user);
    RETURN NULL;
END;
$body$;
$f$, alvo.tab, alvo.chave,
            replace(mudancas, E'\n    ', E'\n        '),
            replace(insercao, E'\n    ', E'\n        '),
            replace(exclusao, E'\n    ', E'\n        '));
        EXECUTE body;
        EXECUTE format('REVOKE ALL ON FUNCTION public.historico_%s() FROM PUBLIC', alvo.tab);
        EXECUTE format('CREATE OR REPLACE TRIGGER %1$s_historico '
                       'AFTER INSERT OR UPDATE OR DELETE ON public.%1$I '
                       'FOR EACH ROW EXECUTE FUNCTION public.historico_%1$s()', alvo.tab);
    END LOOP;
END;
$$;
