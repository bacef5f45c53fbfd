-- Demo data for scripts/run: a small team, clients, accountants and a supplier, and
-- appointments around today. Passwords are stored as the program stores them: the MD5
-- digest in upper-case hexadecimal.

INSERT INTO habilidades (hab_id, hab_nome, hab_setor, hab_login, hab_email, hab_tel, hab_celtim, hab_st, hab_ramal, hab_pass) VALUES
    (1, 'ADMINISTRADOR DO SISTEMA', '1', 'ADMIN', 'admin@zimbeta.example', '27 3200-1000', '27 99900-1000', '1', '100', upper(md5('admin'))),
    (2, 'ANA PAULA RIBEIRO', '4', 'ANA', 'ana@zimbeta.example', '27 3200-1001', '27 99900-1001', '1', '101', upper(md5('ana123'))),
    (3, 'BRUNO CESAR MOURA', '3', 'BRUNO', 'bruno@zimbeta.example', '27 3200-1002', '27 99900-1002', '1', '102', upper(md5('bruno123'))),
    (4, 'CARLA NOGUEIRA', '2', 'CARLA', 'carla@zimbeta.example', '27 3200-1003', '27 99900-1003', '1', '103', upper(md5('carla123'))),
    (5, 'DIEGO FONTES', '5', 'DIEGO', 'diego@zimbeta.example', '27 3200-1004', '27 99900-1004', '2', '104', upper(md5('diego123')));
SELECT setval(pg_get_serial_sequence('habilidades', 'hab_id'), 5);

INSERT INTO clientes (cli_id, cli_fantasia, cli_razaosocial, cli_cnpj, cli_tel1, cli_contato1, cli_endereco, cli_bairro, cli_cep, cli_uf, cli_cidade, cli_regime, cli_sit, cli_tipo, cli_email, cli_ramo, cli_acessoremoto, cli_boletoemail, cli_vencimento) VALUES
    (1, 'PADARIA PÃO QUENTE', 'PÃO QUENTE ALIMENTOS LTDA', '12.345.678/0001-90', '27 3325-1000', 'MARCOS', 'RUA DAS FLORES, 120', 'CENTRO', '29010-000', 'ES', 'VITÓRIA', '1', '7', 'C----', 'contato@paoquente.example', 'PADARIA', 'S', 'S', '10'),
    (2, 'MERCADO BOM PREÇO', 'BOM PREÇO COMÉRCIO DE ALIMENTOS LTDA', '23.456.789/0001-01', '27 3325-2000', 'FERNANDA', 'AV. CENTRAL, 800', 'PRAIA DO CANTO', '29055-000', 'ES', 'VITÓRIA', '2', '3', 'C----', 'compras@bompreco.example', 'SUPERMERCADO', 'S', 'N', '15'),
    (3, 'FARMÁCIA SAÚDE TOTAL', 'SAÚDE TOTAL DROGARIA LTDA', '34.567.890/0001-12', '27 3325-3000', 'ROGÉRIO', 'RUA SETE, 45', 'JARDIM DA PENHA', '29060-000', 'ES', 'VITÓRIA', '1', '5', 'C----', 'gerencia@saudetotal.example', 'FARMÁCIA', 'N', 'S', '20'),
    (4, 'CONTABILIDADE EXATA', 'EXATA SERVIÇOS CONTÁBEIS S/S', '45.678.901/0001-23', '27 3325-4000', 'LUCIANA', 'RUA DO COMÉRCIO, 300', 'CENTRO', '29010-100', 'ES', 'VILA VELHA', '0', '0', '-T---', 'atendimento@exata.example', 'CONTABILIDADE', 'N', 'N', NULL),
    (5, 'PAPELARIA CENTRAL', 'CENTRAL PAPÉIS E SUPRIMENTOS LTDA', '56.789.012/0001-34', '27 3325-5000', 'SÉRGIO', 'AV. NORTE SUL, 1500', 'JARDIM CAMBURI', '29090-000', 'ES', 'VITÓRIA', '1', '0', '--F--', 'vendas@papelariacentral.example', 'SUPRIMENTOS', 'N', 'N', NULL),
    (6, 'AUTO PEÇAS RODOVIA', 'RODOVIA AUTO PEÇAS LTDA', '67.890.123/0001-45', '27 3325-6000', 'TIAGO', 'RODOVIA DO SOL, 2200', 'ITAPARICA', '29102-000', 'ES', 'VILA VELHA', '3', '2', 'CT---', 'pecas@rodovia.example', 'AUTOPEÇAS', 'S', 'S', '05');
UPDATE clientes SET cli_contador = 'CONTABILIDADE EXATA', cli_idcontador = '4', cli_contadorcontato = 'LUCIANA', cli_contadortel1 = '27 3325-4000' WHERE cli_id IN (1, 2, 3);
UPDATE clientes SET cli_dtcontrato = CURRENT_DATE - 200, cli_vrcontrato = 18500.00::numeric::money, cli_numoscontrato = 'OS-0142', cli_qtdterm = '6', cli_qtdiniterm = '4' WHERE cli_id = 1;
SELECT setval(pg_get_serial_sequence('clientes', 'cli_id'), 6);

INSERT INTO zimbeta (zim_idhabilidade, zim_nomehabilidade, zim_idcliente, zim_clinome, zim_hrini, zim_hrfin, zim_descricao, zim_tipo, zim_st, zim_obsabertura) VALUES
    (2, 'ANA', 1, 'PADARIA PÃO QUENTE', CURRENT_DATE + time '09:00', CURRENT_DATE + time '11:00', 'INSTALAR TERMINAL DO CAIXA 3', '1', '0', 'Levar o leitor de código de barras novo.'),
    (2, 'ANA', 3, 'FARMÁCIA SAÚDE TOTAL', CURRENT_DATE + time '14:00', CURRENT_DATE + time '15:20', 'TREINAMENTO DO ESTOQUE', '3', '1', 'Turma de quatro pessoas.'),
    (5, 'DIEGO', 2, 'MERCADO BOM PREÇO', CURRENT_DATE + 1 + time '10:00', CURRENT_DATE + 1 + time '12:00', 'ATUALIZAÇÃO DA VERSÃO 4.2', '2', '0', NULL),
    (3, 'BRUNO', 2, 'MERCADO BOM PREÇO', CURRENT_DATE - 1 + time '16:00', CURRENT_DATE - 1 + time '17:00', 'VISITA COMERCIAL', '5', '4', 'Cliente pediu nova proposta.'),
    (2, 'ANA', 6, 'AUTO PEÇAS RODOVIA', CURRENT_DATE - 2 + time '08:30', CURRENT_DATE - 2 + time '10:00', 'REPARO NA IMPRESSORA FISCAL', '4', '2', NULL),
    (3, 'BRUNO', 3, 'FARMÁCIA SAÚDE TOTAL', CURRENT_DATE + time '17:30', CURRENT_DATE + time '18:00', 'APRESENTAR PROPOSTA', '5', '5', NULL);
UPDATE zimbeta SET zim_comtipo = '2', zim_sitcli = '5', zim_dtproposta = CURRENT_DATE - 1, zim_vrproposta = 4900.00::numeric::money, zim_dtvldproposta = CURRENT_DATE + 29 WHERE zim_tipo = '5';
ALTER SEQUENCE pulsezimbeta RESTART;
