/*
 * Drives the three period dialogs with simulated keys and clicks and checks what they show, what
 * they leave in the global vgFiltro and what reaches Config.ini. Tests of the dialog alone build
 * it with make() and show it; tests of the modal entry point call routine(), which blocks, so a
 * ModalDriver has to be started beforehand to act inside it. The filter, the logged-in user and
 * the timings are globals shared by the tests, and init() sets the login, the timings and a new
 * settings file before each data row. Keys go through key(), which first makes the top window
 * active.
 */
#include "data/uMDServidor.h"
#include "foundation/Timing.h"
#include "foundation/uConfigIni.h"
#include "foundation/uDateUtils.h"
#include "foundation/uGlobalVars.h"
#include "registers/DataSetModel.h"
#include "registers/ufrmClientesPesq.h"
#include "registers/ufrmDiag_Data.h"
#include "registers/ufrmHabilidadesPesq.h"
#include "reports/ufrmDiag_ClientePeriodo.h"
#include "reports/ufrmDiag_HabilidadePeriodo.h"
#include "reports/ufrmDiag_SituacaoClientePeriodo.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TestEnvironment.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QTest>

namespace {

// The data tables carry these values as int, and confirmStoresAndReopens() uses them as an index
// into its expected array, so the order here and there must agree.
enum Kind { Client, Representative, Situation };

// Takes an int because that is what QFETCH delivers. A value other than Client and Representative
// gives the situation dialog, as it does in routine().
std::unique_ptr<PeriodDialog> make(int kind)
{
    switch (kind) {
    case Client:
        return std::make_unique<TfrmDiag_ClientePeriodo>();
    case Representative:
        return std::make_unique<TfrmDiag_HabilidadePeriodo>();
    default:
        return std::make_unique<TfrmDiag_SituacaoClientePeriodo>();
    }
}

// The looked-up field of the client and representative dialogs.
QLineEdit *entry(QWidget *dialog)
{
    // The situation dialog has no such field and ends at the nullptr below; a caller that may hold
    // one has to test the result, as the reopening check does.
    if (auto *c = qobject_cast<TfrmDiag_ClientePeriodo *>(dialog))
        return c->edCliente;
    if (auto *r = qobject_cast<TfrmDiag_HabilidadePeriodo *>(dialog))
        return r->edRep;
    return nullptr;
}

// Runs the whole modal dialog and returns true when it was confirmed, false when it was left. It
// does not return while the dialog is open, so the driver that presses its keys must already be
// started.
bool routine(int kind)
{
    switch (kind) {
    case Client:
        return Escolhe_Cliente_Periodo();
    case Representative:
        return Escolhe_Habilidade_Periodo();
    default:
        return Escolhe_SituacaoCliente_Periodo();
    }
}

// The focused control of the dialog on top. The offscreen platform gives the dialog no
// activation back when a window it opened closes, as a desktop would: done here.
QWidget *focused()
{
    // Null when no modal window is up; the application's focus widget is then used as it is.
    QWidget *top = QApplication::activeModalWidget();
    if (top && !top->isActiveWindow()) {
        top->activateWindow();
        // A null result makes key() fail, instead of letting the key go to a window that is not
        // active.
        if (!QTest::qWaitForWindowActive(top))
            return nullptr;
    }
    return QApplication::focusWidget();
}

void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    // Looked up again for each key, since the previous one may have moved the focus or opened a
    // window. A failed QVERIFY leaves only this helper, not the test that called it, though the
    // test is still marked as failed.
    QWidget *target = focused();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key(k), m);
}

// A click on a preset's button, where its caption is.
void choose(QWidget *dialog, int item)
{
    // For the situation dialog only: the cast is unchecked. A radio button reacts just over its
    // indicator and caption, so a click in the middle of a button wider than its text could miss;
    // 8 pixels from the left edge does not.
    QAbstractButton *b =
        static_cast<TfrmDiag_SituacaoClientePeriodo *>(dialog)->RG_Periodo->button(item);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
}

// Gives 0, the zero date, both for an empty text and for one that is no date, such as 31/02/2026.
// The tables can therefore write "no date stored" as an empty string.
TDateTime day(const QString &text)
{
    return text.isEmpty() ? 0 : StrToDateDef(text, 0);
}

// Like choose(), valid only for the situation dialog, because of the unchecked cast.
QList<QCheckBox *> boxes(QWidget *dialog)
{
    auto *s = static_cast<TfrmDiag_SituacaoClientePeriodo *>(dialog);
    return {s->chkOutros,          s->chkVisitaAgendada,  s->chkAguardandoPosicao,
            s->chkIntressado,      s->chkIndeciso,        s->chkPropostaEnviada,
            s->chkDesistiu,        s->chkContratoFechado, s->chkSatisfeitoSoftAtual,
            s->chkCancelouContrato};
}

// An accelerator clicks its box a moment later, showing it pressed meanwhile.
void settle(QWidget *dialog)
{
    // Waits, with events running, until no box is held down. Without it the next key or the check
    // of a box could come before the delayed click; Ctrl+3 pressed twice, for instance, has to be
    // two complete clicks to end up clear.
    for (QCheckBox *b : boxes(dialog))
        QTRY_VERIFY(!b->isDown());
}

// The focused control's name; a period preset is named after its item.
QString focusName(QWidget *dialog)
{
    // The presets are found by their id in the button group, which is -1 for a button outside it.
    // A check box is also a QAbstractButton, so it passes the cast, fails the id test and falls
    // through to its object name.
    QWidget *f = focused();
    if (auto *s = qobject_cast<TfrmDiag_SituacaoClientePeriodo *>(dialog))
        if (auto *r = qobject_cast<QAbstractButton *>(f); r && s->RG_Periodo->id(r) >= 0)
            return "RG_Periodo" + QString::number(s->RG_Periodo->id(r));
    return f ? f->objectName() : QString();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // The marker keeps a file that is missing or cannot be opened apart from one that is empty,
    // which would otherwise compare equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

// Every field of the filter, to compare records.
QStringList fieldsOf(const TDadosFiltro &f)
{
    // A field added to TDadosFiltro must be added here too, or the tests that compare a record
    // before and after will not notice a change in it.
    return {QString::number(f.CodFiltro),
            f.DescFiltro,
            f.ID,
            QString::number(f.dtInicial),
            QString::number(f.dtFinal),
            f.Inicio,
            f.Fim,
            f.IDCliente,
            f.DescCliente,
            f.IDHabilidade,
            f.DescHabilidade,
            f.Descricao,
            f.Tipo,
            f.ST};
}

} // namespace

// Data functions supply the rows and the function of the same name runs once for each; init() and
// cleanup() surround every such run, not just every function.
class TestPeriodDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        data = std::make_unique<DataModuleDatabase>();
        // setUp() reports failure as a text, and an empty one means success. A failure here stops
        // the whole class, as all the dialogs' lookups need this database.
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        raw.reset(data->db.connect());
        // The kinds differ on purpose: only client 13 has a T in cli_tipo, so a search still
        // narrowed to T would list one row instead of three.
        TestDatabase::query(raw.get(),
                            "INSERT INTO clientes (cli_id, cli_fantasia, cli_tipo) VALUES "
                            "(12, 'ACME PECAS', 'C----'), (13, 'CONTABIL', '-T---'), "
                            "(7, 'PADARIA', 'C----')");
        // Name and login differ for user 2, which shows which of them a lookup puts in the field:
        // "2 - ANA" is the login, not ANA PAULA.
        TestDatabase::query(raw.get(), "INSERT INTO habilidades (hab_id, hab_nome, hab_login) "
                                       "VALUES (2, 'ANA PAULA', 'ANA'), (3, 'BRUNO', 'BRUNO')");
    }
    void cleanupTestCase() { data.reset(); }

    void init()
    {
        // A settings file of the test's own. periodRefused() counts on it not existing until
        // something is stored.
        config = std::make_unique<ScopedConfigFile>();
        data->freshFixture();
        // Set again for each row because confirmStoresAndReopens() changes the login, and the
        // settings are kept under it.
        vgUserLogado.UserLogin = "ADMIN";
        vgUserLogado.Setor = "1 - Diretoria";
        // Delays shrink to a twentieth to keep the run short. The two flash times are then raised
        // again, so that a message stays up long enough for the repeated looks of QTRY_COMPARE to
        // find it.
        timing() = Timing().scaled(0.05);
        timing().flashRedMs = 400;
        timing().flashPlainMs = 400;
    }
    void cleanup()
    {
        config.reset();
        // timing() returns a reference to a shared object, so a value set by one test, such as
        // notSelectedPauseMs, would otherwise last into later code.
        timing() = Timing();
    }

    // Each dialog shows the last choice; after the appointment panel has cleared the
    // filter, an empty field and the zero date.
    void opening_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("desc");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("client, cleared filter") << int(Client) << ""
                                                << ""
                                                << "";
        QTest::newRow("client, last choice") << int(Client) << "12 - ACME PECAS"
                                             << "05/03/2020"
                                             << "07/04/2020";
        QTest::newRow("representative, last choice") << int(Representative) << "3 - BRUNO"
                                                     << "05/03/2020"
                                                     << "07/04/2020";
        QTest::newRow("situation, cleared filter") << int(Situation) << ""
                                                   << ""
                                                   << "";
        QTest::newRow("situation, last choice") << int(Situation) << ""
                                                << "05/03/2020"
                                                << "07/04/2020";
    }
    void opening()
    {
        QFETCH(int, kind);
        QFETCH(QString, desc);
        QFETCH(QString, from);
        QFETCH(QString, to);
        // Both descriptions get the same text, as each dialog shows only its own and the table
        // then needs a single column.
        vgFiltro.DescCliente = vgFiltro.DescHabilidade = desc;
        vgFiltro.dtInicial = day(from);
        vgFiltro.dtFinal = day(to);
        vgFiltro.ST = "('1','4')"; // the boxes always open clear
        const auto dialog = make(kind);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        // An empty column stands for the stored date 0, which the dialog does not hide: day zero
        // of TDateTime is 30/12/1899, and that is what it displays.
        QCOMPARE(dialog->edDtINI->text(), from.isEmpty() ? QString("30/12/1899") : from);
        QCOMPARE(dialog->edDtFIM->text(), to.isEmpty() ? QString("30/12/1899") : to);
        if (kind == Situation) {
            auto *s = static_cast<TfrmDiag_SituacaoClientePeriodo *>(dialog.get());
            QCOMPARE(focused(), s->chkOutros);
            for (QCheckBox *b : boxes(s))
                QVERIFY(!b->isChecked());
            QCOMPARE(s->RG_Periodo->checkedId(), 2); // shown, the dates left alone
        } else {
            QCOMPARE(entry(dialog.get())->text(), desc);
            QCOMPARE(focused(), entry(dialog.get()));
        }
        const QRect screen = dialog->screen()->availableGeometry();
        // Four pixels, horizontal and vertical added together, allow for halves lost when odd
        // sizes are divided.
        QVERIFY((dialog->frameGeometry().center() - screen.center()).manhattanLength() <= 4);
    }

    // Enter in the field: a number, alone or in front of a text, becomes "number - name";
    // an unknown number or a name empties the field. The focus moves on only with an entry.
    void lookup_data()
    {
        // An empty result means that the field was emptied and kept the focus. An empty message
        // means that none is checked, not that none may appear.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        const QString clientGone = "Cliente não encontrado...";
        const QString userGone = "Registro não encontrado...";
        QTest::newRow("client number") << int(Client) << "12"
                                       << "12 - ACME PECAS"
                                       << "";
        QTest::newRow("client number, leading zeros") << int(Client) << "0013"
                                                      << "13 - CONTABIL"
                                                      << "";
        // Leading blanks and zeros do not count: " 007 - qualquer coisa" is looked up as 7, and
        // the text after the number is replaced by the name from the database.
        QTest::newRow("client number and text") << int(Client) << " 007 - qualquer coisa"
                                                << "7 - PADARIA"
                                                << "";
        QTest::newRow("client number unknown") << int(Client) << "99"
                                               << "" << clientGone;
        QTest::newRow("client number unknown, with text") << int(Client) << "099 - acme"
                                                          << "" << clientGone;
        // The name exists in the table, as ACME PECAS, yet Enter does not search by it: only a
        // number at the start of the text is looked up.
        QTest::newRow("client name") << int(Client) << "acme"
                                     << ""
                                     << "";
        QTest::newRow("representative number") << int(Representative) << "3"
                                               << "3 - BRUNO"
                                               << "";
        QTest::newRow("representative number and text") << int(Representative) << "02 - x"
                                                        << "2 - ANA"
                                                        << "";
        QTest::newRow("representative number unknown") << int(Representative) << "77"
                                                       << "" << userGone;
        QTest::newRow("representative name") << int(Representative) << "bruno"
                                             << ""
                                             << "";
    }
    void lookup()
    {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QFETCH(QString, message);
        const auto dialog = make(kind);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        QLineEdit *field = entry(dialog.get());
        typeText(field, typed);
        // The field turns letters into capitals while they are typed, before Enter has done
        // anything.
        QCOMPARE(field->text(), typed.toUpper());
        key(Qt::Key_Return);
        QCOMPARE(field->text(), result);
        // A failed lookup must keep the user in the field; a successful one goes on to the initial
        // date.
        QCOMPARE(focused(), result.isEmpty() ? field : dialog->edDtINI);
        if (!message.isEmpty())
            QTRY_COMPARE(dialog->Info_Pesquisa->text(), message);
        // Enter in the field belongs to the lookup and must not confirm or close the dialog.
        QVERIFY(dialog->isVisible());
    }

    // Enter in an empty field opens the search: for a client over every client, centred
    // on the screen; for a representative just below the dialog's top-left corner. Left,
    // it leaves the field empty; a pick fills it.
    void emptyFieldSearches_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("result");
        QTest::newRow("client, left") << int(Client) << QList<int>{Qt::Key_Escape} << "";
        // The search opens with a client already current, so a single Enter picks it.
        QTest::newRow("client, picked")
            << int(Client) << QList<int>{Qt::Key_Return} << "12 - ACME PECAS";
        QTest::newRow("representative, left")
            << int(Representative) << QList<int>{Qt::Key_Escape} << "";
        // The user search starts without a list: the letters BR and the first Enter list the
        // matches, the second Enter picks one.
        QTest::newRow("representative, picked")
            << int(Representative)
            << QList<int>{Qt::Key_B, Qt::Key_R, Qt::Key_Return, Qt::Key_Return} << "3 - BRUNO";
    }
    void emptyFieldSearches()
    {
        QFETCH(int, kind);
        QFETCH(QList<int>, keys);
        QFETCH(QString, result);
        // The client search must neither obey this value nor lose it: three rows have to be
        // listed, although one client has a T, and the filter must still hold T afterwards.
        vgFiltro.Tipo = "T"; // a kind left by another window
        const auto dialog = make(kind);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        QLineEdit *field = entry(dialog.get());
        // Blanks alone count as an empty field and open the search, too.
        field->setText("   ");
        ModalDriver search{keys};
        QString seenClass;
        // Stays -1 when the client window was not seen or its list did not finish loading, and the
        // comparison with 3 then fails.
        int rows = -1;
        QPoint at, centre;
        // Runs while the search is open and before the driver presses its keys. Class, position
        // and row count are copied out because the window is closed by the time the test compares
        // them.
        search.inspect = [&](QWidget *w) {
            seenClass = w->metaObject()->className();
            at = w->pos();
            centre = w->frameGeometry().center();
            if (auto *c = qobject_cast<TfrmClientesPesq *>(w)) {
                QTRY_VERIFY(!c->searching()); // the list comes off the window
                rows = c->Grid->model()->rowCount();
            }
        };
        // Must come before the key: Enter opens the search modally, and key() returns only once
        // that window has closed.
        search.start();
        key(Qt::Key_Return);
        QVERIFY(search.seen);
        QCOMPARE(field->text(), result);
        QCOMPARE(focused(), result.isEmpty() ? field : dialog->edDtINI);
        QCOMPARE(vgFiltro.Tipo, QString("T"));
        if (kind == Client) {
            QCOMPARE(seenClass, QString("TfrmClientesPesq"));
            QCOMPARE(rows, 3);
            const QRect screen = dialog->screen()->availableGeometry();
            QVERIFY((centre - screen.center()).manhattanLength() <= 4); // frames aside
        } else {
            QCOMPARE(seenClass, QString("TfrmHabilidadesPesq"));
            // The offset is measured from the dialog's own position, so moving the dialog moves
            // the search with it.
            QCOMPARE(at, dialog->pos() + QPoint(5, 88));
        }
    }

    // Enter in a date field that holds no date opens the date picker and takes its
    // answer (nothing when it is left); a date moves on at once.
    void enterInDateField_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("pickerKeys"); // empty: no picker expected
        QTest::addColumn<QString>("result");
        // Enter in the picker accepts the day it opens on. The test's clock stands at 14/12/2026,
        // hence that result.
        const QList<int> pick{Qt::Key_Return};
        QTest::newRow("client, no such day") << int(Client) << "31/02/2026" << pick << "14/12/2026";
        QTest::newRow("client, picker left")
            << int(Client) << "abc" << QList<int>{Qt::Key_Escape} << "";
        // A valid date is left as typed: "5/3/20" is not rewritten as 05/03/2020 when the focus
        // moves on.
        QTest::newRow("client, a date") << int(Client) << "5/3/20" << QList<int>{} << "5/3/20";
        QTest::newRow("representative, empty") << int(Representative) << "" << pick << "14/12/2026";
    }
    void enterInDateField()
    {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QList<int>, pickerKeys);
        QFETCH(QString, result);
        // Stops the program's idea of today, which the picker proposes, for as long as this object
        // lives.
        ScopedClock clock(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
        const auto dialog = make(kind);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        dialog->edDtINI->setFocus();
        dialog->edDtINI->clear();
        // Typing nothing, as in the representative's row, leaves the field empty, which counts as
        // holding no date.
        typeText(dialog->edDtINI, typed);
        ModalDriver picker{pickerKeys};
        bool pickerSeen = false;
        picker.inspect = [&](QWidget *w) { pickerSeen = qobject_cast<TfrmDiag_Data *>(w); };
        // Without a picker to expect, one that opened all the same is closed here.
        QObject guard;
        bool unexpected = false;
        // An unexpected picker would hold key() in its modal loop, so a timer has to close it from
        // inside. The guard is the timer's context: if the test ends within the second, the timer
        // goes with it and the lambda cannot touch local variables that no longer exist.
        if (pickerKeys.isEmpty())
            QTimer::singleShot(1000, &guard, [&] {
                if (auto *d = qobject_cast<TfrmDiag_Data *>(QApplication::activeModalWidget())) {
                    unexpected = true;
                    d->reject();
                }
            });
        else
            picker.start();
        key(Qt::Key_Return);
        QCOMPARE(pickerSeen, !pickerKeys.isEmpty());
        QVERIFY(!unexpected);
        QCOMPARE(dialog->edDtINI->text(), result);
        // The focus goes to the final date in all cases, even when the picker was left and the
        // initial date is empty.
        QCOMPARE(focused(), dialog->edDtFIM);
    }

    // The keys that move the focus, in the dialog's order; Enter on "Ir F10" moves too.
    void navigation_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QStringList>("focus"); // after each key
        // From edCliente the order is edDtINI, edDtFIM, btnIr and round again. The fourth key is
        // Enter on btnIr, which goes to edCliente instead of confirming; Page Up from there steps
        // back across the same join.
        QTest::newRow("client") << int(Client)
                                << QList<int>{Qt::Key_PageDown, Qt::Key_Down,   Qt::Key_Return,
                                              Qt::Key_Return,   Qt::Key_PageUp, Qt::Key_Up}
                                << QStringList{"edDtINI",   "edDtFIM", "btnIr",
                                               "edCliente", "btnIr",   "edDtFIM"};
        QTest::newRow("situation")
            << int(Situation)
            << QList<int>{Qt::Key_Down, Qt::Key_Return, Qt::Key_PageDown, Qt::Key_Up,
                          Qt::Key_PageUp}
            << QStringList{"chkVisitaAgendada", "chkAguardandoPosicao", "chkIntressado",
                           "chkAguardandoPosicao", "chkVisitaAgendada"};
        // Going up from the first box wraps to btnIr. The presets are a single stop, entered at
        // the chosen one, 2, and Down leaves them for edDtINI without visiting the others.
        QTest::newRow("situation, across the presets")
            << int(Situation) << QList<int>{Qt::Key_Up, Qt::Key_Up,   Qt::Key_Up,
                                            Qt::Key_Up, Qt::Key_Down, Qt::Key_Down}
            << QStringList{"btnIr", "edDtFIM", "edDtINI", "RG_Periodo2", "edDtINI", "edDtFIM"};
    }
    void navigation()
    {
        QFETCH(int, kind);
        QFETCH(QList<int>, keys);
        QFETCH(QStringList, focus);
        // Both dates must be valid, as Enter in a date field without one would open the picker
        // instead of moving the focus.
        vgFiltro.dtInicial = day("01/12/2026");
        vgFiltro.dtFinal = day("31/12/2026");
        const auto dialog = make(kind);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        for (qsizetype i = 0; i < keys.size(); ++i) {
            key(keys[i]);
            QCOMPARE(focusName(dialog.get()), focus[i]);
        }
        QVERIFY(dialog->isVisible());
        // No key in the list may have confirmed or dismissed the dialog, Enter on the button
        // included.
        QCOMPARE(dialog->result(), 0);
    }

    // Confirmed without a chosen entry: the message, half a second for it, and the
    // report then covers every client (representative).
    void confirmWithoutEntry_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("descFiltro");
        QTest::newRow("client, empty") << int(Client) << ""
                                       << "Cliente não selecionado!"
                                       << "Cliente/Período";
        // A name alone is no choice: the number is what counts. The text is nevertheless kept as
        // the description, in capitals.
        QTest::newRow("client, a name") << int(Client) << "acme"
                                        << "Cliente não selecionado!"
                                        << "Cliente/Período";
        QTest::newRow("representative, empty")
            << int(Representative) << ""
            << "Por favor selecione o representante corretamente!"
            << "Habilidade/Período";
    }
    void confirmWithoutEntry()
    {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, descFiltro);
        // Set after init() has scaled the timings, so the pause is long enough to be measured and
        // still short for a test.
        timing().notSelectedPauseMs = 300;
        // An old number left in the filter would limit the report to that client or
        // representative, so confirming has to empty it.
        vgFiltro.IDCliente = vgFiltro.IDHabilidade = "9"; // from an earlier choice
        const auto dialog = make(kind);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        typeText(entry(dialog.get()), typed);
        dialog->edDtINI->setText("01/12/2026");
        dialog->edDtFIM->setText("31/12/2026");
        QElapsedTimer clock;
        clock.start();
        key(Qt::Key_F10);
        // The pause happens while F10 is being handled, before key() returns, so the time around
        // the call must include it.
        QVERIFY(clock.elapsed() >= 300);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // The message is still to be found after the dialog has been accepted, since the object
        // lives on until the test ends.
        QTRY_COMPARE(dialog->Info_Pesquisa->text(), message);
        QCOMPARE(vgFiltro.DescFiltro, descFiltro);
        QCOMPARE(kind == Client ? vgFiltro.IDCliente : vgFiltro.IDHabilidade, QString());
        QCOMPARE(kind == Client ? vgFiltro.DescCliente : vgFiltro.DescHabilidade, typed.toUpper());
        QCOMPARE(vgFiltro.dtInicial, day("01/12/2026"));
        QCOMPARE(vgFiltro.dtFinal, day("31/12/2026"));
    }

    // A period that is not two dates is refused: the message, the dialog stays, nothing
    // is stored.
    void periodRefused_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("client, no such day") << int(Client) << "31/02/2026"
                                             << "31/12/2026";
        QTest::newRow("client, final empty") << int(Client) << "01/12/2026"
                                             << "";
        QTest::newRow("representative, not a date") << int(Representative) << "01/12/2026"
                                                    << "amanhã";
    }
    void periodRefused()
    {
        QFETCH(int, kind);
        QFETCH(QString, from);
        QFETCH(QString, to);
        const auto dialog = make(kind);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        // A valid entry, so that the period is the only reason left for a refusal and the other
        // message cannot get in the way.
        typeText(entry(dialog.get()), kind == Client ? "12 - ACME PECAS" : "3 - BRUNO");
        dialog->edDtINI->setText(from);
        dialog->edDtFIM->setText(to);
        // Taken after the dialog is open and filled in, so it would also show a change made by the
        // refused confirmation alone.
        const QStringList before = fieldsOf(vgFiltro);
        key(Qt::Key_F10);
        QTRY_COMPARE(dialog->Info_Pesquisa->text(),
                     QString("Por favor informe o período corretamente!"));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->result(), 0);
        QCOMPARE(fieldsOf(vgFiltro), before);
        // Nothing was written before, as init() only prepared the path; a file here would mean
        // that the refused choice had been saved.
        QVERIFY(!QFile::exists(config->path()));
    }

    // Confirmed: the routine says so, the choice is in the filter and in Config.ini under
    // the login, and the next dialog opens with it. No dialog is left behind.
    void confirmStoresAndReopens_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("client") << int(Client);
        QTest::newRow("representative") << int(Representative);
        QTest::newRow("situation") << int(Situation);
    }
    void confirmStoresAndReopens()
    {
        QFETCH(int, kind);
        ScopedClock clock(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
        // The driver presses F10 after inspect has filled in the dialog, which confirms it and
        // lets routine() return.
        ModalDriver first{{Qt::Key_F10}};
        first.inspect = [&](QWidget *w) {
            auto *d = static_cast<PeriodDialog *>(w);
            if (kind == Situation) {
                for (int k : {Qt::Key_1, Qt::Key_4}) {
                    // Ctrl+1 and Ctrl+4 tick two boxes, which become ('1','4') in the filter.
                    key(k, Qt::ControlModifier);
                    settle(d);
                }
                // Preset 1 is this week. From 14/12/2026, a Monday, it gives the 14th to the 20th,
                // the dates expected below.
                choose(d, 1);
                return;
            }
            typeText(entry(d), kind == Client ? "12" : "2");
            // Enter turns the number into an entry. Without the lookup, F10 would find no chosen
            // client or representative.
            key(Qt::Key_Return);
            // The old date is selected so that typing replaces it. The short form 1/11/26 must be
            // stored as 01/11/2026.
            d->edDtINI->selectAll();
            QTest::keyClicks(d->edDtINI, "1/11/26");
            d->edDtFIM->setFocus();
            d->edDtFIM->selectAll();
            QTest::keyClicks(d->edDtFIM, "30/11/2026");
        };
        first.start();
        QVERIFY(routine(kind));
        QVERIFY(first.seen);
        // routine() must destroy its dialog, not merely hide it, because hidden top-level widgets
        // are in this list as well.
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<PeriodDialog *>(w));

        struct Expected {
            QString descFiltro, id, desc, st, from, to;
        };
        // In the order of Kind. The situation dialog chooses no client, so its number and
        // description are empty, while ST is empty for the other two.
        const Expected expected[] = {
            {"Cliente/Período", "12", "12 - ACME PECAS", "", "01/11/2026", "30/11/2026"},
            {"Habilidade/Período", "2", "2 - ANA", "", "01/11/2026", "30/11/2026"},
            {"Situação do Cliente/Período", "", "", "('1','4')", "14/12/2026", "20/12/2026"}};
        const Expected &e = expected[kind];
        // A failed comparison leaves only the lambda, but still marks the test as failed.
        const auto check = [&] {
            QCOMPARE(vgFiltro.DescFiltro, e.descFiltro);
            QCOMPARE(kind == Representative ? vgFiltro.IDHabilidade : vgFiltro.IDCliente, e.id);
            QCOMPARE(kind == Representative ? vgFiltro.DescHabilidade : vgFiltro.DescCliente,
                     e.desc);
            QCOMPARE(vgFiltro.ST, e.st);
            QCOMPARE(vgFiltro.dtInicial, day(e.from));
            QCOMPARE(vgFiltro.dtFinal, day(e.to));
        };
        check();
        // The record is emptied first, so the second check can pass only with values that
        // LerDadosINI() has read back from the file.
        vgFiltro = TDadosFiltro();
        LerDadosINI();
        check();

        ModalDriver again{{Qt::Key_Escape}};
        QStringList shown;
        again.inspect = [&](QWidget *w) {
            auto *d = static_cast<PeriodDialog *>(w);
            shown << (entry(d) ? entry(d)->text() : QString()) << d->edDtINI->text()
                  << d->edDtFIM->text();
        };
        again.start();
        // Esc makes the routine return false. The dialog is opened just to read what it shows at
        // the start.
        QVERIFY(!routine(kind));
        // Dates come back in the full form, 01/11/2026 for the 1/11/26 that was typed.
        QCOMPARE(shown, (QStringList{kind == Situation ? "" : e.desc, e.from, e.to}));

        vgUserLogado.UserLogin = "OUTRO"; // the choice is the login's own
        LerDadosINI();
        // Reading for a login without stored settings has to empty the description still in
        // memory, or one user would see another's choice.
        QCOMPARE(vgFiltro.DescFiltro, QString());
    }

    // Esc after changes of every kind, the date picker's included: the filter and the
    // settings file stay as they were.
    void escapeLeavesAll_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("client") << int(Client);
        QTest::newRow("representative") << int(Representative);
        QTest::newRow("situation") << int(Situation);
    }
    void escapeLeavesAll()
    {
        QFETCH(int, kind);
        // Each field gets a value other than the one the dialog will be given, so that a change
        // made too early would show.
        vgFiltro.DescFiltro = "Cliente/Período";
        vgFiltro.IDCliente = "13";
        vgFiltro.DescCliente = "13 - CONTABIL";
        vgFiltro.IDHabilidade = "3";
        vgFiltro.DescHabilidade = "3 - BRUNO";
        vgFiltro.ST = "('2')";
        vgFiltro.Tipo = "C";
        vgFiltro.dtInicial = day("01/10/2026");
        vgFiltro.dtFinal = day("31/10/2026");
        // Writes the file first, so there is something to compare; a missing file would prove only
        // that none was created.
        GravDadosINI();
        const QByteArray file = fileBytes(config->path());
        const QStringList before = fieldsOf(vgFiltro);

        ModalDriver picker{{Qt::Key_Return}};
        // The client search opens on the grid; the user search lists on Enter first.
        ModalDriver search{kind == Client ? QList<int>{Qt::Key_Return}
                                          : QList<int>{Qt::Key_Return, Qt::Key_Return}};
        ModalDriver dialog{{Qt::Key_Escape}};
        // Further windows open inside this one. Each inner driver is started just before the Enter
        // that opens its window, since that call does not return until the window has closed.
        dialog.inspect = [&](QWidget *w) {
            auto *d = static_cast<PeriodDialog *>(w);
            if (kind == Situation) {
                // A ticked box and preset 9, which empties both dates, change everything this
                // dialog could store.
                key(Qt::Key_2, Qt::ControlModifier);
                settle(d);
                choose(d, 9);
                return;
            }
            entry(d)->clear();
            search.start();
            key(Qt::Key_Return); // the search, and a pick
            d->edDtINI->setFocus();
            d->edDtINI->clear();
            picker.start();
            key(Qt::Key_Return); // the date picker, and a date
            // Makes sure that the picker did supply a date, as otherwise Esc would have nothing to
            // discard.
            QVERIFY(!d->edDtINI->text().isEmpty());
        };
        dialog.start();
        QVERIFY(!routine(kind));
        QVERIFY(dialog.seen);
        QCOMPARE(fieldsOf(vgFiltro), before);
        // Compared byte for byte, so rewriting the file with the same settings in another order
        // would be caught too.
        QCOMPARE(fileBytes(config->path()), file);
    }

    // The boxes, by their keys, give the stored list of situations; box 6 has no key.
    void situations_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("st");
        QTest::newRow("0 and 3") << QList<int>{Qt::Key_0, Qt::Key_3} << "('0','3')";
        // The keys are pressed as 5, then 3, but the stored list follows the order of the
        // situations: ('3','5').
        QTest::newRow("3 and 5") << QList<int>{Qt::Key_5, Qt::Key_3} << "('3','5')";
        QTest::newRow("only 0") << QList<int>{Qt::Key_0} << "('0')";
        // No box ticked gives an empty text, not a pair of empty brackets.
        QTest::newRow("none") << QList<int>{} << "";
        QTest::newRow("on and off") << QList<int>{Qt::Key_3, Qt::Key_3} << "";
        // Ctrl+6 must do nothing at all; in the last row 6 is accordingly missing from the list.
        QTest::newRow("6 has no key") << QList<int>{Qt::Key_6} << "";
        QTest::newRow("all with a key")
            << QList<int>{Qt::Key_9, Qt::Key_8, Qt::Key_7, Qt::Key_5, Qt::Key_4,
                          Qt::Key_3, Qt::Key_2, Qt::Key_1, Qt::Key_0}
            << "('0','1','2','3','4','5','7','8','9')";
    }
    void situations()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, st);
        // Left over from an earlier choice and different from each expected list: even without a
        // tick the confirmation has to replace it.
        vgFiltro.ST = "('6')";
        TfrmDiag_SituacaoClientePeriodo dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        for (int k : keys) {
            key(k, Qt::ControlModifier);
            // Lets each click finish before the next key, which matters most when the same box is
            // pressed twice.
            settle(&dialog);
        }
        key(Qt::Key_F10);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(vgFiltro.ST, st);
        QCOMPARE(vgFiltro.DescFiltro, QString("Situação do Cliente/Período"));
    }

    // Alt and a digit choose that period preset, Ctrl and a digit tick that situation box;
    // neither touches the other group.
    void accelerators_data()
    {
        QTest::addColumn<int>("digit");
        QTest::addColumn<int>("modifier");
        QTest::addColumn<int>("preset"); // the item chosen afterwards
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("st");
        const int alt = int(Qt::AltModifier), ctrl = int(Qt::ControlModifier);
        QTest::newRow("Alt+0 today") << 0 << alt << 0 << "14/12/2026"
                                     << "14/12/2026"
                                     << "";
        QTest::newRow("Alt+1 this week") << 1 << alt << 1 << "14/12/2026"
                                         << "20/12/2026"
                                         << "";
        // From the first of the current month to the end of the same month a year later:
        // 01/12/2026 to 31/12/2027.
        QTest::newRow("Alt+8 next twelve months") << 8 << alt << 8 << "01/12/2026"
                                                  << "31/12/2027"
                                                  << "";
        QTest::newRow("Alt+9 whole history") << 9 << alt << 9 << ""
                                             << ""
                                             << "";
        // Preset 2 is the one shown at the start, and the dates from 2020 are those of the filter.
        // A box must leave all three as they are.
        QTest::newRow("Ctrl+3 a box") << 3 << ctrl << 2 << "01/06/2020"
                                      << "30/06/2020"
                                      << "('3')";
        QTest::newRow("Ctrl+0 a box") << 0 << ctrl << 2 << "01/06/2020"
                                      << "30/06/2020"
                                      << "('0')";
    }
    void accelerators()
    {
        QFETCH(int, digit);
        QFETCH(int, modifier);
        QFETCH(int, preset);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, st);
        ScopedClock clock(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
        // A month far from the test's clock, so dates filled in by a preset cannot be mistaken for
        // those already there.
        vgFiltro.dtInicial = day("01/06/2020");
        vgFiltro.dtFinal = day("30/06/2020");
        TfrmDiag_SituacaoClientePeriodo dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The digit key codes follow each other, so adding 3 to Key_0 gives Key_3.
        key(Qt::Key_0 + digit, Qt::KeyboardModifiers(modifier));
        // Covers the boxes only. A preset's delayed click is awaited by the repeated comparisons
        // that follow.
        settle(&dialog);
        // The button is clicked a moment after its key, as a mouse would.
        QTRY_COMPARE(dialog.RG_Periodo->checkedId(), preset);
        QTRY_COMPARE(dialog.edDtINI->text(), from);
        QCOMPARE(dialog.edDtFIM->text(), to);
        key(Qt::Key_F10);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Empty for the Alt rows: choosing a preset must not tick the box that has the same digit.
        QCOMPARE(vgFiltro.ST, st);
    }

    // A preset fills the dates from today; the whole history and dates that are not
    // dates leave the period open. The situation dialog never refuses.
    void situationPeriod_data()
    {
        // The displayed and the stored dates have columns of their own because they can differ: a
        // text that is no date stays in its field but is stored as 0.
        QTest::addColumn<int>("item"); // -1: none chosen
        QTest::addColumn<QString>("typedFrom");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<TDateTime>("storedFrom");
        QTest::addColumn<TDateTime>("storedTo");
        QTest::newRow("today") << 0 << ""
                               << "14/12/2026"
                               << "14/12/2026" << day("14/12/2026") << day("14/12/2026");
        // Ends on the same day of the next month, 14/01/2027, which here is 31 days later.
        QTest::newRow("next 30 days") << 3 << ""
                                      << "14/12/2026"
                                      << "14/01/2027" << day("14/12/2026") << day("14/01/2027");
        QTest::newRow("year") << 6 << ""
                              << "01/01/2026"
                              << "31/12/2026" << day("01/01/2026") << day("31/12/2026");
        // Both fields are emptied and both dates stored as 0, which replaces the 2020 dates set at
        // the start.
        QTest::newRow("whole history") << 9 << ""
                                       << ""
                                       << "" << TDateTime(0) << TDateTime(0);
        // One bad date does not spoil the other: the initial date is stored as 0, while 30/06/2020
        // stays as the final one.
        QTest::newRow("typed, not a date") << -1 << "31/02/2026"
                                           << "31/02/2026"
                                           << "30/06/2020" << TDateTime(0) << day("30/06/2020");
    }
    void situationPeriod()
    {
        QFETCH(int, item);
        QFETCH(QString, typedFrom);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(TDateTime, storedFrom);
        QFETCH(TDateTime, storedTo);
        ScopedClock clock(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
        vgFiltro.dtInicial = day("01/06/2020");
        vgFiltro.dtFinal = day("30/06/2020");
        TfrmDiag_SituacaoClientePeriodo dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Without a click the dates of the filter remain, although preset 2 is shown as chosen.
        if (item >= 0)
            choose(&dialog, item);
        if (!typedFrom.isEmpty()) {
            dialog.edDtINI->setFocus();
            dialog.edDtINI->clear();
            // The text is typed into the field, as a user would, so whatever reacts to typing
            // there takes part.
            QTest::keyClicks(dialog.edDtINI, typedFrom);
        }
        QCOMPARE(dialog.edDtINI->text(), from);
        QCOMPARE(dialog.edDtFIM->text(), to);
        key(Qt::Key_F10);
        // Accepted in all rows, the bad date included, where the other two dialogs would refuse
        // and stay open.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(vgFiltro.dtInicial, storedFrom);
        QCOMPARE(vgFiltro.dtFinal, storedTo);
    }

private:
    std::unique_ptr<DataModuleDatabase> data;
    std::unique_ptr<PGconn, PgConnCloser> raw;
    // Exists only from init() to cleanup(), so no settings file is shared between two rows.
    std::unique_ptr<ScopedConfigFile> config;
};

// Widgets, focus and modal windows need a full QApplication, which this macro creates.
QTEST_MAIN(TestPeriodDialogs)
#include "tst_perioddialogs.moc"
