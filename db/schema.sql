-- Zimbeta database objects. A site runs this once on an empty database named zimbeta;
-- the tests and the demo run it on their own clusters. The program creates nothing.

CREATE TABLE habilidades (
    hab_id        serial PRIMARY KEY,
    hab_nome      varchar(50),
    hab_setor     char(1),
    hab_login     varchar(15),
    hab_email     varchar(50),
    hab_site      varchar(50),
    hab_tel       varchar(15),
    hab_celtim    varchar(15),
    hab_celclaro  varchar(15),
    hab_celvivo   varchar(15),
    hab_celoi     varchar(15),
    hab_st        char(1),
    hab_ramal     char(3),
    hab_pass      char(32)
);

CREATE TABLE clientes (
    cli_id               serial PRIMARY KEY,
    cli_fantasia         varchar(40),
    cli_razaosocial      varchar(40),
    cli_cnpj             char(18),
    cli_ie               char(14),
    cli_cpf              char(14),
    cli_tel1             char(15),
    cli_tel2             char(15),
    cli_tel3             char(15),
    cli_tel4             char(15),
    cli_contato1         varchar(30),
    cli_contato2         varchar(30),
    cli_contato3         varchar(30),
    cli_contato4         varchar(30),
    cli_contato1tel      char(15),
    cli_contato2tel      char(15),
    cli_contato3tel      char(15),
    cli_contato4tel      char(15),
    cli_endereco         varchar(50),
    cli_bairro           varchar(20),
    cli_cep              char(9),
    cli_uf               char(2),
    cli_cidade           varchar(20),
    cli_contador         varchar(40),
    cli_contadorcontato  varchar(30),
    cli_contadortel1     char(15),
    cli_contadortel2     char(15),
    cli_contadorcel      char(15),
    cli_acessoremoto     char(1),
    cli_regime           char(1),
    cli_vencimento       char(2),
    cli_boletoemail      char(1),
    cli_obs              text,
    cli_ramo             varchar(30),
    cli_email            varchar(50),
    cli_sit              char(1),
    cli_ultcontato       time,
    cli_proxcontato      timestamp,
    cli_ultvisita        timestamp,
    cli_ultvisitante     varchar(30),
    cli_dtcancelcontrato date,
    cli_idcontador       char(10),
    cli_pressoft         varchar(30),
    cli_tipo             char(5),
    cli_vrpropini        money,
    cli_vrpropatual      money,
    cli_dtcontrato       date,
    cli_vrcontrato       money,
    cli_qtdterm          char(3),
    cli_numoscontrato    char(10),
    cli_qtdiniterm       char(3),
    cli_numvisitas       char(3)
);

CREATE TABLE zimbeta (
    zim_id              serial PRIMARY KEY,
    zim_idhabilidade    integer,
    zim_nomehabilidade  varchar(15),
    zim_idcliente       integer,
    zim_clinome         varchar(30),
    zim_hrini           timestamp,
    zim_hrfin           timestamp,
    zim_descricao       varchar(30),
    zim_tipo            char(2),
    zim_obsabertura     text,
    zim_obsfechamento   text,
    zim_st              char(1),
    zim_idpai           integer,
    zim_dtproposta      date,
    zim_vrproposta      money,
    zim_dtvldproposta   date,
    zim_comtipo         char(1),
    zim_sitcli          char(1),
    zim_nos             char(10)
);

-- The appointment list runs latest first (zim_hrini DESC, zim_id DESC) and pages on that
-- pair, so each way of narrowing it has an index that ends in both: then a page is read
-- straight off the index, wherever in the list it starts, instead of sorting everything
-- that matches. By period or unfiltered (the type, description and most states are common
-- enough to be picked out along the way):
CREATE INDEX zimbeta_hrini ON zimbeta (zim_hrini, zim_id);
-- by client (and period), by responsible user (and period), by state; the rare states,
-- in visit or overdue, would otherwise mean walking most of the table for a page
CREATE INDEX zimbeta_idcliente ON zimbeta (zim_idcliente, zim_hrini, zim_id);
CREATE INDEX zimbeta_idhabilidade ON zimbeta (zim_idhabilidade, zim_hrini, zim_id);
CREATE INDEX zimbeta_st ON zimbeta (zim_st, zim_hrini, zim_id);
-- Booking a user twice is checked against the user's appointments still pending (neither
-- done nor cancelled) that end after the new one starts. Ordered by start, the check would
-- read back through years of them; by end, it reads only those still to come, and the
-- index holds all it asks for.
CREATE INDEX zimbeta_ocupacao ON zimbeta (zim_idhabilidade, zim_hrfin)
    INCLUDE (zim_hrini, zim_id) WHERE zim_st NOT IN ('2', '5');
-- The dashboard lists the open appointments (neither done nor cancelled), latest first,
-- plus the ones cancelled that start today.
CREATE INDEX zimbeta_abertas ON zimbeta (zim_hrini DESC) WHERE zim_st NOT IN ('2', '5');
CREATE INDEX zimbeta_canceladas_dia ON zimbeta (CAST(zim_hrini AS date)) WHERE zim_st = '5';
-- It shows ten of them, while years of history may leave tens of thousands open. It reads
-- the first few of each kind straight off these, in either order: the scheduled and
-- rescheduled (the ones that can be late or due), the other open states.
CREATE INDEX zimbeta_quadro_alerta ON zimbeta (zim_hrini, zim_id) WHERE zim_st IN ('0', '4');
CREATE INDEX zimbeta_quadro_outras ON zimbeta (zim_hrini, zim_id)
    WHERE zim_st NOT IN ('0', '2', '4', '5');
-- The login looks users up by login name.
CREATE INDEX habilidades_login ON habilidades (hab_login);

-- The client search pages through the names in order, then by number.
CREATE INDEX clientes_fantasia ON clientes (cli_fantasia, cli_id);

-- The client search looks for the typed text anywhere in names, documents, phones,
-- contacts and e-mails (LIKE '%...%'), which no btree serves; trigram indexes do. pg_trgm
-- comes with the server's contrib package. Where it is missing, or the user running this
-- may not create it, the schema loads without those indexes and the search reads the
-- whole table instead: slower, with the same results.
DO $$
BEGIN
    CREATE EXTENSION IF NOT EXISTS pg_trgm;
EXCEPTION WHEN OTHERS THEN
    RAISE NOTICE 'pg_trgm is not available (%): the client search will run without '
                 'trigram indexes', SQLERRM;
END;
$$;

DO $$
DECLARE
    trgm text;  -- the schema pg_trgm lives in, which need not be on the search path
BEGIN
    SELECT quote_ident(n.nspname) INTO trgm
      FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace
     WHERE e.extname = 'pg_trgm';
    IF trgm IS NULL THEN
        RETURN;
    END IF;

    EXECUTE format('CREATE INDEX clientes_fantasia_trgm ON clientes '
                   'USING gin (cli_fantasia %s.gin_trgm_ops)', trgm);
    EXECUTE format('CREATE INDEX clientes_razaosocial_trgm ON clientes '
                   'USING gin (cli_razaosocial %s.gin_trgm_ops)', trgm);
    EXECUTE format('CREATE INDEX clientes_email_trgm ON clientes '
                   'USING gin (cli_email %s.gin_trgm_ops)', trgm);
    -- One index for all the contact names: the search looks in all of them at once, and a
    -- multicolumn GIN index serves a condition on any one of its columns.
    EXECUTE format('CREATE INDEX clientes_contatos_trgm ON clientes USING gin ('
                   'cli_contato1 %1$s.gin_trgm_ops, cli_contato2 %1$s.gin_trgm_ops, '
                   'cli_contato3 %1$s.gin_trgm_ops, cli_contato4 %1$s.gin_trgm_ops, '
                   'cli_contadorcontato %1$s.gin_trgm_ops)', trgm);

    -- The CNPJ and the phones are char(n), which pg_trgm does not index: the search
    -- compares them as text (cli_cnpj::text LIKE ...), and these index that same text.
    EXECUTE format('CREATE INDEX clientes_cnpj_trgm ON clientes '
                   'USING gin ((cli_cnpj::text) %s.gin_trgm_ops)', trgm);
    -- One index for the eleven phone columns.
    EXECUTE format('CREATE INDEX clientes_telefones_trgm ON clientes USING gin ('
                   '(cli_tel1::text) %1$s.gin_trgm_ops, (cli_tel2::text) %1$s.gin_trgm_ops, '
                   '(cli_tel3::text) %1$s.gin_trgm_ops, (cli_tel4::text) %1$s.gin_trgm_ops, '
                   '(cli_contato1tel::text) %1$s.gin_trgm_ops, '
                   '(cli_contato2tel::text) %1$s.gin_trgm_ops, '
                   '(cli_contato3tel::text) %1$s.gin_trgm_ops, '
                   '(cli_contato4tel::text) %1$s.gin_trgm_ops, '
                   '(cli_contadortel1::text) %1$s.gin_trgm_ops, '
                   '(cli_contadortel2::text) %1$s.gin_trgm_ops, '
                   '(cli_contadorcel::text) %1$s.gin_trgm_ops)', trgm);
END;
$$;

-- The dashboard's change counter, what moves it and the boards' reset.
\ir pulse.sql

-- Who changed what: the history table and the triggers that write it.
\ir history.sql

-- Calendars: the site's id in the events' UIDs.
\ir calendar.sql
