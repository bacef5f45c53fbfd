/*
 * Drives the client register window with key presses and checks what it shows, stores and plays.
 * One database lives for the whole run, while init() makes a new window and config file and resets
 * the globals for each test. Tests that need an existing record open it in the shared
 * MDServidor->QryClientes and call Ler(), which reads the current row into the window; F10 saves.
 * A second connection, raw, looks at the table apart from the window and also plays the other
 * workstation. Dialogs are answered by helpers that have to be armed before the key that opens
 * them.
 */
#include "data/uMDServidor.h"
#include "foundation/IniDocument.h"
#include "foundation/Timing.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "foundation/uSounds.h"
#include "registers/ClientSearch.h"
#include "registers/ufrmClientes.h"
#include "registers/ufrmClientesPesq.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TestEnvironment.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

class TestClientes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The tests read through a connection of their own, so a row they find has left the window
        // and is committed on the server.
        raw.reset(data->db.connect());
        sink = std::make_shared<RecordingToneSink>();
        SetToneSink(sink);
        // The first four of the five places in cli_tipo hold C for client, T for accountant, F for
        // supplier and O for other, with a dash where the kind is absent. 12 is only an
        // accountant, 13 only a client, 20 and 21 are both, and the lookups below depend on that
        // mix.
        TestDatabase::query(raw.get(), R"(
INSERT INTO clientes (cli_id, cli_fantasia, cli_razaosocial, cli_contato1, cli_contato1tel,
                      cli_contato2tel, cli_contato3tel, cli_tipo, cli_tel1) VALUES
 (12, 'CONTABIL ALFA', 'ALFA CONTABIL LTDA', 'LUCIANA', '27 3000-0001', '27 3000-0002',
      '27 99000-0003', '-T---', '27 3000-0000'),
 (13, 'LOJA SEM CONTADOR', 'LOJA LTDA', NULL, NULL, NULL, NULL, 'C----', '27 3000-1300'),
 (20, 'AMBOS', 'AMBOS LTDA', NULL, NULL, NULL, NULL, 'CT---', '27 3000-2000'),
 (21, 'AMBOS TAMBEM', 'AMBOS TAMBEM LTDA', NULL, NULL, NULL, NULL, 'CT---', '27 3000-2100')
)");
        // Client 20 gets the values summaryTiles() reads back, among them the 4 and 6 whose
        // difference fills one tile. Going through numeric keeps the money literals independent of
        // the server's money locale.
        TestDatabase::query(raw.get(), R"(
UPDATE clientes SET cli_vrpropini = 1234.5::numeric::money, cli_vrcontrato = 18500::numeric::money,
       cli_dtcontrato = '2026-05-04', cli_dtcancelcontrato = '2026-11-30', cli_qtdiniterm = '4',
       cli_qtdterm = '6', cli_numvisitas = '9', cli_ultvisitante = 'ANA', cli_sit = '7',
       cli_cnpj = '45.678.901/0001-23'
 WHERE cli_id = 20
)");
        // Rows inserted with explicit ids do not move the serial sequence. Set to 100, it gives
        // 101 next, clear of 12 to 21 here and of the 30 a later test inserts.
        TestDatabase::query(raw.get(),
                            "SELECT setval(pg_get_serial_sequence('clientes', 'cli_id'), 100)");
    }
    void cleanupTestCase() { data.reset(); }

    void init()
    {
        config = std::make_unique<ScopedConfigFile>();
        data->freshFixture();
        vgUserLogado.UserLogin = "ADMIN";
        vgUserLogado.Setor = "1 - Diretoria";
        // These globals outlive a window, so whatever one test left in them would reach the next
        // one's search.
        StrComando = {};
        vfOrderBy.clear();
        // The assignment replaces the whole object, so the two flash times have to be set after
        // it; set before, they would be lost.
        timing() = Timing().scaled(0.05);
        timing().flashRedMs = 400;
        timing().flashPlainMs = 400;
        sink->clear();
        vgCliente.IniciarCadastro = true;
        w = new TfrmClientes;
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(QApplication::focusWidget(), w->cli_Fantasia);
    }
    // Qt Test calls this after a failed test too, so the window is deleted here and not at the end
    // of each test. The timing is global and goes back to its defaults.
    void cleanup()
    {
        delete w;
        config.reset();
        timing() = Timing();
    }

    // A person registers a client with documents, phones, flags and an accountant, and
    // finds it again through every search mode.
    void registerAndFindAgain()
    {
        type(w->cli_Fantasia, "padaria nova");
        type(w->cli_Razao, "nova paes ltda");
        type(w->cli_CNPJ, "98765432000110");
        // The masked number is expected once Enter has left the field, while the e-mail below is
        // expected in small letters with no Enter.
        enter();
        QCOMPARE(w->cli_CNPJ->text(), MaskCNPJCPF("98765432000110"));
        type(w->cli_email, "Vendas@PadariaNova.COM");
        QCOMPARE(w->cli_email->text(), QString("vendas@padarianova.com"));
        type(w->cli_Tel1, "2733259999");
        type(w->cli_Contato1, "joana");
        type(w->cli_Contato1Tel, "27988887777");
        type(w->CLI_UF, "es");
        enter();
        type(w->cli_Cliente, "s");
        QCOMPARE(w->lblCliente->text(), QString("  Sim"));
        type(w->cli_contador, "n");
        type(w->Cli_fornecedor, "S");
        enter();
        QCOMPARE(w->tipo(), QString("C-F--"));
        QVERIFY(w->pnlContador->isVisible());
        // Client 12 is an accountant in the seed rows, so its trade name, contact and third
        // contact phone turn up in this record's accountant fields.
        type(w->cli_idcontador, "12");
        enter();
        QCOMPARE(w->cli_Desc_Contador->text(), QString("CONTABIL ALFA"));
        QCOMPARE(w->cli_ContadorContato->text(), QString("LUCIANA"));
        QCOMPARE(w->cli_ContadorTel3->text(), MaskTEL("27 99000-0003"));
        w->ReObs->setFocus();
        typeText(w->ReObs, "Pão de queijo");
        key(Qt::Key_F10);
        QCOMPARE(w->cli_Fantasia->text(), QString()); // a new record at once

        const PgRows row = TestDatabase::query(
            raw.get(), "SELECT cli_id, cli_tipo, cli_cnpj, cli_email, cli_uf, cli_idcontador, "
                       "cli_contador, cli_contadorcel, cli_obs, cli_tel1 FROM clientes "
                       "WHERE cli_fantasia = 'PADARIA NOVA'");
        QCOMPARE(row.size(), 1);
        const QString id = *row[0][0];
        QCOMPARE(*row[0][1], QString("C-F--"));
        QCOMPARE(*row[0][2], MaskCNPJCPF("98765432000110").leftJustified(18));
        QCOMPARE(*row[0][3], QString("vendas@padarianova.com"));
        QCOMPARE(*row[0][4], QString("ES"));
        QCOMPARE(row[0][5]->trimmed(), QString("12"));
        QCOMPARE(*row[0][6], QString("CONTABIL ALFA"));
        QCOMPARE(*row[0][8], QString("Pao de queijo")); // kept without accents
        // The info strip tells a record just saved from one that was read: after the searches
        // below it must match StripRecord() instead.
        QCOMPARE(w->Info_Reg->text(), TRecordEditor::StripLastSaved(id.toInt()));
        QCOMPARE(LoadIniFile(config->path()).value("Recentes", "ADMIN_Entidade"),
                 std::optional<QString>(id));

        // 2733259999 leaves 9999, which the phone search sends as $9999. Taking only the digits
        // first makes this independent of the mask.
        const QString phoneDigits = StrToNumeros(*row[0][9]).right(4);
        // One text for each search mode: name, number, $ phone, * CNPJ, / contact, @ e-mail, and =
        // with a kind letter and a name. Each must lead to the same client.
        const QStringList searches{"nova",         id,       "$" + phoneDigits, "*98.765", "/joana",
                                   "@padarianova", "=c nova"};
        for (const QString &text : searches) {
            ModalDriver d{{Qt::Key_Return}};
            d.inspect = [text](QWidget *dialog) {
                auto *pesq = static_cast<TfrmClientesPesq *>(dialog);
                pesq->pesqEdit->clear();
                typeText(pesq->pesqEdit, text);
                QTest::keyClick(pesq->pesqEdit, Qt::Key_Return); // searches; the grid picks
            };
            // Armed before F3, because the dialog opens and closes inside that key press: d.seen
            // is checked as soon as key() returns.
            d.start();
            key(Qt::Key_F3);
            QVERIFY(d.seen);
            // Once the dialog has closed, the register has to be active again before key() can
            // find a focused widget in it for the next round.
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            QVERIFY2(w->cli_Fantasia->text() == "PADARIA NOVA", qPrintable(text));
            QCOMPARE(w->Info_Reg->text(), TRecordEditor::StripRecord(id.toInt()));
            QCOMPARE(w->tipo(), QString("C-F--"));
            QCOMPARE(w->cli_Cliente->text(), QString("S"));
            QCOMPARE(w->ReObs->toPlainText(), QString("Pao de queijo"));
        }
    }

    // The blank column is a key into the field map of validations(): it names both the field left
    // invalid and the one that must get the focus.
    void validations_data()
    {
        QTest::addColumn<QString>("blank");
        QTest::addColumn<QString>("message");
        QTest::newRow("trade name") << "fantasia"
                                    << "Por favor informe o nome fantasia...";
        QTest::newRow("company name") << "razao"
                                      << "Por favor informe a razao social ...";
        QTest::newRow("phone without digits") << "tel"
                                              << "Por favor informe ao menos 1 telefone...";
    }
    void validations()
    {
        QFETCH(QString, blank);
        QFETCH(QString, message);
        const QMap<QString, QLineEdit *> fields{
            {"fantasia", w->cli_Fantasia}, {"razao", w->cli_Razao}, {"tel", w->cli_Tel1}};
        if (blank != "fantasia")
            type(w->cli_Fantasia, "valida");
        if (blank != "razao")
            type(w->cli_Razao, "valida ltda");
        type(w->cli_Tel1, blank == "tel" ? "sem numero" : "27 3000");
        // The focus is parked on the city, so finding it on the invalid field proves that the
        // refused save moved it there.
        w->cli_Cidade->setFocus();
        const QString before =
            *TestDatabase::query(raw.get(), "SELECT count(*) FROM clientes")[0][0];
        key(Qt::Key_F10);
        QTRY_COMPARE(w->Info_Mensagem->text(), message);
        QCOMPARE(QApplication::focusWidget(), fields.value(blank));
        // init() emptied the sink, so these two equal tones belong to this refusal.
        QCOMPARE(sink->played().last(), (QList<Tone>{{1568, 200}, {1568, 200}}));
        QCOMPARE(*TestDatabase::query(raw.get(), "SELECT count(*) FROM clientes")[0][0], before);
    }

    // The kind string and the four flags keep in step.
    void kindFlags()
    {
        type(w->cli_Cliente, "S");
        type(w->Cli_fornecedor, "S");
        QCOMPARE(w->tipo(), QString("C-F--"));
        // An S here turns C-F-- into ---O-, as this kind excludes the others. The string changes
        // at once, before the other flags do.
        type(w->cli_outro, "S");
        QCOMPARE(w->tipo(), QString("---O-"));
        enter(); // the formatting applies the rule to the other flags
        QCOMPARE(w->cli_Cliente->text(), QString("N"));
        QCOMPARE(w->cli_contador->text(), QString("N"));
        QCOMPARE(w->Cli_fornecedor->text(), QString("N"));
        QCOMPARE(w->cli_outro->text(), QString("S"));
        QCOMPARE(w->tipo(), QString("---O-"));
        QCOMPARE(w->cdsCadastro.text("CLI_TIPO"), QString("---O-"));

        // Two accountant-clients read one after the other: the flags do not change
        // between them, the kind still comes from the record; saved, it stays CT---.
        for (const char *id : {"20", "21"}) {
            // Ler() takes the current row of the shared query, so the query has to be opened
            // first.
            MDServidor->QryClientes.setSql("SELECT * FROM CLIENTES WHERE CLI_ID = $1",
                                           {QString(id)});
            MDServidor->QryClientes.open();
            w->Ler();
            QCOMPARE(w->tipo(), QString("CT---"));
            QCOMPARE((QStringList{w->cli_Cliente->text(), w->cli_contador->text(),
                                  w->Cli_fornecedor->text(), w->cli_outro->text()}),
                     (QStringList{"S", "S", "N", "N"}));
            // Filling the flags from a record must not count as an edit.
            QVERIFY(!w->cdsCadastro.isModified());
        }
        QVERIFY(!w->pnlContador->isVisible()); // an accountant has no accountant
        // The loop ended on 21, so this edit and F10 go to that record, and its kind must come
        // through the save unchanged.
        type(w->cli_ramoAtividade, "contabil");
        key(Qt::Key_F10);
        const PgRows row = TestDatabase::query(
            raw.get(), "SELECT cli_tipo, cli_ramo FROM clientes WHERE cli_id = 21");
        QCOMPARE(*row[0][0], QString("CT---"));
        QCOMPARE(*row[0][1], QString("CONTABIL"));
    }

    void codesAndPanels()
    {
        type(w->cli_Regime, "7");
        QCOMPARE(w->cli_Regime->text(), QString("0"));
        QCOMPARE(w->lblRegime->text(), QString("  0 - Nenhum"));
        // type() does not clear a field, so the old code is selected for the new key to replace
        // it.
        w->cli_Regime->selectAll();
        QTest::keyClicks(w->cli_Regime, "2");
        QCOMPARE(w->lblRegime->text(), QString("  2 - Lucro Real"));
        type(w->cli_AcessoRemoto, "x");
        QCOMPARE(w->cli_AcessoRemoto->text(), QString("N"));
        QCOMPARE(w->lblAcesso->text(), QString("  Não"));
        type(w->cli_situacao, "7");
        enter();
        QVERIFY(w->pnlContrato->isVisible());
        w->cli_situacao->setFocus();
        w->cli_situacao->selectAll();
        QTest::keyClicks(w->cli_situacao, "3");
        enter();
        QVERIFY(!w->pnlContrato->isVisible());
        QVERIFY(!w->pnlContador->isVisible()); // "Contador" still empty
        // An explicit N is needed: blank and S both keep the accountant panel hidden.
        type(w->cli_contador, "N");
        enter();
        QVERIFY(w->pnlContador->isVisible());
        w->cli_contador->setFocus();
        w->cli_contador->selectAll();
        QTest::keyClicks(w->cli_contador, "S");
        enter();
        QVERIFY(!w->pnlContador->isVisible());
    }

    void accountantLookup()
    {
        type(w->cli_contador, "N");
        enter();
        type(w->cli_idcontador, "13"); // a client, not an accountant
        enter();
        QTRY_COMPARE(w->Info_Mensagem->text(), QString("Contador não encontrado..."));
        // A number that finds no accountant does not hold the cursor: the focus moves on and the
        // name stays empty.
        QVERIFY(QApplication::focusWidget() != w->cli_idcontador);
        QCOMPARE(w->cli_Desc_Contador->text(), QString());
        w->cli_idcontador->clear();
        // No driver is armed here, so letters must not open the search window; the test would be
        // left waiting on it.
        type(w->cli_idcontador, "abc");
        enter();
        QCOMPARE(w->cli_Desc_Contador->text(), QString());
        // Empty: the search, kept to accountants whatever is typed there.
        w->cli_idcontador->clear();
        w->cli_idcontador->setFocus();
        ModalDriver d{{Qt::Key_Return}};
        d.inspect = [](QWidget *dialog) {
            auto *pesq = static_cast<TfrmClientesPesq *>(dialog);
            // The letter C is typed against the accountant filter T, and the filter has to win.
            // 12, 20 and 21 hold a T and 13 does not, so LOJA SEM CONTADOR must not come back.
            typeText(pesq->pesqEdit, "=C");
            QTest::keyClick(pesq->pesqEdit, Qt::Key_Return);
        };
        d.start();
        enter();
        QVERIFY(d.seen);
        QCOMPARE(vgFiltro.Tipo, QString("T"));
        QVERIFY(w->cli_Desc_Contador->text() == "AMBOS" ||
                w->cli_Desc_Contador->text() == "CONTABIL ALFA");
    }

    void stateField()
    {
        type(w->CLI_UF, "ES");
        enter();
        QVERIFY(QApplication::focusWidget() != w->CLI_UF);
        w->CLI_UF->clear();
        type(w->CLI_UF, "XY");
        // The dialog is gone by the time enter() returns, so the highlighted text is copied out
        // while it is still open.
        QString highlighted;
        ModalDriver d{{Qt::Key_Escape}};
        d.inspect = [&highlighted](QWidget *dialog) {
            highlighted = dialog->findChild<QListWidget *>("Lista_UF")->currentItem()->text();
        };
        d.start();
        enter();
        QVERIFY(d.seen);
        QCOMPARE(highlighted, QString("ES - Espírito Santo"));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Escape chooses nothing: the unknown code is wiped and the cursor stays in the field.
        QCOMPARE(w->CLI_UF->text(), QString());
        QCOMPARE(QApplication::focusWidget(), w->CLI_UF);
    }

    // Enter in the notes starts a new line; the line count follows.
    void notes()
    {
        w->ReObs->setFocus();
        typeText(w->ReObs, "um");
        // The count appears from the second line on; a single line shows none.
        QCOMPARE(w->Info_linhas->text(), QString());
        key(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w->ReObs);
        typeText(w->ReObs, "dois");
        QCOMPARE(w->ReObs->toPlainText(), QString("um\ndois"));
        QCOMPARE(w->Info_linhas->text(), QString("2 linhas"));
        QCOMPARE(w->cdsCadastro.text("CLI_OBS"), QString("um\ndois"));
    }

    // A record read fills the tiles, each from the column its caption names.
    void summaryTiles()
    {
        // Before a record is read the tile holds a zero with a trailing blank; the amounts filled
        // in by Ler() are expected without one.
        QCOMPARE(w->tile("Proposta Inicial")->text(), QString("0,00 "));
        QVERIFY(!w->pnlContrato->isVisible());
        MDServidor->QryClientes.setSql("SELECT * FROM CLIENTES WHERE CLI_ID = 20");
        MDServidor->QryClientes.open();
        w->Ler();
        const QLocale here;
        QCOMPARE(w->tile("Proposta Inicial")->text(), here.toString(1234.5, 'f', 2));
        QCOMPARE(w->tile("Proposta Fecha")->text(), here.toString(18500.0, 'f', 2));
        QCOMPARE(w->tile("Proposta Atual")->text(), here.toString(0.0, 'f', 2));
        QCOMPARE(w->tile("Dt Fechamento")->text(), QString("04/05/2026"));
        QCOMPARE(w->tile("Dt Desistência")->text(), QString("30/11/2026"));
        QCOMPARE(w->tile("Term INI")->text(), QString("4"));
        QCOMPARE(w->tile("Term ATUAL")->text(), QString("6"));
        // 6 less 4, the difference between the two tiles above.
        QCOMPARE(w->tile("Acres Term")->text(), QString("2"));
        QCOMPARE(w->tile("N.o Visitas")->text(), QString("9"));
        QCOMPARE(w->tile("Ult Visitante")->text(), QString("ANA"));
        QVERIFY(w->pnlContrato->isVisible());
        QCOMPARE(w->lblSituacao->text().trimmed(), Trim(vgLstSituacaoCliente.entry(7)));
    }

    // Down steps through a search result that came a page at a time, into the next page.
    void stepAcrossPages()
    {
        MDServidor->QryClientes.setSql(
            "SELECT * FROM CLIENTES WHERE CLI_ID IN (12, 13, 20, 21) ORDER BY CLI_ID");
        // With 2 rows to a page, 12 and 13 come first; the second Down has to go on to the page
        // with 20 and 21.
        MDServidor->QryClientes.open(2);
        w->Ler();
        w->cli_Fantasia->setFocus();
        QStringList seen{w->cli_Fantasia->text()};
        for (int i = 0; i < 3; ++i) {
            key(Qt::Key_Down);
            seen << w->cli_Fantasia->text();
        }
        QCOMPARE(seen,
                 (QStringList{"CONTABIL ALFA", "LOJA SEM CONTADOR", "AMBOS", "AMBOS TAMBEM"}));
        key(Qt::Key_Up);
        QCOMPARE(w->cli_Fantasia->text(), QString("AMBOS"));
    }

    // Delete asks with the record's lines, and deletes nothing.
    void deleteAsksAndKeeps()
    {
        MDServidor->QryClientes.setSql("SELECT * FROM CLIENTES WHERE CLI_ID = 20");
        MDServidor->QryClientes.open();
        w->Ler();
        MessageBoxAnswer box(QMessageBox::Ok);
        key(Qt::Key_F4);
        QVERIFY(box.seen());
        QCOMPARE(box.text(), QString("Tem Ceteza que deseja escluir o regitro atual?\n"
                                     "        Registro: 20\n"
                                     "        Fantasia: AMBOS\n"
                                     " Razão Social: AMBOS LTDA\n"
                                     "     CNPJ/CPF: 45.678.901/0001-23\n"));
        // Even with Ok as the answer the row is still there.
        QCOMPARE(TestDatabase::query(raw.get(), "SELECT 1 FROM clientes WHERE cli_id = 20").size(),
                 1);
    }

    // A client read into the register is changed on another workstation (the test's own
    // connection) before the register saves its change of the company name.
    void savedAfterAChangeElsewhere_data()
    {
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<int>("answer");      // to the box that comes, if any
        QTest::addColumn<QString>("box");     // what the box says; empty: no box
        QTest::addColumn<QStringList>("row"); // company name, city, notes; empty: no row
        QTest::addColumn<bool>("saved");      // the register went on to a new record
        // Changes to different columns do not clash: the save writes the company name, keeps the
        // other side's city and asks nothing.
        QTest::newRow("city elsewhere, company name here")
            << "UPDATE clientes SET cli_cidade = 'VITORIA' WHERE cli_id = 30"
            << int(QMessageBox::Cancel) << ""
            << QStringList{"LOJA TRINTA SA", "VITORIA", "Cliente antigo"} << true;
        // The register stores its own notes without accents, so an accent that survives shows that
        // notes nobody touched here are not written back.
        QTest::newRow("notes with accents elsewhere, company name here")
            << "UPDATE clientes SET cli_obs = 'Ligar de manhã' WHERE cli_id = 30"
            << int(QMessageBox::Cancel) << ""
            << QStringList{"LOJA TRINTA SA", "SERRA", "Ligar de manhã"} << true;
        // The same column changed on both sides brings up the box, and Ok puts LOJA TRINTA SA over
        // TRINTA COMERCIO.
        QTest::newRow("company name on both, overwritten")
            << "UPDATE clientes SET cli_razaosocial = 'TRINTA COMERCIO' WHERE cli_id = 30"
            << int(QMessageBox::Ok)
            << "Este registro foi alterado em outra estação: \nR. Social: TRINTA COMERCIO  "
               "(nesta janela: LOJA TRINTA SA)\n"
            << QStringList{"LOJA TRINTA SA", "SERRA", "Cliente antigo"} << true;
        // The same clash answered with Cancel: the other side's name stays in the table, the
        // window keeps its own unsaved, and only the start of the message is compared.
        QTest::newRow("company name on both, kept here")
            << "UPDATE clientes SET cli_razaosocial = 'TRINTA COMERCIO' WHERE cli_id = 30"
            << int(QMessageBox::Cancel) << "Este registro foi alterado em outra estação: "
            << QStringList{"TRINTA COMERCIO", "SERRA", "Cliente antigo"} << false;
        // With the row gone there is nothing to update: Ok only closes the box, and the record is
        // not inserted again.
        QTest::newRow("deleted") << "DELETE FROM clientes WHERE cli_id = 30" << int(QMessageBox::Ok)
                                 << "Este registro foi excluído em outra estação: nada foi gravado."
                                 << QStringList{} << false;
    }
    void savedAfterAChangeElsewhere()
    {
        QFETCH(QString, elsewhere);
        QFETCH(int, answer);
        QFETCH(QString, box);
        QFETCH(QStringList, row);
        QFETCH(bool, saved);
        // The data row before this one may have changed or deleted client 30, so it is put back as
        // it was each time.
        TestDatabase::query(raw.get(), "DELETE FROM clientes WHERE cli_id = 30");
        TestDatabase::query(raw.get(),
                            "INSERT INTO clientes (cli_id, cli_fantasia, cli_razaosocial, "
                            "cli_tel1, cli_tipo, cli_cidade, cli_obs) VALUES (30, 'LOJA TRINTA', "
                            "'LOJA TRINTA LTDA', '27 3000-3030', 'C----', 'SERRA', "
                            "'Cliente antigo')");
        MDServidor->QryClientes.setSql("SELECT * FROM CLIENTES WHERE CLI_ID = 30");
        MDServidor->QryClientes.open();
        w->Ler();
        w->cli_Razao->setFocus();
        w->cli_Razao->selectAll();
        QTest::keyClicks(w->cli_Razao, "loja trinta sa");
        // This has to come after Ler() and before F10: the window still holds the values it read,
        // and the save is what must notice the change.
        TestDatabase::query(raw.get(), elsewhere);

        MessageBoxAnswer answered{QMessageBox::StandardButton(answer)};
        key(Qt::Key_F10);
        QCOMPARE(answered.seen(), !box.isEmpty());
        // Every text contains the empty string, so for rows without a box this check passes and
        // seen() alone decides.
        QVERIFY2(answered.text().contains(box), qPrintable(answered.text()));
        const PgRows now = TestDatabase::query(
            raw.get(), "SELECT cli_razaosocial, cli_cidade, cli_obs, cli_fantasia, cli_tipo "
                       "FROM clientes WHERE cli_id = 30");
        QCOMPARE(now.size(), row.isEmpty() ? 0 : 1);
        if (!row.isEmpty()) {
            QCOMPARE((QStringList{*now[0][0], *now[0][1], *now[0][2]}), row);
            QCOMPARE(*now[0][3], QString("LOJA TRINTA")); // untouched on both sides
            QCOMPARE(*now[0][4], QString("C----"));
        }
        if (saved) {
            QCOMPARE(w->cli_Fantasia->text(), QString());
        } else {
            // Nothing saved: the window keeps what was typed, still to be saved.
            QCOMPARE(w->cli_Razao->text(), QString("LOJA TRINTA SA"));
            QVERIFY(w->hasUnsavedChanges());
        }
    }

    // F6 opens a second register that starts an accountant.
    void accountantWindow()
    {
        // The open windows are listed first, so the register F6 adds can be told from w by its
        // absence from the list.
        const auto before = QApplication::topLevelWidgets();
        key(Qt::Key_F6);
        TfrmClientes *other = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<TfrmClientes *>(t); c && !before.contains(t))
                other = c;
        QVERIFY(other);
        QTRY_VERIFY(other->isVisible());
        QCOMPARE(other->lblTitle->text(), QString(" Contador"));
        QCOMPARE(other->tipo(), QString("-T---"));
        QCOMPARE(other->cli_contador->text(), QString("S"));
        QCOMPARE(other->cli_Cliente->text(), QString());
        QCOMPARE(w->tipo(), QString("-----"));
        // cleanup() deletes only w, so the second window has to go here.
        delete other;
    }

private:
    // Focuses the field and adds to the text already there: clear or select first to replace it.
    // The keys go in one by one, so the handling done while typing runs as it would for a person.
    void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        QTest::keyClicks(e, text);
    }
    void enter() { key(Qt::Key_Return); }
    // Sends to the focused widget, not to a given one, so the focus left by the step before
    // decides who gets the key.
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

    std::unique_ptr<DataModuleDatabase> data;
    std::unique_ptr<PGconn, PgConnCloser> raw;
    std::unique_ptr<ScopedConfigFile> config;
    std::shared_ptr<RecordingToneSink> sink;
    // Made in init() and deleted in cleanup(), so it is valid only within a test.
    TfrmClientes *w = nullptr;
};

// The Q_OBJECT class is declared in a .cpp, so its moc output has to be included below for the
// program to link.
QTEST_MAIN(TestClientes)
#include "tst_clientes.moc"
