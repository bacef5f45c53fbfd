/*
 * Checks the client search at three depths: the statement built from a typed text, the search
 * window working against a real server, and the lookup that turns a typed text into a client. The
 * window searches in the background and puts the answer in the shared MDServidor->QryClientes, so
 * the tests wait for searching() to end before they read it, and for counting() where a result is
 * long. That query, the kind filter, the user's sector and the order are globals, which init()
 * resets before each test. The fixture rows are inserted once for the whole run, so a test that
 * adds rows or alters the table puts it back itself.
 */
#include "data/uMDServidor.h"
#include "foundation/Timing.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "registers/ClientLookup.h"
#include "registers/ClientSearch.h"
#include "registers/DataSetModel.h"
#include "registers/ufrmClientesPesq.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

namespace {

// Clients with the values that trip searches up: quotes, "%" and "_" in names, accents,
// e-mails in small letters, phones with punctuation, every kind.
const char *const fixture = R"(
INSERT INTO clientes (cli_id, cli_fantasia, cli_razaosocial, cli_cnpj, cli_tel1, cli_tel2,
                      cli_contato1, cli_contato1tel, cli_contadorcel, cli_contadorcontato,
                      cli_email, cli_tipo) VALUES
 (1, 'PADARIA D''ÁVILA', 'D''ÁVILA PÃES LTDA', '12.345.678/0001-90', '(27) 3325-1000', NULL,
     'MARCOS', '27 99876-5432', NULL, NULL, 'contato@davila.com.br', 'C----'),
 (2, 'MERCADO 100% BOM', 'BOM PREÇO LTDA', '23.456.789/0001-01', '27 3325-2000', NULL,
     'FERNANDA', NULL, NULL, NULL, 'Compras@BomPreco.com', 'C-F--'),
 (3, 'CONTÁBIL EXATA', 'EXATA SERVIÇOS S/S', '45.678.901/0001-23', '27 3325-4000', NULL,
     'LUCIANA', NULL, NULL, NULL, 'exata@contabil.com', '-T---'),
 (4, 'LOJA_CENTRO', 'CENTRO MODAS ME', '123.456.789-01', '27 3000-0000', '27 98888-1234',
     NULL, NULL, '27 97777-0001', 'PAULO', NULL, '--F--'),
 (5, 'OFICINA MARIA', ' MARIA REPAROS', '56.789.012/0001-34', '27 3325-5000', NULL,
     NULL, NULL, NULL, NULL, NULL, '---O-'),
 (123, 'CENTO E VINTE E TRES', 'CENTO LTDA', NULL, '27 3325-0123', NULL,
     NULL, NULL, NULL, NULL, NULL, 'CT---');
)";

// Sorted, so the lists compare whatever order the search used. The values are read without
// loadRow(), which suits short results whose rows are all at hand; longResultPages() loads each
// row first.
QList<int> ids(const SharedQuery &q)
{
    QList<int> out;
    for (int r = 0; r < q.recordCount(); ++r)
        out << q.valueAt(r, q.fieldIndex("cli_id"))->toInt();
    std::sort(out.begin(), out.end());
    return out;
}

// Enter in the search box, and the wait for the first page (read off the window).
void search(TfrmClientesPesq &pesq)
{
    // The wait ends with the first page, not with the count of a long result. A QTRY_VERIFY that
    // times out here returns from this helper only, and the calling test goes on.
    QTest::keyClick(pesq.pesqEdit, Qt::Key_Return);
    QTRY_VERIFY(!pesq.searching());
}

} // namespace

class TestClientesPesq : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        raw.reset(data->db.connect());
        // Inserted once: an expected list such as 1, 2, 3, 5, 123 for $3325 holds only while no
        // test leaves rows of its own behind.
        TestDatabase::query(raw.get(), fixture);
        timing() = Timing().scaled(0.05);
    }
    void cleanupTestCase() { data.reset(); }

    void init()
    {
        vgUserLogado.Setor = "1 - Diretoria";
        vgFiltro.Tipo = "-";
        StrComando = {};
        vfOrderBy.clear();
        // A window built over an active query shows its rows at once, as reopenAndPick() expects,
        // and other tests check that no search has run yet. Both need a closed query to start
        // from.
        MDServidor->QryClientes.close();
    }

    // What each mode sends: the typed text only ever as a parameter.
    void statements_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("sector");
        // This is compared with the end of the statement only, so a row can give just the part
        // that matters. The params column lists the values in the order of $1, $2 and $3.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("params");
        // The text is trimmed, wrapped in % and otherwise sent as typed: the quote and the
        // semicolon end up inside the parameter, and both columns use the same $1.
        QTest::newRow("name") << " maria' ; drop "
                              << "-" << 1 << "((CLI_FANTASIA LIKE $1) OR (CLI_RAZAOSOCIAL LIKE $1))"
                              << QStringList{"%maria' ; drop%"};
        // Digits alone mean an exact id: 0123 is read as a number and sent as 123.
        QTest::newRow("number re-formatted") << "0123"
                                             << "-" << 1 << "(CLI_ID = $1)" << QStringList{"123"};
        // The $ only selects the mode and is not sent. The phone columns share $1, and the row
        // shows the last of them.
        QTest::newRow("phone") << "$3325"
                               << "-" << 1 << "CLI_CONTADORCEL::text LIKE $1)"
                               << QStringList{"%3325%"};
        QTest::newRow("cnpj") << "*12.345"
                              << "-" << 1 << "(CLI_CNPJ::text LIKE $1)" << QStringList{"%12.345%"};
        QTest::newRow("contact") << "/MAR"
                                 << "-" << 1 << "CLI_CONTADORCONTATO LIKE $1)"
                                 << QStringList{"%MAR%"};
        QTest::newRow("e-mail ignores case")
            << "@DAVILA"
            << "-" << 1 << "(CLI_EMAIL ILIKE $1)" << QStringList{"%DAVILA%"};
        // The ends of the whole text are trimmed, which leaves two blanks between the C and the
        // name. The trade name pattern drops them, %MARIA%, and the company name pattern keeps
        // them, %  MARIA%.
        QTest::newRow("kind: typed letter, names as the Part of the text after it")
            << "=C  MARIA "
            << "-" << 1
            << "(CLI_TIPO LIKE $1 AND (CLI_FANTASIA LIKE $2 OR CLI_RAZAOSOCIAL LIKE $3))"
            << QStringList{"%C%", "%MARIA%", "%  MARIA%"};
        // Filter T replaces the typed C. With no name after the letter both name patterns become
        // %%, which any name that is not NULL matches.
        QTest::newRow("kind: the filter wins")
            << "=C"
            << "T" << 1 << "CLI_RAZAOSOCIAL LIKE $3))" << QStringList{"%T%", "%%", "%%"};
        // In kind mode the filter's letter is already $1, so sector 4 needs no condition of its
        // own.
        QTest::newRow("kind: sector 4 adds nothing")
            << "=T"
            << "C" << 4 << "CLI_RAZAOSOCIAL LIKE $3))" << QStringList{"%C%", "%%", "%%"};
        // In the other modes sector 4 adds the filter as one more condition, after the closing
        // bracket, so that it holds for every phone column and not just the last.
        QTest::newRow("sector 4 keeps to the filter")
            << "$3325"
            << "C" << 4 << "CLI_CONTADORCEL::text LIKE $1) AND CLI_TIPO LIKE $2"
            << QStringList{"%3325%", "%C%"};
        // With no filter the dash itself goes into the pattern. %-% fits a kind string that has at
        // least one empty place, as all of the fixture's do.
        QTest::newRow("sector 4 with no filter keeps every kind")
            << "MARIA"
            << "-" << 4 << "(CLI_RAZAOSOCIAL LIKE $1)) AND CLI_TIPO LIKE $2"
            << QStringList{"%MARIA%", "%-%"};
    }
    void statements()
    {
        QFETCH(QString, text);
        QFETCH(QString, filter);
        QFETCH(int, sector);
        QFETCH(QString, where);
        QFETCH(QStringList, params);
        const auto s = BuildClientSearch({text, filter, sector});
        QVERIFY(s.has_value());
        // The statement must end with its condition: the order is not part of what
        // BuildClientSearch() returns.
        QVERIFY2(s->sql.startsWith("SELECT * FROM CLIENTES WHERE "), qPrintable(s->sql));
        QVERIFY2(s->sql.endsWith(where), qPrintable(s->sql));
        QStringList sent;
        for (const Value &v : s->params)
            sent << *v;
        QCOMPARE(sent, params);
        // The first character may be a mode sign, so it is dropped before the text is looked for
        // in the statement. Texts under 3 characters are exempt: the C of =C is found in CLI_TIPO
        // anyway.
        QVERIFY(!s->sql.contains(Trim(text).mid(1)) || Trim(text).size() < 3);
    }

    void nothingToSearch()
    {
        QVERIFY(!BuildClientSearch({"   ", "-", 1}));
        // A lone = asks for a kind unless the filter gives one; an empty filter counts as none,
        // like the dash.
        QVERIFY(ClientSearchNeedsKind({"=", "-", 1}));
        QVERIFY(ClientSearchNeedsKind({" = ", "", 1}));
        QVERIFY(!ClientSearchNeedsKind({"=", "T", 1}));
        QVERIFY(!BuildClientSearch({"=", "-", 1}));
        QCOMPARE(SectorCode("4 - Suporte"), 4);
        QCOMPARE(SectorCode("x - y"), 0);
        QCOMPARE(SectorCode(""), 0);
    }

    void orderAlternates()
    {
        QString o = DefaultClientOrder();
        // The clicked column goes first. After an order of one column the old one follows it;
        // after an order of two the old ones are dropped. Repeated clicks on one title therefore
        // alternate between the two forms.
        o = NextClientOrder(o, "cli_id");
        QCOMPARE(o, QString(" ORDER BY cli_id,  CLI_FANTASIA"));
        o = NextClientOrder(o, "cli_cnpj");
        QCOMPARE(o, QString(" ORDER BY cli_cnpj"));
        o = NextClientOrder(o, "cli_cnpj");
        QCOMPARE(o, QString(" ORDER BY cli_cnpj,  cli_cnpj"));
        o = NextClientOrder(o, "cli_cnpj");
        QCOMPARE(o, QString(" ORDER BY cli_cnpj"));
    }

    // Every mode against the server, typed into the window as a person would.
    void modesFindTheRightClients_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("sector");
        QTest::addColumn<QList<int>>("found");
        const QString any = "-", director = "1 - Diretoria", support = "4 - Suporte";
        QTest::newRow("name with a quote") << "d'ávila" << any << director << QList<int>{1};
        QTest::newRow("name, company name too") << "maria" << any << director << QList<int>{5};
        // Typed wildcards are passed on: 100% becomes %100%%, and the _ of loja_c below fits any
        // one character.
        QTest::newRow("typed % is a wildcard") << "100%" << any << director << QList<int>{2};
        QTest::newRow("help's %MMM% form") << "%exata%" << any << director << QList<int>{3};
        QTest::newRow("typed _ matches one letter") << "loja_c" << any << director << QList<int>{4};
        QTest::newRow("number") << "123" << any << director << QList<int>{123};
        QTest::newRow("number with zeros") << "0123" << any << director << QList<int>{123};
        QTest::newRow("phone in any column") << "$98888" << any << director << QList<int>{4};
        // Phones are compared as stored, punctuation included: only client 1 has its area code in
        // brackets.
        QTest::newRow("phone with punctuation") << "$(27) 3325" << any << director << QList<int>{1};
        QTest::newRow("accountant's phone") << "$97777" << any << director << QList<int>{4};
        QTest::newRow("phone digits everywhere")
            << "$3325" << any << director << QList<int>{1, 2, 3, 5, 123};
        QTest::newRow("cnpj") << "*.678" << any << director << QList<int>{1, 3};
        QTest::newRow("cpf") << "*456.789-" << any << director << QList<int>{4};
        QTest::newRow("contact") << "/luc" << any << director << QList<int>{3};
        QTest::newRow("accountant's contact") << "/paulo" << any << director << QList<int>{4};
        QTest::newRow("e-mail in small letters")
            << "@davila.com" << any << director << QList<int>{1};
        QTest::newRow("e-mail in mixed letters") << "@bompreco" << any << director << QList<int>{2};
        QTest::newRow("kind accountants") << "=T" << any << director << QList<int>{3, 123};
        QTest::newRow("kind with a name") << "=F LOJA" << any << director << QList<int>{4};
        QTest::newRow("kind: company name as typed")
            << "=O MARIA" << any << director << QList<int>{5};
        QTest::newRow("kind: the filter wins over the letter")
            << "=C"
            << "T" << director << QList<int>{3, 123};
        // $3325 alone finds 1, 2, 3, 5 and 123; the filter C takes out 3 and 5, whose kinds are
        // -T--- and ---O-.
        QTest::newRow("support sees the filter's kind") << "$3325"
                                                        << "C" << support << QList<int>{1, 2, 123};
        // Client 3 exists but is an accountant, so even its exact number finds nothing under the
        // filter C.
        QTest::newRow("support by number") << "3"
                                           << "C" << support << QList<int>{};
        QTest::newRow("nothing") << "zzz" << any << director << QList<int>{};
    }
    void modesFindTheRightClients()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, sector);
        QFETCH(QList<int>, found);
        vgFiltro.Tipo = filter;
        vgUserLogado.Setor = sector;
        TfrmClientesPesq pesq;
        pesq.show();
        QVERIFY(QTest::qWaitForWindowActive(&pesq));
        typeText(pesq.pesqEdit, typed);
        search(pesq);
        const SharedQuery &q = MDServidor->QryClientes;
        QVERIFY(q.isActive());
        QCOMPARE(ids(q), found);
        // An empty answer keeps the person at the search box with the help on show. Rows move the
        // focus to the grid with the first one current, ready for Enter.
        if (found.isEmpty()) {
            QTRY_COMPARE(pesq.Info_Pesquisa->text(), QString(" Nenhum Registro Encontrado "));
            QVERIFY(pesq.DrawHelp->isVisible());
            QCOMPARE(QApplication::focusWidget(), pesq.pesqEdit);
            // Enter in the empty grid picks nothing.
            pesq.Grid->setFocus();
            QTest::keyClick(pesq.Grid, Qt::Key_Return);
            QVERIFY(pesq.isVisible());
        } else {
            QVERIFY(!pesq.DrawHelp->isVisible());
            QCOMPARE(QApplication::focusWidget(), pesq.Grid);
            QCOMPARE(pesq.Grid->currentIndex().row(), 0);
        }
    }

    // The box types capitals; "=" alone says what it needs; a blank Enter does nothing.
    void searchBoxRules()
    {
        TfrmClientesPesq pesq;
        pesq.show();
        QVERIFY(QTest::qWaitForWindowActive(&pesq));
        typeText(pesq.pesqEdit, "ação");
        QCOMPARE(pesq.pesqEdit->text(), QString("AÇÃO"));
        pesq.pesqEdit->setText("   ");
        QTest::keyClick(pesq.pesqEdit, Qt::Key_Return);
        QVERIFY(!MDServidor->QryClientes.isActive());
        pesq.pesqEdit->setText("=");
        QTest::keyClick(pesq.pesqEdit, Qt::Key_Return);
        QTRY_VERIFY(pesq.Info_Pesquisa->text().contains("=C Cliente"));
        QVERIFY(!MDServidor->QryClientes.isActive());
        QTest::keyClick(pesq.pesqEdit, Qt::Key_X); // any key clears the message
        QCOMPARE(pesq.Info_Pesquisa->text(), QString());
        QTest::keyClick(&pesq, Qt::Key_F1);
        // The check is against the state found here, so it does not matter whether the earlier
        // steps left the help open.
        const bool helpShown = pesq.DrawHelp->isVisible();
        QTest::keyClick(&pesq, Qt::Key_F1);
        QCOMPARE(pesq.DrawHelp->isVisible(), !helpShown);
    }

    // Capitals whichever way the text arrives: a pasted or dropped "maria" (a drop and a
    // middle click insert it as Ctrl+V does) finds the client named MARIA.
    void searchBoxCapitalsHowEverTextArrives_data()
    {
        QTest::addColumn<bool>("paste");
        QTest::newRow("Ctrl+V") << true;
        QTest::newRow("inserted, as a drop or a middle click") << false;
    }
    void searchBoxCapitalsHowEverTextArrives()
    {
        QFETCH(bool, paste);
        TfrmClientesPesq pesq;
        pesq.show();
        QVERIFY(QTest::qWaitForWindowActive(&pesq));
        if (paste) {
            QApplication::clipboard()->setText("maria");
            QTest::keyClick(pesq.pesqEdit, Qt::Key_V, Qt::ControlModifier);
        } else {
            // insert() raises no key event, so capitals made in a key handler alone would miss
            // this text.
            pesq.pesqEdit->insert("maria");
        }
        QCOMPARE(pesq.pesqEdit->text(), QString("MARIA"));
        // LIKE tells capitals from small letters, so the search is a second proof: MARIA finds
        // client 5, maria would find nobody.
        search(pesq);
        QCOMPARE(ids(MDServidor->QryClientes), QList<int>{5});
    }

    // Titles order the last search; before any search they do nothing at all.
    void titleClicks()
    {
        TfrmClientesPesq pesq;
        pesq.show();
        QVERIFY(QTest::qWaitForWindowActive(&pesq));
        const int cnpj = 3;
        // Calling the header's signal stands for a click on the title; section 0, used further
        // down, is the client number.
        pesq.Grid->horizontalHeader()->sectionClicked(cnpj);
        QVERIFY(!MDServidor->QryClientes.isActive());
        QCOMPARE(vfOrderBy, QString());

        QTest::keyClicks(pesq.pesqEdit, "$3325");
        search(pesq);
        SharedQuery &q = MDServidor->QryClientes;
        QCOMPARE(q.text("cli_fantasia"), QString("CENTO E VINTE E TRES")); // by trade name
        pesq.Grid->horizontalHeader()->sectionClicked(0);
        QTRY_VERIFY(!pesq.searching());
        QCOMPARE(vfOrderBy, QString(" ORDER BY cli_id,  CLI_FANTASIA"));
        QCOMPARE(q.text("cli_id"), QString("1"));
        // The order before this click had two columns, cli_id and the trade name, so it starts
        // again with cli_cnpj alone.
        pesq.Grid->horizontalHeader()->sectionClicked(cnpj);
        QTRY_VERIFY(!pesq.searching());
        QCOMPARE(vfOrderBy, QString(" ORDER BY cli_cnpj"));
        QCOMPARE(q.text("cli_id"), QString("1")); // 12.345... first, the NULL CNPJ last
        q.last();
        QCOMPARE(q.text("cli_id"), QString("123"));
        QCOMPARE(ids(q), (QList<int>{1, 2, 3, 5, 123}));
    }

    // Closed with Esc and opened again, the window shows the last result, and a title
    // repeats the last search; Enter in the grid leaves the chosen row current.
    void reopenAndPick()
    {
        {
            // The inner block destroys the first window, so only the shared query and the globals
            // can carry its result to the next one.
            TfrmClientesPesq pesq;
            pesq.show();
            QVERIFY(QTest::qWaitForWindowActive(&pesq));
            QTest::keyClicks(pesq.pesqEdit, "=T");
            search(pesq);
            QTest::keyClick(pesq.pesqEdit, Qt::Key_Escape);
            QVERIFY(!pesq.isVisible());
            QCOMPARE(pesq.result(), int(QDialog::Rejected));
        }
        TfrmClientesPesq pesq;
        // Watches the model while the window is used and reports a breach of Qt's model rules as a
        // failure of this test.
        QAbstractItemModelTester tester(pesq.Grid->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(pesq.Grid->model()->rowCount(), 2);
        QVERIFY(!pesq.DrawHelp->isVisible());
        pesq.show();
        QVERIFY(QTest::qWaitForWindowActive(&pesq));
        // By number client 3 comes first and 123 second; by trade name it was the reverse, CENTO
        // before CONTÁBIL. The grid keys below depend on the new order.
        pesq.Grid->horizontalHeader()->sectionClicked(0);
        QTRY_VERIFY(!pesq.searching());
        QCOMPARE(ids(MDServidor->QryClientes), (QList<int>{3, 123}));
        pesq.Grid->setFocus();
        QCOMPARE(pesq.pesqEdit->text(), QString("CONTÁBIL EXATA")); // entering the grid
        QTest::keyClick(pesq.Grid, Qt::Key_Up); // from the first row back to the search
        QCOMPARE(QApplication::focusWidget(), pesq.pesqEdit);
        pesq.Grid->setFocus();
        QTest::keyClick(pesq.Grid, Qt::Key_Down);
        QCOMPARE(pesq.pesqEdit->text(), QString("CENTO E VINTE E TRES"));
        // The choice is handed on as the current row of the shared query; result() only says that
        // one was made.
        QTest::keyClick(pesq.Grid, Qt::Key_Return);
        QCOMPARE(pesq.result(), int(QDialog::Accepted));
        QCOMPARE(MDServidor->QryClientes.text("cli_id"), QString("123"));
    }

    // A long result shows its first page at once and is counted apart from the window;
    // then the grid has every row, held a page at a time, Ctrl+End reaches the last, and
    // the rows are the ones a single statement gives, in order, whichever end they are
    // read from and in either order of the titles.
    void longResultPages()
    {
        // The ids are 1001 to 1450. Padding to four digits makes name order and number order the
        // same, so the same expectations serve both.
        TestDatabase::query(raw.get(),
                            "INSERT INTO clientes (cli_id, cli_fantasia, cli_tipo) "
                            "SELECT 1000 + g, 'LONGA ' || lpad(g::text, 4, '0'), 'C----' "
                            "FROM generate_series(1, 450) g");
        TfrmClientesPesq pesq;
        QAbstractItemModelTester tester(pesq.Grid->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        pesq.show();
        QVERIFY(QTest::qWaitForWindowActive(&pesq));
        QTest::keyClicks(pesq.pesqEdit, "LONGA");
        QAbstractItemModel *m = pesq.Grid->model();
        QList<int> shown; // the rows the grid had each time it was filled anew
        // The connection ends with this object. Declared after shown, it is destroyed first, so no
        // reset can reach a list that is already gone.
        QObject watching;
        connect(m, &QAbstractItemModel::modelReset, &watching,
                [m, &shown] { shown << m->rowCount(); });
        search(pesq);
        // The first fill has one page of 200 rows; the grid grows to 450 when the count is back,
        // which is why the next check waits.
        QCOMPARE(shown.value(0), 200);
        QTRY_COMPARE(m->rowCount(), 450);
        QVERIFY(!pesq.counting());
        QVERIFY(!m->canFetchMore({}));
        QCOMPARE(QApplication::focusWidget(), pesq.Grid);
        QTest::keyClick(pesq.Grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(pesq.Grid->currentIndex().row(), 449);
        // Ctrl+End in a table view would normally go to the last column as well.
        QCOMPARE(pesq.Grid->currentIndex().column(), 0); // the names stay in sight
        QCOMPARE(pesq.Grid->horizontalScrollBar()->value(), 0);
        QCOMPARE(MDServidor->QryClientes.text("cli_fantasia"), QString("LONGA 0450"));
        SharedQuery &q = MDServidor->QryClientes;
        // Only part of a long result is held at a time, so the row is loaded before its value is
        // read.
        const auto name = [&q](int r) {
            q.loadRow(r);
            return q.valueAt(r, q.fieldIndex("cli_fantasia")).value_or(QString());
        };
        // Reads backwards in steps of 7: 449, 442 and so on down to 1. Row r holds the name
        // numbered r + 1, so 449 must give LONGA 0450.
        for (int r = 449; r >= 0; r -= 7)
            QCOMPARE(name(r), QString("LONGA %1").arg(r + 1, 4, 10, QChar('0')));
        // Ordered by number instead: the same from either end.
        pesq.Grid->horizontalHeader()->sectionClicked(0); // by number, then by name
        QTRY_VERIFY(!pesq.searching() && !pesq.counting());
        QCOMPARE(name(0), QString("LONGA 0001"));
        QCOMPARE(name(449), QString("LONGA 0450"));
        // The fixture ids stop at 123, so this takes out just the rows added above.
        TestDatabase::query(raw.get(), "DELETE FROM clientes WHERE cli_id > 1000");
    }

    // The search runs off the window: held up on the server (a lock here), the window
    // paints and takes keys. Keys typed meanwhile act on the result as typed; Esc leaves
    // as ever; a window closed meanwhile leaves nothing behind.
    void searchHeldUpOnTheServer()
    {
        // A connection of its own, because the lock lasts as long as its transaction: BEGIN opens
        // it and COMMIT lets the lock go. ACCESS EXCLUSIVE holds up even a plain SELECT.
        std::unique_ptr<PGconn, PgConnCloser> locker(data->db.connect());
        const auto lock = [&locker] {
            TestDatabase::query(locker.get(), "BEGIN");
            TestDatabase::query(locker.get(), "LOCK TABLE clientes IN ACCESS EXCLUSIVE MODE");
        };
        const auto unlock = [&locker] { TestDatabase::query(locker.get(), "COMMIT"); };

        // Typed ahead: the name, Enter, and Enter again to pick the first row.
        {
            TfrmClientesPesq pesq;
            pesq.show();
            QVERIFY(QTest::qWaitForWindowActive(&pesq));
            lock();
            QTest::keyClicks(pesq.pesqEdit, "MARIA");
            QTest::keyClick(pesq.pesqEdit, Qt::Key_Return);
            QVERIFY(pesq.searching());
            QVERIFY(pesq.Info_Pesquisa->text().contains("Pesquisando"));
            QTest::qWait(100);
            QVERIFY(pesq.searching()); // still held up, and the window goes on
            // This second Enter comes before there is a row to pick. It is remembered and acts
            // once unlock() lets the answer in, which picks client 5.
            QTest::keyClick(pesq.pesqEdit, Qt::Key_Return);
            QVERIFY(pesq.isVisible());
            unlock();
            QTRY_VERIFY(!pesq.isVisible());
            QCOMPARE(pesq.result(), int(QDialog::Accepted));
            QCOMPARE(MDServidor->QryClientes.text("cli_id"), QString("5"));
        }
        // Esc leaves at once; the search's result never lands in the shared query.
        {
            TfrmClientesPesq pesq;
            pesq.show();
            QVERIFY(QTest::qWaitForWindowActive(&pesq));
            lock();
            pesq.pesqEdit->setText("ZZZ");
            QTest::keyClick(pesq.pesqEdit, Qt::Key_Return);
            QVERIFY(pesq.searching());
            QTest::keyClick(pesq.pesqEdit, Qt::Key_Escape);
            QVERIFY(!pesq.isVisible());
            QCOMPARE(pesq.result(), int(QDialog::Rejected));
            QVERIFY(!pesq.searching());
            unlock();
            // Time for a late answer to turn up, if one were coming. The 5 is the pick of the
            // block above, so the two blocks have to stay in this order.
            QTest::qWait(200);
            QCOMPARE(ids(MDServidor->QryClientes), QList<int>{5}); // the last result stands
        }
        // Closed while the server is held up: the next window's search is answered.
        {
            // This window is destroyed at the end of its block with the lock still held and its
            // search unanswered; unlock() comes only afterwards.
            TfrmClientesPesq pesq;
            pesq.show();
            QVERIFY(QTest::qWaitForWindowActive(&pesq));
            lock();
            pesq.pesqEdit->setText("OFICINA");
            QTest::keyClick(pesq.pesqEdit, Qt::Key_Return);
            QVERIFY(pesq.searching());
        }
        unlock();
        TfrmClientesPesq pesq;
        pesq.show();
        QVERIFY(QTest::qWaitForWindowActive(&pesq));
        pesq.pesqEdit->setText("100%");
        search(pesq);
        QCOMPARE(ids(MDServidor->QryClientes), QList<int>{2});
    }

    void lookupText()
    {
        int misses = 0;
        const auto miss = [&misses] { ++misses; };
        // A leading number decides, blanks and zeros aside. A name typed after it is ignored and
        // replaced by the one on record, as with client 3 below.
        QCOMPARE(LookupClientText(nullptr, " 0123 ", miss), QString("123 - CENTO E VINTE E TRES"));
        QCOMPARE(LookupClientText(nullptr, "3 - OUTRO NOME QUALQUER", miss),
                 QString("3 - CONTÁBIL EXATA"));
        QCOMPARE(LookupClientText(nullptr, "999", miss), QString());
        QCOMPARE(misses, 1);
        QCOMPARE(LookupClientText(nullptr, "  ", miss), QString());
        // Text opens the search on the trade names that hold it; Enter picks.
        ModalDriver d{{Qt::Key_Down, Qt::Key_Return}};
        d.inspect = [](QWidget *dialog) {
            auto *pesq = static_cast<TfrmClientesPesq *>(dialog);
            // The search starts by itself on the text handed over, so its one row is waited for
            // before the driver sends its keys.
            QTRY_COMPARE(pesq->Grid->model()->rowCount(), 1);
        };
        d.start();
        QCOMPARE(LookupClientText(nullptr, "OFICINA", miss), QString("5 - OFICINA MARIA"));
        QVERIFY(d.seen);
        ModalDriver esc{{Qt::Key_Escape}};
        esc.start();
        QCOMPARE(LookupClientText(nullptr, "OFICINA", miss), QString());
        QVERIFY(esc.seen);
        // The second argument asks for a kind: 3 is an accountant and 1 is not, and without it
        // client 1 loads.
        QVERIFY(LoadClient(3, "T"));
        QVERIFY(!LoadClient(1, "T"));
        QVERIFY(LoadClient(1));
    }

    // A server error is shown once and leaves the window open and usable.
    void serverErrorKeepsTheWindow()
    {
        // With the column renamed the server refuses the e-mail search, and its message names
        // cli_email.
        TestDatabase::query(raw.get(), "ALTER TABLE clientes RENAME COLUMN cli_email TO cli_mail");
        TfrmClientesPesq pesq;
        pesq.show();
        QVERIFY(QTest::qWaitForWindowActive(&pesq));
        QTest::keyClicks(pesq.pesqEdit, "@ZZZ");
        {
            MessageBoxAnswer box(QMessageBox::Ok);
            QTest::keyClick(pesq.pesqEdit, Qt::Key_Return);
            QTRY_VERIFY(box.seen());
            QVERIFY(box.text().contains("cli_email"));
        }
        // Put back before the rest of the test, which repeats the same @ZZZ search and now gets an
        // answer with no rows.
        TestDatabase::query(raw.get(), "ALTER TABLE clientes RENAME COLUMN cli_mail TO cli_email");
        QVERIFY(pesq.isVisible());
        pesq.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pesq));
        pesq.pesqEdit->setFocus();
        search(pesq);
        QCOMPARE(ids(MDServidor->QryClientes), QList<int>{});
    }

private:
    std::unique_ptr<DataModuleDatabase> data;
    // A connection apart from the window's, for the fixture rows and for changes made behind its
    // back.
    std::unique_ptr<PGconn, PgConnCloser> raw;
};

QTEST_MAIN(TestClientesPesq)
#include "tst_clientespesq.moc"
