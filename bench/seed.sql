-- Large test data: a team of users, a register of clients, accountants and suppliers, and
-- five years of their appointments, big enough to feel how the searches and lists behave
-- on a real site's database.
--
--   psql -v ON_ERROR_STOP=1 -v clients=200000 -v users=50 -v appointments=1000000 \
--        -f bench/seed.sql
--
-- run in a database that already has db/schema.sql (clients defaults to 200000, users to
-- 50, appointments to 1000000). It WIPES the clients, users and appointments of that
-- database and numbers them again from 1. User 1 is ADMIN with password admin; every other
-- user logs in with the login in small letters as password (CAIO2 / caio2).
--
-- The appointments run from the end of 2021 to the fixed day 2026-12-01, which stands for
-- today, and a couple of months beyond it: the past ones mostly done, some cancelled or
-- moved, a few hundred left open; a few in visit today; the coming ones scheduled.
--
-- The data is the same on every load: each choice comes from a hash of the row number,
-- dates count from a fixed day, nothing is random.

\set ON_ERROR_STOP on
\set QUIET on
\if :{?clients}
\else
\set clients 200000
\endif
\if :{?users}
\else
\set users 50
\endif
\if :{?appointments}
\else
\set appointments 1000000
\endif
\echo bench/seed.sql: :users users, :clients clients and :appointments appointments

BEGIN;

-- Compiling these long expressions takes far longer than running them.
SET LOCAL jit = off;
-- The indexes made at the end sort a million rows or more each; with room to do it in
-- memory they are built without spilling to disk.
SET LOCAL maintenance_work_mem = '256MB';

TRUNCATE clientes, habilidades, zimbeta RESTART IDENTITY;

-- The seed stands for years of data that never went through the history: the history
-- starts empty, and the load writes none (its triggers are off until the end of this
-- transaction). A database made before the history existed has none of it.
DO $$
BEGIN
    IF to_regclass('public.historico') IS NOT NULL THEN
        TRUNCATE public.historico RESTART IDENTITY;
        ALTER TABLE habilidades DISABLE TRIGGER habilidades_historico;
        ALTER TABLE clientes DISABLE TRIGGER clientes_historico;
        ALTER TABLE zimbeta DISABLE TRIGGER zimbeta_historico;
    END IF;
END;
$$;

-- Filling a table under its indexes (the trigram ones above all) takes several times
-- longer than building them afterwards: every index of clientes and zimbeta but their keys
-- is set aside and made again at the end, from its own definition.
CREATE TEMP TABLE seed_indexes ON COMMIT DROP AS
SELECT i.indexrelid::regclass::text AS name, pg_get_indexdef(i.indexrelid) AS definition
FROM pg_index AS i
WHERE i.indrelid IN ('clientes'::regclass, 'zimbeta'::regclass)
  AND NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conindid = i.indexrelid);
SELECT 'DROP INDEX ' || name FROM seed_indexes \gexec

-- The helpers below are single SQL expressions, which the planner copies into the
-- statements that call them; one that it cannot copy (an IMMUTABLE body calling something
-- only STABLE, such as text || integer) gets called row by row and makes the load several
-- times slower.

-- A number in 0 .. n-1 for row g and choice k; different k give unrelated answers.
CREATE FUNCTION pg_temp.pick(g integer, k integer, n integer) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
    SELECT (hashint8(g::bigint * 1000 + k) & 2147483647) % n
$$;

-- One element of a one-dimensional list, chosen by row g and choice k.
CREATE FUNCTION pg_temp.one(list text[], g integer, k integer) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT list[1 + pg_temp.pick(g, k, cardinality(list))]
$$;

-- Column col of one row of a two-dimensional list, the row chosen by row g and choice k.
CREATE FUNCTION pg_temp.cell(list text[], g integer, k integer, col integer) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT list[1 + pg_temp.pick(g, k, array_length(list, 1))][col]
$$;

CREATE FUNCTION pg_temp.unaccent(s text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT translate(s, 'ÁÀÂÃÉÊÍÓÔÕÚÜÇ', 'AAAAEEIOOOUUC')
$$;

-- A name inside an e-mail address: small letters, no accents, blanks or punctuation.
CREATE FUNCTION pg_temp.slug(s text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT lower(translate(s, 'ÁÀÂÃÉÊÍÓÔÕÚÜÇ &/.-''', 'AAAAEEIOOOUUC'))
$$;

-- Check digits. Both documents take 11 minus the remainder of a weighted digit sum by 11,
-- or 0 when that is 10 or 11, which (10 * sum) % 11 % 10 gives in one go. The weights
-- grow from 2 at the rightmost digit: up to 9 and again from 2 for a CNPJ, up to 11 for a
-- CPF. The second check digit is the same sum over the digits followed by the first.
CREATE FUNCTION pg_temp.cnpj_dv(n bigint) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
    SELECT ((10 * (n % 10 * 2 + n / 10 % 10 * 3 + n / 100 % 10 * 4 + n / 1000 % 10 * 5
                  + n / 10000 % 10 * 6 + n / 100000 % 10 * 7 + n / 1000000 % 10 * 8
                  + n / 10000000 % 10 * 9 + n / 100000000 % 10 * 2
                  + n / 1000000000 % 10 * 3 + n / 10000000000 % 10 * 4
                  + n / 100000000000 % 10 * 5 + n / 1000000000000 % 10 * 6)) % 11 % 10)::integer
$$;

CREATE FUNCTION pg_temp.cpf_dv(n bigint) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
    SELECT ((10 * (n % 10 * 2 + n / 10 % 10 * 3 + n / 100 % 10 * 4 + n / 1000 % 10 * 5
                  + n / 10000 % 10 * 6 + n / 100000 % 10 * 7 + n / 1000000 % 10 * 8
                  + n / 10000000 % 10 * 9 + n / 100000000 % 10 * 10
                  + n / 1000000000 % 10 * 11)) % 11 % 10)::integer
$$;

-- Phone number k of row g in area ddd, written the several ways the register holds them:
-- '27 3325-1000' (the most common), '(27) 3325-1000', '2733251000', '27 99876-5432',
-- '(27) 99876-5432'; half are mobile numbers.
CREATE FUNCTION pg_temp.phone(g integer, k integer, ddd text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE pg_temp.pick(g, 600 + k, 10)
        WHEN 0 THEN ddd || ' 3' || lpad(pg_temp.pick(g, 700 + k, 1000)::text, 3, '0')
                    || '-' || lpad(pg_temp.pick(g, 800 + k, 10000)::text, 4, '0')
        WHEN 1 THEN ddd || ' 3' || lpad(pg_temp.pick(g, 700 + k, 1000)::text, 3, '0')
                    || '-' || lpad(pg_temp.pick(g, 800 + k, 10000)::text, 4, '0')
        WHEN 2 THEN ddd || ' 3' || lpad(pg_temp.pick(g, 700 + k, 1000)::text, 3, '0')
                    || '-' || lpad(pg_temp.pick(g, 800 + k, 10000)::text, 4, '0')
        WHEN 3 THEN '(' || ddd || ') 3' || lpad(pg_temp.pick(g, 700 + k, 1000)::text, 3, '0')
                    || '-' || lpad(pg_temp.pick(g, 800 + k, 10000)::text, 4, '0')
        WHEN 4 THEN ddd || '3' || lpad(pg_temp.pick(g, 700 + k, 1000)::text, 3, '0')
                    || lpad(pg_temp.pick(g, 800 + k, 10000)::text, 4, '0')
        WHEN 5 THEN ddd || ' ' || (96000 + pg_temp.pick(g, 700 + k, 4000))::text
                    || '-' || lpad(pg_temp.pick(g, 800 + k, 10000)::text, 4, '0')
        WHEN 6 THEN ddd || ' ' || (96000 + pg_temp.pick(g, 700 + k, 4000))::text
                    || '-' || lpad(pg_temp.pick(g, 800 + k, 10000)::text, 4, '0')
        ELSE '(' || ddd || ') ' || (96000 + pg_temp.pick(g, 700 + k, 4000))::text
                    || '-' || lpad(pg_temp.pick(g, 800 + k, 10000)::text, 4, '0')
    END
$$;

-- The word lists.

CREATE FUNCTION pg_temp.first_names() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'ANA', 'BRUNO', 'CARLA', 'DIEGO', 'EDUARDO', 'FERNANDA', 'GABRIEL', 'HELENA', 'IGOR',
    'JULIANA', 'JOÃO', 'JOSÉ', 'KARINA', 'LUCAS', 'MARIA', 'MARCOS', 'NATÁLIA', 'OTÁVIO',
    'PAULA', 'PEDRO', 'RAFAEL', 'RENATA', 'SÉRGIO', 'TATIANA', 'THIAGO', 'VINÍCIUS',
    'VANESSA', 'WAGNER', 'ALINE', 'ANDRÉ', 'BEATRIZ', 'CAIO', 'CÉLIA', 'DANIEL', 'ELAINE',
    'FÁBIO', 'GUSTAVO', 'LETÍCIA', 'LUCIANA', 'MÁRCIA', 'PATRÍCIA', 'RODRIGO', 'SIMONE',
    'FLÁVIO', 'CRISTIANE', 'LEANDRO', 'ROBERTA', 'MURILO', 'JÉSSICA', 'ANTÔNIO', 'FRANCISCO',
    'LUIZ', 'CLÁUDIA', 'SANDRA', 'RICARDO', 'ADRIANA', 'MARCELO', 'CAMILA', 'RAQUEL',
    'HENRIQUE', 'GERALDO', 'ROSÂNGELA', 'VALDIR', 'IVONE', 'EDSON', 'SUELI', 'ROGÉRIO',
    'LÚCIA', 'WELLINGTON', 'DÉBORA']
$$;

CREATE FUNCTION pg_temp.surnames() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'SILVA', 'SANTOS', 'OLIVEIRA', 'SOUZA', 'RODRIGUES', 'FERREIRA', 'ALVES', 'PEREIRA',
    'LIMA', 'GOMES', 'COSTA', 'RIBEIRO', 'MARTINS', 'CARVALHO', 'ALMEIDA', 'LOPES', 'SOARES',
    'FERNANDES', 'VIEIRA', 'BARBOSA', 'ROCHA', 'DIAS', 'NASCIMENTO', 'ANDRADE', 'MOREIRA',
    'NUNES', 'MARQUES', 'MACHADO', 'MENDES', 'FREITAS', 'CARDOSO', 'RAMOS', 'GONÇALVES',
    'SANTANA', 'TEIXEIRA', 'MOURA', 'CAVALCANTI', 'PINTO', 'ARAÚJO', 'CORREIA', 'FONSECA',
    'NOGUEIRA', 'BRANDÃO', 'PASSOS', 'COUTINHO', 'LOUREIRO', 'BRAGA', 'SIQUEIRA', 'ZANETTI',
    'LORENZONI', 'BONOMO', 'CASAGRANDE', 'FIORESE', 'STEIN', 'KRUGER', 'SCHMIDT', 'PAGANI',
    'GAVA', 'DEMONER', 'ENDLICH', 'MIRANDA', 'AZEVEDO', 'CAMPOS', 'BORGES', 'PRADO', 'SALES']
$$;

-- Places, saints and words shops are named after.
CREATE FUNCTION pg_temp.places() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'SÃO JORGE', 'SÃO JOSÉ', 'SANTA RITA', 'SANTA LUZIA', 'SÃO PEDRO', 'SANTO ANTÔNIO',
    'NOSSA SENHORA', 'BOA VISTA', 'BOM JESUS', 'BOM PREÇO', 'BELA VISTA', 'DA PRAIA',
    'CENTRAL', 'MODELO', 'PROGRESSO', 'ESTRELA', 'NOVA ERA', 'PRIMAVERA', 'CAPIXABA',
    'VITÓRIA', 'VILA VELHA', 'DA SERRA', 'CARIACICA', 'GUARAPARI', 'LINHARES', 'COLATINA',
    'ARACRUZ', 'ITAPOÃ', 'CAMBURI', 'JARDIM', 'DA MONTANHA', 'LITORAL', 'IMPERIAL', 'REAL',
    'GLOBO', 'IDEAL', 'UNIÃO', 'ALIANÇA', 'AMIGO', 'FAMÍLIA', 'POPULAR', 'ECONÔMICA',
    'EXPRESSO', 'DO POVO', 'DO BAIRRO', 'SOL NASCENTE', 'LUA NOVA', 'ARCO ÍRIS',
    'TRÊS IRMÃOS', 'DOIS IRMÃOS', 'PARAÍSO', 'MIRANTE', 'ATLÂNTICO', 'MAR AZUL', 'PENEDO',
    'MESTRE ÁLVARO', 'MOCHUARA', 'PEDRA AZUL', 'CASTELO', 'SERRANA', 'TROPICAL', 'PIONEIRO',
    'ESPERANÇA', 'VENCEDOR', 'PRATA', 'OURO FINO', 'SÃO MATEUS', 'DO CENTRO']
$$;

CREATE FUNCTION pg_temp.extras() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'II', 'CENTRO', 'NORTE', 'SUL', 'EXPRESS', 'MASTER', 'PLUS', 'MIX', 'PREMIUM', 'NOVA',
    'MATRIZ', 'FILIAL']
$$;

-- Shop kind, the activity its company name states and its line of business.
CREATE FUNCTION pg_temp.kinds() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    ['PADARIA', 'PANIFICAÇÃO', 'PADARIA'],
    ['MERCADO', 'COMÉRCIO DE ALIMENTOS', 'SUPERMERCADO'],
    ['SUPERMERCADO', 'SUPERMERCADOS', 'SUPERMERCADO'],
    ['FARMÁCIA', 'DROGARIA', 'FARMÁCIA'],
    ['DROGARIA', 'DROGARIA E PERFUMARIA', 'FARMÁCIA'],
    ['AUTO PEÇAS', 'COMÉRCIO DE AUTO PEÇAS', 'AUTOPEÇAS'],
    ['PAPELARIA', 'PAPÉIS E SUPRIMENTOS', 'PAPELARIA'],
    ['MATERIAIS DE CONSTRUÇÃO', 'MATERIAIS DE CONSTRUÇÃO', 'CONSTRUÇÃO'],
    ['LOJA', 'COMÉRCIO DE ROUPAS', 'VESTUÁRIO'],
    ['CALÇADOS', 'CALÇADOS', 'CALÇADOS'],
    ['ÓTICA', 'ÓTICA', 'ÓTICA'],
    ['RESTAURANTE', 'RESTAURANTE', 'RESTAURANTE'],
    ['LANCHONETE', 'LANCHONETE', 'ALIMENTAÇÃO'],
    ['PIZZARIA', 'PIZZARIA', 'ALIMENTAÇÃO'],
    ['AÇOUGUE', 'COMÉRCIO DE CARNES', 'AÇOUGUE'],
    ['HORTIFRUTI', 'HORTIFRUTIGRANJEIROS', 'HORTIFRUTI'],
    ['POSTO', 'COMBUSTÍVEIS', 'POSTO DE COMBUSTÍVEL'],
    ['OFICINA', 'SERVIÇOS AUTOMOTIVOS', 'OFICINA MECÂNICA'],
    ['AGROPECUÁRIA', 'PRODUTOS AGROPECUÁRIOS', 'AGROPECUÁRIA'],
    ['PET SHOP', 'PRODUTOS VETERINÁRIOS', 'PET SHOP'],
    ['MADEIREIRA', 'MADEIRAS', 'MADEIREIRA'],
    ['VIDRAÇARIA', 'VIDROS', 'VIDRAÇARIA'],
    ['ELÉTRICA', 'MATERIAIS ELÉTRICOS', 'MATERIAL ELÉTRICO'],
    ['HOTEL', 'HOTELARIA', 'HOTELARIA'],
    ['POUSADA', 'POUSADA', 'HOTELARIA'],
    ['CLÍNICA', 'SERVIÇOS MÉDICOS', 'SAÚDE'],
    ['LABORATÓRIO', 'ANÁLISES CLÍNICAS', 'SAÚDE'],
    ['ESCOLA', 'ENSINO', 'EDUCAÇÃO'],
    ['ACADEMIA', 'ATIVIDADES FÍSICAS', 'ACADEMIA'],
    ['FERRAGENS', 'FERRAGENS', 'FERRAGENS'],
    ['MÓVEIS', 'MÓVEIS', 'MÓVEIS'],
    ['ELETRO', 'ELETRODOMÉSTICOS', 'ELETRODOMÉSTICOS'],
    ['SORVETERIA', 'SORVETES', 'ALIMENTAÇÃO'],
    ['CONFECÇÕES', 'CONFECÇÕES', 'CONFECÇÃO'],
    ['TINTAS', 'TINTAS', 'TINTAS'],
    ['BAZAR', 'UTILIDADES DOMÉSTICAS', 'VAREJO'],
    ['DEPÓSITO', 'DEPÓSITO DE BEBIDAS', 'BEBIDAS'],
    ['MARMORARIA', 'MÁRMORES E GRANITOS', 'MÁRMORE E GRANITO'],
    ['CERÂMICA', 'CERÂMICA', 'CERÂMICA'],
    ['LAVANDERIA', 'LAVANDERIA', 'SERVIÇOS'],
    ['FLORICULTURA', 'FLORES', 'FLORICULTURA'],
    ['EMPÓRIO', 'EMPÓRIO', 'ALIMENTAÇÃO'],
    ['CAFÉ', 'TORREFAÇÃO DE CAFÉ', 'CAFÉ'],
    ['BOUTIQUE', 'MODAS', 'VESTUÁRIO'],
    ['SERRALHERIA', 'SERRALHERIA', 'METALURGIA'],
    ['CONVENIÊNCIA', 'LOJA DE CONVENIÊNCIA', 'VAREJO'],
    ['BRINQUEDOS', 'BRINQUEDOS', 'VAREJO'],
    ['JOALHERIA', 'JOIAS E RELÓGIOS', 'JOALHERIA'],
    ['PEIXARIA', 'PESCADOS', 'ALIMENTAÇÃO'],
    ['CHURRASCARIA', 'CHURRASCARIA', 'RESTAURANTE']]
$$;

CREATE FUNCTION pg_temp.supplier_kinds() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    ['DISTRIBUIDORA', 'DISTRIBUIDORA', 'DISTRIBUIÇÃO'],
    ['ATACADÃO', 'COMÉRCIO ATACADISTA', 'ATACADO'],
    ['INFORMÁTICA', 'INFORMÁTICA', 'INFORMÁTICA'],
    ['GRÁFICA', 'GRÁFICA E EDITORA', 'GRÁFICA'],
    ['SUPRIMENTOS', 'SUPRIMENTOS PARA ESCRITÓRIO', 'SUPRIMENTOS'],
    ['TRANSPORTADORA', 'TRANSPORTES', 'TRANSPORTE'],
    ['AUTOMAÇÃO', 'AUTOMAÇÃO COMERCIAL', 'AUTOMAÇÃO COMERCIAL'],
    ['TELECOM', 'TELECOMUNICAÇÕES', 'TELECOMUNICAÇÕES'],
    ['ETIQUETAS', 'ETIQUETAS E BOBINAS', 'SUPRIMENTOS'],
    ['REDES', 'SERVIÇOS DE REDES', 'INFORMÁTICA']]
$$;

CREATE FUNCTION pg_temp.accountant_kinds() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'CONTABILIDADE', 'ESCRITÓRIO CONTÁBIL', 'ASSESSORIA CONTÁBIL', 'ORGANIZAÇÃO CONTÁBIL',
    'CONTÁBIL']
$$;

-- People registered with a CPF: a professional's practice, or just the name.
CREATE FUNCTION pg_temp.trades() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    ['CONSULTÓRIO', 'SAÚDE'],
    ['ODONTOLOGIA', 'ODONTOLOGIA'],
    ['ADVOCACIA', 'ADVOCACIA'],
    ['ATELIÊ', 'ARTESANATO'],
    ['SALÃO', 'BELEZA'],
    ['BARBEARIA', 'BELEZA'],
    ['OFICINA', 'OFICINA MECÂNICA'],
    ['REPRESENTAÇÕES', 'REPRESENTAÇÃO COMERCIAL'],
    ['ARQUITETURA', 'ARQUITETURA'],
    ['FISIOTERAPIA', 'SAÚDE'],
    ['ESTÚDIO', 'FOTOGRAFIA'],
    ['CORRETOR', 'IMÓVEIS']]
$$;

CREATE FUNCTION pg_temp.suffixes() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'LTDA', 'LTDA', 'LTDA', 'LTDA', 'LTDA', 'LTDA', 'ME', 'ME', 'LTDA ME', 'EPP', 'LTDA EPP',
    'EIRELI', 'EIRELI', 'S/A', 'COMÉRCIO LTDA']
$$;

CREATE FUNCTION pg_temp.ufs() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'ES', 'MG', 'RJ', 'BA', 'SP', 'DF', 'GO', 'PR', 'RS', 'PE']
$$;

-- Per state (in the order above): eight cities, the first ones the most common, with
-- their area code and the first three digits of their CEP.
CREATE FUNCTION pg_temp.cities() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    ['VITÓRIA', 'VILA VELHA', 'SERRA', 'CARIACICA', 'GUARAPARI', 'LINHARES', 'COLATINA',
     'CACH. DE ITAPEMIRIM'],
    ['BELO HORIZONTE', 'JUIZ DE FORA', 'GOVERNADOR VALADARES', 'UBERLÂNDIA', 'MANHUAÇU',
     'TEÓFILO OTONI', 'CONTAGEM', 'MONTES CLAROS'],
    ['RIO DE JANEIRO', 'NITERÓI', 'CAMPOS', 'PETRÓPOLIS', 'MACAÉ', 'NOVA IGUAÇU',
     'DUQUE DE CAXIAS', 'VOLTA REDONDA'],
    ['SALVADOR', 'TEIXEIRA DE FREITAS', 'FEIRA DE SANTANA', 'PORTO SEGURO', 'EUNÁPOLIS',
     'VITÓRIA DA CONQUISTA', 'ILHÉUS', 'ITABUNA'],
    ['SÃO PAULO', 'CAMPINAS', 'SANTOS', 'SOROCABA', 'GUARULHOS', 'RIBEIRÃO PRETO',
     'OSASCO', 'SÃO JOSÉ DOS CAMPOS'],
    ['BRASÍLIA', 'TAGUATINGA', 'CEILÂNDIA', 'GAMA', 'SOBRADINHO', 'PLANALTINA', 'GUARÁ',
     'ÁGUAS CLARAS'],
    ['GOIÂNIA', 'ANÁPOLIS', 'APARECIDA DE GOIÂNIA', 'RIO VERDE', 'CATALÃO', 'JATAÍ',
     'LUZIÂNIA', 'ITUMBIARA'],
    ['CURITIBA', 'LONDRINA', 'MARINGÁ', 'CASCAVEL', 'PONTA GROSSA', 'FOZ DO IGUAÇU',
     'GUARAPUAVA', 'TOLEDO'],
    ['PORTO ALEGRE', 'CAXIAS DO SUL', 'PELOTAS', 'CANOAS', 'SANTA MARIA', 'PASSO FUNDO',
     'NOVO HAMBURGO', 'GRAMADO'],
    ['RECIFE', 'OLINDA', 'CARUARU', 'PETROLINA', 'JABOATÃO', 'GARANHUNS', 'PAULISTA',
     'CABO DE SANTO AGOST.']]
$$;

CREATE FUNCTION pg_temp.city_ddds() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    ['27', '27', '27', '27', '27', '27', '27', '28'],
    ['31', '32', '33', '34', '33', '33', '31', '38'],
    ['21', '21', '22', '24', '22', '21', '21', '24'],
    ['71', '73', '75', '73', '73', '77', '73', '73'],
    ['11', '19', '13', '15', '11', '16', '11', '12'],
    ['61', '61', '61', '61', '61', '61', '61', '61'],
    ['62', '62', '62', '64', '64', '64', '61', '64'],
    ['41', '43', '44', '45', '42', '45', '42', '45'],
    ['51', '54', '53', '51', '55', '54', '51', '54'],
    ['81', '81', '81', '87', '81', '87', '81', '81']]
$$;

CREATE FUNCTION pg_temp.city_ceps() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    ['290', '291', '291', '291', '292', '299', '297', '293'],
    ['301', '360', '350', '384', '369', '398', '321', '394'],
    ['200', '240', '280', '256', '279', '260', '250', '272'],
    ['401', '458', '440', '458', '458', '450', '456', '456'],
    ['010', '130', '110', '180', '070', '140', '060', '122'],
    ['700', '720', '722', '724', '730', '733', '710', '719'],
    ['740', '750', '749', '759', '757', '758', '728', '755'],
    ['800', '860', '870', '858', '840', '858', '850', '859'],
    ['900', '950', '960', '920', '970', '990', '933', '956'],
    ['500', '530', '550', '563', '540', '552', '534', '545']]
$$;

CREATE FUNCTION pg_temp.es_districts() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'CENTRO', 'CENTRO', 'CENTRO', 'PRAIA DO CANTO', 'JARDIM DA PENHA', 'JARDIM CAMBURI',
    'ITAPARICA', 'PRAIA DA COSTA', 'GLÓRIA', 'LARANJEIRAS', 'CARAPINA', 'CAMPO GRANDE',
    'JARDIM AMÉRICA', 'ITAPOÃ', 'BENTO FERREIRA', 'SANTA LÚCIA', 'MATA DA PRAIA',
    'PARQUE MOSCOSO', 'COQUEIRAL', 'JACARAÍPE', 'VILA RUBIM', 'SANTA INÊS', 'ENSEADA DO SUÁ',
    'ILHA DE SANTA MARIA', 'MARUÍPE', 'SÃO TORQUATO', 'COBILÂNDIA', 'PORTO DE SANTANA',
    'MUQUIÇABA', 'PRAIA DO MORRO']
$$;

CREATE FUNCTION pg_temp.districts() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'CENTRO', 'CENTRO', 'CENTRO', 'JARDIM AMÉRICA', 'BOA VISTA', 'SANTA LÚCIA', 'VILA NOVA',
    'SÃO CRISTÓVÃO', 'INDUSTRIAL', 'BELA VISTA', 'SANTO ANTÔNIO', 'SÃO JOSÉ', 'LIBERDADE',
    'NOVO HORIZONTE', 'PLANALTO', 'CIDADE NOVA']
$$;

CREATE FUNCTION pg_temp.street_kinds() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'RUA', 'RUA', 'RUA', 'RUA', 'AV.', 'AV.', 'AVENIDA', 'RODOVIA', 'TRAVESSA', 'ALAMEDA',
    'ESTRADA']
$$;

CREATE FUNCTION pg_temp.streets() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'DAS FLORES', 'SETE DE SETEMBRO', 'JERÔNIMO MONTEIRO', 'NOSSA SENHORA DA PENHA',
    'FERNANDO FERRARI', 'DANTE MICHELINI', 'CARLOS LINDENBERG', 'PRINCESA ISABEL',
    'GOVERNADOR BLEY', 'CHAPOT PRESVOT', 'DO COMÉRCIO', 'CENTRAL', 'BEIRA MAR', 'SÃO PAULO',
    'DUQUE DE CAXIAS', 'GETÚLIO VARGAS', 'MARECHAL DEODORO', 'TIRADENTES', 'JOÃO PESSOA',
    'SANTOS DUMONT', 'DOM PEDRO II', 'QUINZE DE NOVEMBRO', 'RIO BRANCO', 'CASTELO BRANCO',
    'LEITÃO DA SILVA', 'VITÓRIA', 'EXPEDICIONÁRIO ABÍLIO DOS SANTOS', 'ANTÔNIO GIL VELOSO',
    'HUGO MUSSO', 'DO SOL', 'NORTE SUL', 'DAS PALMEIRAS', 'DOS IPÊS', 'SÃO JOÃO',
    'BRASIL', 'DAS ACÁCIAS', 'VINTE E UM DE ABRIL', 'PRESIDENTE VARGAS', 'MONTEIRO LOBATO',
    'DOS PESCADORES']
$$;

CREATE FUNCTION pg_temp.complements() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'LOJA 1', 'LOJA 2', 'SALA 101', 'SALA 204', 'SALA 301', 'GALPÃO 3', 'FUNDOS', 'BLOCO B',
    'TÉRREO', 'KM 12']
$$;

CREATE FUNCTION pg_temp.mailboxes() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'contato', 'contato', 'contato', 'financeiro', 'compras', 'gerencia', 'atendimento',
    'vendas', 'adm', 'fiscal', 'comercial']
$$;

CREATE FUNCTION pg_temp.mail_providers() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'gmail', 'gmail', 'gmail', 'hotmail', 'hotmail', 'yahoo', 'outlook', 'uol', 'terra']
$$;

CREATE FUNCTION pg_temp.softwares() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'NENHUM', 'NENHUM', 'SISTEMA PRÓPRIO', 'PLANILHA', 'CADERNO', 'GESTOR PLUS',
    'VAREJO FÁCIL', 'MEGA ERP', 'SIGA COMÉRCIO', 'CONTROLE TOTAL', 'LOJA NET', 'CAIXA RÁPIDO']
$$;

CREATE FUNCTION pg_temp.notes() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'Cliente prefere atendimento pela manhã.',
    'Ligar antes de visitar.',
    'Pagamento sempre em dia.',
    'Pediu orçamento de mais um terminal.',
    'Aguardando retorno do gerente.',
    'Usa impressora fiscal antiga, trocar na próxima visita.',
    'Interessado no módulo de estoque.',
    'Não atende às segundas-feiras.',
    'Contato preferencial por e-mail.',
    'Renovação do contrato em negociação.',
    'Dois boletos em atraso.',
    'Indicado pela contabilidade.',
    'Tem filial em outra cidade.',
    'Treinamento dos funcionários novos pendente.',
    'Servidor fica no escritório do dono.',
    'Reclamou da demora no último atendimento.']
$$;

-- What an appointment is about, one row per type (0 other, 1 installation, 2 update,
-- 3 training, 4 repair, 5 commercial).
CREATE FUNCTION pg_temp.subjects() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    ['REUNIÃO COM O GERENTE', 'ENTREGA DE EQUIPAMENTO', 'RETIRAR EQUIPAMENTO',
     'BACKUP DO SERVIDOR', 'CONFERIR CADASTROS', 'VERIFICAR A REDE', 'BUSCAR DOCUMENTOS'],
    ['INSTALAR TERMINAL', 'INSTALAR SERVIDOR', 'INSTALAR IMPRESSORA FISCAL',
     'INSTALAÇÃO DO SISTEMA', 'INSTALAR LEITOR DE CÓDIGO', 'INSTALAR BALANÇA',
     'INSTALAR TERMINAL'],
    ['ATUALIZAÇÃO DA VERSÃO 4.2', 'ATUALIZAÇÃO DA VERSÃO 4.3', 'ATUALIZAÇÃO DA VERSÃO 5.0',
     'ATUALIZAR BANCO DE DADOS', 'ATUALIZAR TABELA DE NCM', 'ATUALIZAÇÃO FISCAL',
     'ATUALIZAÇÃO DA VERSÃO 4.2'],
    ['TREINAMENTO DO ESTOQUE', 'TREINAMENTO DO CAIXA', 'TREINAMENTO FINANCEIRO',
     'TREINAMENTO DE VENDAS', 'TREINAMENTO DE NOTA FISCAL', 'TREINAMENTO DE RELATÓRIOS',
     'TREINAMENTO DO ESTOQUE'],
    ['REPARO NO TERMINAL', 'TROCAR IMPRESSORA', 'SERVIDOR NÃO LIGA', 'ERRO NA NFC-E',
     'REPARO NA REDE', 'TROCAR FONTE DO TERMINAL', 'SISTEMA LENTO'],
    ['APRESENTAÇÃO DO SISTEMA', 'VISITA COMERCIAL', 'ENVIAR PROPOSTA', 'NEGOCIAR CONTRATO',
     'RENOVAÇÃO DE CONTRATO', 'RETORNO DA PROPOSTA', 'DEMONSTRAÇÃO DO ESTOQUE']]
$$;

-- What was asked when the appointment was made, in three parts: the request, what is
-- known about it, what to bring or mind.
CREATE FUNCTION pg_temp.requests() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'Cliente ligou pedindo a visita de um técnico o quanto antes.',
    'Agendado a pedido do gerente da loja, que vai acompanhar o atendimento.',
    'Solicitação feita por e-mail pelo setor financeiro do cliente.',
    'Retorno combinado na última visita, conforme anotado no atendimento anterior.',
    'Dono da empresa pediu que o atendimento seja feito fora do horário de pico.',
    'Pedido feito pelo contador, que precisa dos relatórios fechados até o fim do mês.',
    'Cliente abriu chamado pelo suporte telefônico e pediu atendimento no local.',
    'Atendimento previsto no contrato, visita periódica de acompanhamento.',
    'Cliente novo, primeira visita depois da assinatura do contrato.',
    'Reclamação registrada pela atendente, cliente um pouco insatisfeito.']
$$;

CREATE FUNCTION pg_temp.findings() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'Segundo o cliente, o caixa trava quando emite a nota e precisa ser reiniciado.',
    'O servidor fica no escritório dos fundos e só o dono tem a senha de acesso.',
    'A loja tem três terminais e uma impressora fiscal ligada ao servidor.',
    'Já houve atendimento remoto, mas o problema voltou no dia seguinte.',
    'Os funcionários novos ainda não sabem lançar as entradas de mercadoria.',
    'Estão usando uma versão antiga do sistema, sem as últimas mudanças fiscais.',
    'A internet da loja cai com frequência, o que atrapalha a emissão das notas.',
    'O cliente quer avaliar o módulo de estoque antes de fechar a renovação.',
    'Parte dos cadastros de produtos está sem o código de barras.',
    'O leitor de código de barras foi trocado pelo cliente por um modelo diferente.',
    'Interessado em ampliar o número de terminais para a filial nova.',
    'Tem dúvidas sobre o fechamento do caixa e a conferência dos cartões.']
$$;

CREATE FUNCTION pg_temp.instructions() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'Levar o instalador atualizado e um cabo de rede de reserva.',
    'Ligar meia hora antes para confirmar a presença do responsável.',
    'Fazer cópia de segurança do banco antes de qualquer mudança.',
    'Levar a proposta impressa e a tabela de preços em vigor.',
    'Procurar a Sra. Helena no balcão de atendimento.',
    'Estacionamento pelos fundos, entrada de serviço ao lado da doca.',
    'Conferir se o certificado digital está dentro da validade.',
    'Não mexer no computador do escritório sem autorização do dono.',
    'Deixar o cliente assinar a ordem de serviço ao final.',
    'Anotar o número de série dos equipamentos trocados.']
$$;

-- What was done, written when the appointment is closed.
CREATE FUNCTION pg_temp.outcomes() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'Atendimento concluído sem pendências, cliente satisfeito.',
    'Problema resolvido, era configuração da impressora.',
    'Sistema atualizado e testado com o caixa em funcionamento.',
    'Treinamento dado para dois funcionários, ficaram de praticar durante a semana.',
    'Trocada a fonte do terminal, equipamento antigo levado para a oficina.',
    'Proposta apresentada ao dono, que vai dar retorno até sexta-feira.',
    'Cadastros conferidos e corrigidos junto com o responsável pelo estoque.',
    'Rede refeita no balcão, cabo danificado substituído.',
    'Cliente não estava no horário marcado, atendimento feito com o gerente.',
    'Backup configurado para rodar todos os dias ao fechar a loja.']
$$;

CREATE FUNCTION pg_temp.followups() RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ SELECT ARRAY[
    'Ficou de ligar se o problema voltar.',
    'Agendar retorno em trinta dias.',
    'Enviar a nota de serviço por e-mail.',
    'Sem retorno necessário.',
    'Orçamento do equipamento novo enviado ao financeiro.',
    'Verificar na próxima visita o fechamento do caixa.']
$$;

-- Users. Sector 4 (support) and 3 (sales) are the big teams.

INSERT INTO habilidades (hab_id, hab_nome, hab_setor, hab_login, hab_email, hab_tel,
                         hab_celtim, hab_celclaro, hab_celvivo, hab_celoi, hab_st, hab_ramal,
                         hab_pass)
VALUES (1, 'ADMINISTRADOR DO SISTEMA', '1', 'ADMIN', 'admin@zimbeta.example', '27 3200-1000',
        '27 99900-1000', NULL, NULL, NULL, '1', '100', upper(md5('admin')));

INSERT INTO habilidades (hab_id, hab_nome, hab_setor, hab_login, hab_email, hab_tel,
                         hab_celtim, hab_celclaro, hab_celvivo, hab_celoi, hab_st, hab_ramal,
                         hab_pass)
SELECT g,
       first || ' ' || pg_temp.one(pg_temp.surnames(), g, 2) || ' '
           || pg_temp.one(pg_temp.surnames(), g, 3),
       (ARRAY['4', '3', '4', '2', '4', '3', '5', '4', '0', '3'])[1 + pg_temp.pick(g, 4, 10)],
       login,
       lower(login) || '@zimbeta.example',
       '27 3200-' || lpad(((1000 + g) % 10000)::text, 4, '0'),
       '27 99900-' || lpad(((1000 + g) % 10000)::text, 4, '0'),
       CASE WHEN pg_temp.pick(g, 5, 4) = 0
            THEN '27 99' || lpad(pg_temp.pick(g, 6, 1000)::text, 3, '0') || '-'
                 || lpad(pg_temp.pick(g, 7, 10000)::text, 4, '0') END,
       CASE WHEN pg_temp.pick(g, 8, 5) = 0
            THEN '27 98' || lpad(pg_temp.pick(g, 9, 1000)::text, 3, '0') || '-'
                 || lpad(pg_temp.pick(g, 10, 10000)::text, 4, '0') END,
       CASE WHEN pg_temp.pick(g, 11, 8) = 0
            THEN '27 98' || lpad(pg_temp.pick(g, 12, 1000)::text, 3, '0') || '-'
                 || lpad(pg_temp.pick(g, 13, 10000)::text, 4, '0') END,
       CASE pg_temp.pick(g, 14, 20) WHEN 0 THEN '0' WHEN 1 THEN '2' WHEN 2 THEN '3' ELSE '1' END,
       lpad(((100 + g) % 1000)::text, 3, '0'),
       upper(md5(lower(login)))
FROM (SELECT g, first, pg_temp.unaccent(first) || g AS login
      FROM (SELECT g, pg_temp.one(pg_temp.first_names(), g, 1) AS first
            FROM generate_series(2, :users) AS g) AS named) AS u;

-- Clients. About 1.3% are accountants (-T--- and CT---), whom most of the others name as
-- theirs; 4% are suppliers; a fifth of the rest are people, with a CPF instead of a CNPJ.
-- The steps are kept apart (MATERIALIZED) so that a value used many times below is worked
-- out once per row.

INSERT INTO clientes (
    cli_id, cli_fantasia, cli_razaosocial, cli_cnpj, cli_ie, cli_tel1, cli_tel2, cli_tel3,
    cli_tel4, cli_contato1, cli_contato2, cli_contato3, cli_contato4, cli_contato1tel,
    cli_contato2tel, cli_contato3tel, cli_contato4tel, cli_endereco, cli_bairro, cli_cep,
    cli_uf, cli_cidade, cli_contador, cli_contadorcontato, cli_contadortel1, cli_contadortel2,
    cli_contadorcel, cli_acessoremoto, cli_regime, cli_vencimento, cli_boletoemail, cli_obs,
    cli_ramo, cli_email, cli_sit, cli_ultcontato, cli_proxcontato, cli_ultvisita,
    cli_ultvisitante, cli_dtcancelcontrato, cli_idcontador, cli_pressoft, cli_tipo,
    cli_vrpropini, cli_vrpropatual, cli_dtcontrato, cli_vrcontrato, cli_qtdterm,
    cli_numoscontrato, cli_qtdiniterm, cli_numvisitas)
WITH
-- What each row is and where it is.
kinds AS MATERIALIZED (
    SELECT g, tipo,
           -- 0 a shop, 1 a supplier, 2 an accountant, 3 a person
           CASE WHEN tipo IN ('-T---', 'CT---') THEN 2
                WHEN tipo IN ('--F--', 'C-F--') THEN 1
                WHEN pg_temp.pick(g, 2, 100) < 21 THEN 3
                ELSE 0 END AS grp,
           -- Espírito Santo first, then its neighbours
           CASE WHEN s < 780 THEN 1 WHEN s < 840 THEN 2 WHEN s < 890 THEN 3
                WHEN s < 930 THEN 4 WHEN s < 960 THEN 5 WHEN s < 970 THEN 6
                WHEN s < 980 THEN 7 WHEN s < 988 THEN 8 WHEN s < 994 THEN 9
                ELSE 10 END AS state,
           -- the first cities of each state the most often
           1 + 8 * c * c / 1000000 AS city
    FROM (SELECT g,
                 CASE WHEN t < 10 THEN '-T---'
                      WHEN t < 13 THEN 'CT---'
                      WHEN t < 43 THEN '--F--'
                      WHEN t < 53 THEN 'C-F--'
                      WHEN t < 68 THEN '---O-'
                      ELSE 'C----' END AS tipo,
                 pg_temp.pick(g, 14, 1000) AS s,
                 pg_temp.pick(g, 15, 1000) AS c
          FROM (SELECT g, pg_temp.pick(g, 1, 1000) AS t
                FROM generate_series(1, :clients) AS g) AS numbered) AS typed
),
-- The words the names are made of, and the numbers the rest is worked out from.
words AS MATERIALIZED (
    SELECT k.*,
           (pg_temp.ufs())[state] AS uf,
           (pg_temp.cities())[state][city] AS cidade,
           (pg_temp.city_ddds())[state][city] AS ddd,
           (pg_temp.city_ceps())[state][city] AS cep,
           CASE grp WHEN 0 THEN pg_temp.cell(pg_temp.kinds(), g, 3, 1)
                    WHEN 1 THEN pg_temp.cell(pg_temp.supplier_kinds(), g, 3, 1)
                    WHEN 2 THEN pg_temp.one(pg_temp.accountant_kinds(), g, 3)
                    ELSE pg_temp.cell(pg_temp.trades(), g, 3, 1) END AS kind,
           CASE grp WHEN 0 THEN pg_temp.cell(pg_temp.kinds(), g, 3, 2)
                    WHEN 1 THEN pg_temp.cell(pg_temp.supplier_kinds(), g, 3, 2)
                    WHEN 2 THEN 'SERVIÇOS CONTÁBEIS' END AS activity,
           CASE grp WHEN 0 THEN pg_temp.cell(pg_temp.kinds(), g, 3, 3)
                    WHEN 1 THEN pg_temp.cell(pg_temp.supplier_kinds(), g, 3, 3)
                    WHEN 2 THEN 'CONTABILIDADE'
                    ELSE pg_temp.cell(pg_temp.trades(), g, 3, 2) END AS ramo,
           -- what sets the name apart: a place, a family, both with a word, or brothers
           CASE WHEN pg_temp.pick(g, 4, 10) < 4 THEN pg_temp.one(pg_temp.places(), g, 5)
                WHEN pg_temp.pick(g, 4, 10) < 7 THEN pg_temp.one(pg_temp.surnames(), g, 6)
                WHEN pg_temp.pick(g, 4, 10) < 9
                    THEN pg_temp.one(pg_temp.places(), g, 5) || ' '
                         || pg_temp.one(pg_temp.extras(), g, 7)
                ELSE 'IRMÃOS ' || pg_temp.one(pg_temp.surnames(), g, 6) END AS core,
           CASE WHEN grp = 2 THEN pg_temp.one(ARRAY['LTDA', 'S/S', 'S/S', 'EIRELI', 'ME'], g, 9)
                ELSE pg_temp.one(pg_temp.suffixes(), g, 9) END AS suffix,
           pg_temp.one(pg_temp.first_names(), g, 10) AS first,
           pg_temp.one(pg_temp.surnames(), g, 11) AS surname1,
           pg_temp.one(pg_temp.surnames(), g, 12) AS surname2,
           -- nine digits of a CPF, eight of a CNPJ; the factors share no divisor with 10, so g
           -- times them runs through every residue and no two rows share a document
           CASE WHEN grp = 3 THEN (g::bigint * 739391033 + 123456789) % 1000000000
                ELSE (g::bigint * 73939133 + 12345678) % 100000000 END AS doc,
           -- how many contacts: 0 to 4
           CASE WHEN grp = 3 THEN 1
                ELSE (ARRAY[0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4])
                     [1 + pg_temp.pick(g, 30, 20)] END AS contacts,
           CASE WHEN grp IN (1, 2) THEN '0'
                ELSE pg_temp.one(ARRAY['0', '0', '1', '2', '2', '3', '4', '5', '5', '6', '7',
                                       '7', '7', '7', '7', '7', '7', '8', '8', '9'], g, 71)
           END AS sit,
           (1500 + 50 * pg_temp.pick(g, 90, 400))::numeric AS proposal,
           (1500 + 50 * pg_temp.pick(g, 90, 400))::numeric * (20 - pg_temp.pick(g, 91, 4)) / 20
               AS price,
           date '2026-12-01' - 3650 + pg_temp.pick(g, 80, 3400) AS contract_day,
           2 + pg_temp.pick(g, 83, 30) AS terminals,
           pg_temp.one(pg_temp.street_kinds(), g, 17) || ' '
               || pg_temp.one(pg_temp.streets(), g, 18)
               || ', ' || (1 + pg_temp.pick(g, 19, 2500)) AS street
    FROM kinds AS k
),
named AS (
    SELECT w.*,
           CASE WHEN grp = 3 AND pg_temp.pick(g, 13, 4) = 0
                    THEN first || ' ' || surname1 || ' ' || surname2
                WHEN grp = 3 THEN kind || ' ' || first || ' ' || surname1
                WHEN length(kind || ' ' || core) <= 40 THEN kind || ' ' || core
                ELSE kind || ' ' || pg_temp.one(pg_temp.surnames(), g, 6) END AS fantasia,
           CASE WHEN grp = 3 THEN first || ' ' || surname1 || ' ' || surname2
                WHEN length(core || ' ' || activity || ' ' || suffix) <= 40
                    THEN core || ' ' || activity || ' ' || suffix
                ELSE rtrim(left(core || ' ' || activity, 39 - length(suffix))) || ' ' || suffix
           END AS razao,
           -- a person is the first contact of their own register
           CASE WHEN grp = 3 THEN first
                WHEN contacts = 0 THEN NULL
                WHEN pg_temp.pick(g, 33, 2) = 0 THEN pg_temp.one(pg_temp.first_names(), g, 31)
                ELSE pg_temp.one(pg_temp.first_names(), g, 31) || ' '
                     || pg_temp.one(pg_temp.surnames(), g, 32) END AS contato1,
           CASE WHEN contacts >= 2 THEN pg_temp.one(pg_temp.first_names(), g, 34) END AS contato2,
           CASE WHEN contacts >= 3 THEN pg_temp.one(pg_temp.first_names(), g, 37) || ' '
                                        || pg_temp.one(pg_temp.surnames(), g, 38) END AS contato3,
           CASE WHEN contacts >= 4 THEN pg_temp.one(pg_temp.first_names(), g, 40) END AS contato4,
           pg_temp.phone(g, 1, ddd) AS tel1,
           CASE WHEN pg_temp.pick(g, 101, 2) = 0 THEN pg_temp.phone(g, 2, ddd) END AS tel2,
           CASE WHEN grp = 3 THEN pg_temp.cpf_dv(doc)
                ELSE pg_temp.cnpj_dv(doc * 10000 + 1) END AS dv1
    FROM words AS w
),
accountants AS (
    SELECT row_number() OVER (ORDER BY g) AS n, g, fantasia, contato1, tel1, tel2
    FROM named WHERE grp = 2
)
SELECT
    c.g,
    c.fantasia,
    c.razao,
    CASE WHEN grp = 3 THEN
        to_char(doc, 'FM000"."000"."000"-"') || dv1 || pg_temp.cpf_dv(doc * 10 + dv1)
    ELSE
        to_char(doc, 'FM00"."000"."000"/0001-"') || dv1
        || pg_temp.cnpj_dv((doc * 10000 + 1) * 10 + dv1)
    END,
    CASE WHEN grp <> 3 THEN lpad(pg_temp.pick(c.g, 75, 1000000000)::text, 9, '0') END,
    c.tel1,
    c.tel2,
    CASE WHEN pg_temp.pick(c.g, 102, 7) = 0 THEN pg_temp.phone(c.g, 3, ddd) END,
    CASE WHEN pg_temp.pick(c.g, 103, 20) = 0 THEN pg_temp.phone(c.g, 4, ddd) END,
    c.contato1,
    contato2,
    contato3,
    contato4,
    CASE WHEN c.contato1 IS NOT NULL AND pg_temp.pick(c.g, 43, 2) = 0
         THEN pg_temp.phone(c.g, 5, ddd) END,
    CASE WHEN contato2 IS NOT NULL AND pg_temp.pick(c.g, 44, 2) = 0
         THEN pg_temp.phone(c.g, 6, ddd) END,
    CASE WHEN contato3 IS NOT NULL AND pg_temp.pick(c.g, 45, 2) = 0
         THEN pg_temp.phone(c.g, 7, ddd) END,
    CASE WHEN contato4 IS NOT NULL AND pg_temp.pick(c.g, 46, 2) = 0
         THEN pg_temp.phone(c.g, 8, ddd) END,
    CASE WHEN pg_temp.pick(c.g, 20, 4) = 0 AND length(street) <= 40
         THEN street || ', ' || pg_temp.one(pg_temp.complements(), c.g, 20) ELSE street END,
    CASE WHEN uf = 'ES' THEN pg_temp.one(pg_temp.es_districts(), c.g, 21)
         ELSE pg_temp.one(pg_temp.districts(), c.g, 21) END,
    cep || lpad(pg_temp.pick(c.g, 16, 100)::text, 2, '0') || '-'
        || CASE WHEN pg_temp.pick(c.g, 22, 3) = 0 THEN '000'
                ELSE lpad(pg_temp.pick(c.g, 23, 1000)::text, 3, '0') END,
    uf,
    cidade,
    a.fantasia,
    a.contato1,
    a.tel1,
    a.tel2,
    CASE WHEN pg_temp.pick(c.g, 105, 4) = 0 THEN pg_temp.phone(a.g, 9, '27') END,
    CASE WHEN pg_temp.pick(c.g, 72, 3) = 0 THEN 'N' ELSE 'S' END,
    CASE WHEN grp = 3 THEN '0'
         ELSE pg_temp.one(ARRAY['1', '1', '1', '1', '1', '1', '3', '3', '2', '0'], c.g, 70) END,
    CASE WHEN tipo LIKE 'C%' THEN pg_temp.one(ARRAY['05', '10', '15', '20'], c.g, 74) END,
    CASE WHEN pg_temp.pick(c.g, 73, 2) = 0 THEN 'N' ELSE 'S' END,
    CASE WHEN pg_temp.pick(c.g, 99, 3) = 0 THEN pg_temp.one(pg_temp.notes(), c.g, 97) END,
    ramo,
    CASE WHEN pg_temp.pick(c.g, 60, 7) = 0 THEN NULL
         WHEN grp = 3 THEN pg_temp.slug(first) || '.' || pg_temp.slug(surname1)
                           || CASE WHEN pg_temp.pick(c.g, 61, 2) = 0
                                   THEN (c.g % 100)::text ELSE '' END
                           || '@' || pg_temp.one(pg_temp.mail_providers(), c.g, 62) || '.example'
         ELSE pg_temp.one(pg_temp.mailboxes(), c.g, 61) || '@'
              || left(pg_temp.slug(c.fantasia), 28) || '.example' END,
    sit,
    time '08:00' + pg_temp.pick(c.g, 92, 600) * interval '1 minute',
    CASE WHEN sit IN ('1', '2', '3', '4', '5')
         THEN date '2026-12-01' + pg_temp.pick(c.g, 93, 60) + time '08:00'
              + pg_temp.pick(c.g, 94, 20) * interval '30 minutes' END,
    CASE WHEN visitor.hab_id IS NOT NULL
         THEN date '2026-12-01' - pg_temp.pick(c.g, 95, 700) + time '08:00'
              + pg_temp.pick(c.g, 94, 20) * interval '30 minutes' END,
    visitor.hab_login,
    CASE WHEN sit = '9'
         THEN least(contract_day + 200 + pg_temp.pick(c.g, 85, 1500), date '2026-12-01') END,
    a.g::text,
    CASE WHEN grp IN (0, 3) AND pg_temp.pick(c.g, 98, 5) > 0
         THEN pg_temp.one(pg_temp.softwares(), c.g, 98) END,
    tipo,
    CASE WHEN sit IN ('3', '4', '5', '6', '7', '9') THEN proposal::money END,
    CASE WHEN sit IN ('3', '4', '5', '6', '7', '9') THEN price::money END,
    CASE WHEN sit IN ('7', '9') THEN contract_day END,
    CASE WHEN sit IN ('7', '9') THEN price::money END,
    CASE WHEN sit IN ('7', '9') THEN terminals::text END,
    CASE WHEN sit IN ('7', '9') THEN 'OS-' || lpad(pg_temp.pick(c.g, 82, 100000)::text, 5, '0') END,
    CASE WHEN sit IN ('7', '9') THEN (1 + pg_temp.pick(c.g, 84, terminals))::text END,
    CASE WHEN visitor.hab_id IS NOT NULL THEN (1 + pg_temp.pick(c.g, 96, 25))::text END
FROM named AS c
-- Nine shops in ten and three people in ten have an accountant.
LEFT JOIN accountants AS a
       ON a.n = 1 + pg_temp.pick(c.g, 50, greatest((SELECT count(*) FROM accountants)::integer, 1))
      AND c.grp IN (0, 3) AND pg_temp.pick(c.g, 52, 10) < CASE WHEN c.grp = 0 THEN 9 ELSE 3 END
-- Two clients in three have had a visit.
LEFT JOIN habilidades AS visitor
       ON visitor.hab_id = 2 + pg_temp.pick(c.g, 51, greatest(:users - 1, 1))
      AND c.grp IN (0, 3) AND pg_temp.pick(c.g, 96, 3) > 0;

-- Appointments. Row g is made at a point of the five years in proportion to g (so the
-- numbers run with the dates, as on a site), for a day up to two months ahead, most for
-- the next few days. Most of them are for weekdays, between 07:00 and 18:45 on the
-- quarter hour. 2026-12-01 stands for today: what lies before it is mostly done, the rest
-- scheduled.
\echo bench/seed.sql: appointments

INSERT INTO zimbeta (
    zim_id, zim_idhabilidade, zim_nomehabilidade, zim_idcliente, zim_clinome, zim_hrini,
    zim_hrfin, zim_descricao, zim_tipo, zim_obsabertura, zim_obsfechamento, zim_st,
    zim_idpai, zim_dtproposta, zim_vrproposta, zim_dtvldproposta, zim_comtipo, zim_sitcli,
    zim_nos)
WITH
-- Support (sector 4) goes to the technical appointments, sales (sector 3) to the
-- commercial ones; anyone when the team is empty.
teams AS MATERIALIZED (
    SELECT coalesce(array_agg(hab_id ORDER BY hab_id) FILTER (WHERE hab_setor = '4'),
                    array_agg(hab_id ORDER BY hab_id)) AS support,
           coalesce(array_agg(hab_id ORDER BY hab_id) FILTER (WHERE hab_setor = '3'),
                    array_agg(hab_id ORDER BY hab_id)) AS sales
    FROM habilidades
),
dated AS MATERIALIZED (
    SELECT g, tipo, follow,
           -- nine in ten of those that fall on a weekend go to a weekday of that week
           CASE WHEN extract(isodow FROM d) >= 6 AND pg_temp.pick(g, 203, 10) > 0
                    THEN d + 1 - extract(isodow FROM d)::integer + pg_temp.pick(g, 200, 5)
                ELSE d END AS day
    FROM (SELECT g,
                 (ARRAY['0', '0', '1', '1', '2', '2', '2', '2', '2', '3', '3', '3', '4', '4',
                        '4', '4', '5', '5', '5', '5'])[1 + pg_temp.pick(g, 201, 20)] AS tipo,
                 -- one in fifty follows up the appointment made just before it, unless
                 -- that one is a follow-up itself
                 g > 1 AND pg_temp.pick(g, 240, 50) = 0 AND pg_temp.pick(g - 1, 240, 50) > 0
                     AS follow,
                 date '2021-12-01' + (g::bigint * 1826 / :appointments)::integer
                     + pg_temp.pick(g, 202, 1000) * pg_temp.pick(g, 202, 1000) * 61 / 1000000
                     AS d
          FROM generate_series(1, :appointments) AS g) AS made
),
stated AS MATERIALIZED (
    SELECT d.*,
           day + time '07:00' + pg_temp.pick(g, 204, 48) * interval '15 minutes' AS hrini,
           CASE WHEN day > date '2026-12-01'
                    THEN CASE WHEN s < 930 THEN '0' WHEN s < 970 THEN '4' ELSE '5' END
                WHEN day = date '2026-12-01'
                    THEN CASE WHEN s < 30 THEN '1' WHEN s < 350 THEN '2' WHEN s < 960 THEN '0'
                              ELSE '5' END
                -- a few hundred left open in the last months, a handful long ago
                WHEN (day >= date '2026-12-01' - 120 AND pg_temp.pick(g, 206, 150) = 0)
                     OR pg_temp.pick(g, 206, 20000) = 0
                    THEN CASE WHEN pg_temp.pick(g, 207, 2) = 0 THEN '0' ELSE '3' END
                WHEN s < 860 THEN '2'
                WHEN s < 910 THEN '4'
                ELSE '5' END AS st,
           -- a few clients take many appointments, most a handful; a follow-up is for the
           -- client of the one it follows
           1 + (pg_temp.pick(CASE WHEN follow THEN g - 1 ELSE g END, 210, 1000000)::bigint
                * pg_temp.pick(CASE WHEN follow THEN g - 1 ELSE g END, 210, 1000000)
                / 1000000 * greatest(:clients, 1) / 1000000)::integer AS client
    FROM (SELECT d.*, pg_temp.pick(g, 205, 1000) AS s FROM dated AS d) AS d
)
SELECT s.g,
       u.hab_id,
       u.hab_login,
       s.client,
       left(c.cli_fantasia, 30),
       s.hrini,
       CASE WHEN pg_temp.pick(s.g, 208, 250) > 0
            THEN s.hrini + (30 + 15 * pg_temp.pick(s.g, 209, 15)) * interval '1 minute' END,
       (pg_temp.subjects())[1 + s.tipo::integer][1 + pg_temp.pick(s.g, 212, 7)],
       s.tipo,
       CASE WHEN pg_temp.pick(s.g, 213, 10) > 0
            THEN pg_temp.one(pg_temp.requests(), s.g, 214) || ' '
                 || pg_temp.one(pg_temp.findings(), s.g, 215) || ' '
                 || pg_temp.one(pg_temp.findings(), s.g, 216) || ' '
                 || pg_temp.one(pg_temp.instructions(), s.g, 217) END,
       CASE WHEN s.st = '2' AND pg_temp.pick(s.g, 218, 5) < 2
            THEN pg_temp.one(pg_temp.outcomes(), s.g, 219) || ' '
                 || pg_temp.one(pg_temp.followups(), s.g, 220) END,
       s.st,
       CASE WHEN s.follow THEN s.g - 1 END,
       CASE WHEN sitcli = '5' THEN s.day END,
       CASE WHEN sitcli = '5' THEN (1500 + 50 * pg_temp.pick(s.g, 221, 400))::numeric::money END,
       CASE WHEN sitcli = '5' THEN s.day + (ARRAY[10, 15, 30])[1 + pg_temp.pick(s.g, 222, 3)] END,
       CASE WHEN s.tipo = '5'
            THEN pg_temp.one(ARRAY['0', '1', '1', '1', '2', '2', '3'], s.g, 223) END,
       sitcli,
       CASE WHEN s.st = '2' AND s.tipo IN ('1', '2', '4') AND pg_temp.pick(s.g, 224, 4) = 0
            THEN 'OS-' || lpad(pg_temp.pick(s.g, 225, 100000)::text, 5, '0') END
FROM (SELECT s.*,
             CASE WHEN s.tipo = '5'
                  THEN pg_temp.one(ARRAY['0', '1', '1', '2', '2', '3', '3', '4', '5', '5', '5',
                                         '6', '7', '7', '8', '9'], s.g, 226) END AS sitcli,
             CASE WHEN s.tipo = '5'
                  THEN t.sales[1 + pg_temp.pick(s.g, 211, cardinality(t.sales))]
                  ELSE t.support[1 + pg_temp.pick(s.g, 211, cardinality(t.support))] END
                 AS responsible
      FROM stated AS s CROSS JOIN teams AS t) AS s
JOIN habilidades AS u ON u.hab_id = s.responsible
LEFT JOIN clientes AS c ON c.cli_id = s.client;

\echo bench/seed.sql: building the indexes
SELECT definition FROM seed_indexes \gexec

-- New users, clients and appointments get the numbers after the last ones (1 when there
-- are none).
SELECT setval(pg_get_serial_sequence('habilidades', 'hab_id'), coalesce(max(hab_id), 1),
              max(hab_id) IS NOT NULL)
FROM habilidades \g /dev/null
SELECT setval(pg_get_serial_sequence('clientes', 'cli_id'), coalesce(max(cli_id), 1),
              max(cli_id) IS NOT NULL)
FROM clientes \g /dev/null
SELECT setval(pg_get_serial_sequence('zimbeta', 'zim_id'), coalesce(max(zim_id), 1),
              max(zim_id) IS NOT NULL)
FROM zimbeta \g /dev/null

DO $$
BEGIN
    IF to_regclass('public.historico') IS NOT NULL THEN
        ALTER TABLE habilidades ENABLE TRIGGER habilidades_historico;
        ALTER TABLE clientes ENABLE TRIGGER clientes_historico;
        ALTER TABLE zimbeta ENABLE TRIGGER zimbeta_historico;
    END IF;
END;
$$;

COMMIT;

ANALYZE clientes;
ANALYZE habilidades;
-- Vacuumed as well, as a site's table long since is: the pages are marked all-visible,
-- which lets the totals and the double-booking check answer from their indexes alone.
VACUUM (ANALYZE) zimbeta;
\echo bench/seed.sql: done
