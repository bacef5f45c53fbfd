/*
 * Drives the appointment editor and the appointment panel with key presses and direct calls
 * against a PostgreSQL database, then reads the outcome back over a connection of the test's own.
 * Both windows work on one shared query, MDServidor->QryAgendas: the panel fills it with its list,
 * the editor loads its current record from it, and ids() reads the list out of it, so the last
 * statement opened there decides what all three see. The panel's counts arrive after Executa() has
 * returned, which is why a run is followed by a wait on totalsPending() before figures are
 * compared. Keys go to whatever holds the focus, so a window has to be active first.
 */
#include "appointments/AgendaQueries.h"
#include "appointments/ufrmZimbeta.h"
#include "appointments/ufrmZimbetaPanel.h"
#include "data/uDBFunc.h"
#include "data/uMDServidor.h"
#include "foundation/Clock.h"
#include "foundation/RtfCodec.h"
#include "foundation/Timing.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "foundation/uSounds.h"
#include "registers/DataSetModel.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TcpProxy.h"
#include "support/TestEnvironment.h"
#include "widgets/BusyMark.h"
#include "widgets/RichTextRtf.h"

#include <QAbstractItemModelTester>
#include <QCalendarWidget>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTimer>

// Lets headings_data() put an AgendaFilter into a test column and QFETCH take it out again. The
// macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(AgendaFilter)

namespace {

// One history row as the tests compare it: operation, changed columns (sorted), user
// number, login, workstation, role.
struct Change {
    QString op;
    // The keys of `changes`, sorted by history(), so that a comparison does not depend on the
    // order in which the columns were recorded.
    QStringList columns;
    // Empty when the history row has no program user: the query turns the null into an empty
    // string.
    QString userId;
    QString login;
    QString station;
    QString role;
    // One object per changed column, with the old value under "de" and the new one under "para".
    // On a creation "de" is null.
    QJsonObject changes;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each test and around each row of a _data slot. The helpers under the plain `private:` at the end
// are not slots, so they are not taken for tests.
class TestAgenda : public QObject {
    Q_OBJECT
private slots:
    // Runs once for the whole class. A failure here, such as a database that cannot be set up,
    // leaves the function at the QVERIFY2, and Qt Test then runs none of the tests.
    void initTestCase()
    {
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A connection apart from the program's own. It sees what the program has committed, not
        // what its windows merely show, and it plays the other workstation where a test needs one.
        raw.reset(data->db.connect());
        sink = std::make_shared<RecordingToneSink>();
        SetToneSink(sink);
        // The first name has 38 characters on purpose: the editor shows and stores 30 of them,
        // while the panel's client filter shows the whole name. Both lengths are compared in the
        // tests below.
        TestDatabase::query(raw.get(),
                            "INSERT INTO clientes (cli_id, cli_fantasia, cli_tipo) VALUES "
                            "(12, 'ACME DISTRIBUIDORA DE PECAS E SERVICOS', 'C----'), "
                            "(13, 'CONTABIL', '-T---')");
        // Name and login differ for number 2, so a test can tell which of the two a field shows.
        TestDatabase::query(raw.get(), "INSERT INTO habilidades (hab_id, hab_nome, hab_login) "
                                       "VALUES (2, 'ANA PAULA', 'ANA'), (3, 'BRUNO', 'BRUNO')");
        InstallBusyMark(); // as the program does
        // Asked of the server rather than written down, since it depends on how the test database
        // is reached. The history tests compare it with the role recorded in each row.
        role = *TestDatabase::query(raw.get(), "SELECT current_user")[0][0];
    }
    void cleanupTestCase() { data.reset(); }

    // Gives each test, and each data row, the same start: a configuration file of its own, a fresh
    // fixture, a known logged-in user, short timings and no appointments.
    void init()
    {
        config = std::make_unique<ScopedConfigFile>();
        data->freshFixture();
        vgUserLogado.UserLogin = "ADMIN";
        vgUserLogado.Setor = "1 - Diretoria";
        // Everything timed runs at a twentieth of its length. This assignment replaces the whole
        // set of timings, so the two flash times have to be set after it or they would be scaled
        // too.
        timing() = Timing().scaled(0.05);
        // A status message lasts through the red and the plain phase. Scaled like the rest, three
        // seconds would shrink to 150 ms, which a polling check could miss; 400 ms for each phase
        // keep the text up for 800 ms.
        timing().flashRedMs = 400;
        timing().flashPlainMs = 400;
        // Several tests count the rows of the whole table or take its highest number as the
        // appointment just saved, and both need it empty at the start. The history table is not
        // emptied here; the test that counts from zero does that itself.
        TestDatabase::query(raw.get(), "DELETE FROM zimbeta");
    }
    // Runs after a failed test as well, so a test that logged a user in or stopped halfway does
    // not pass its user, configuration or timings on to the next one.
    void cleanup()
    {
        StateProgramUser(QString(), QString());
        config.reset();
        timing() = Timing();
    }

    // A visit scheduled through the editor, with its lookups, codes, times and notes.
    void scheduleThroughTheEditor()
    {
        auto w = openEditor();
        type(w->zim_codcli, "13");
        enter();
        QCOMPARE(w->zim_clinome->text(), QString("CONTABIL"));
        w->zim_codcli->setFocus();
        w->zim_codcli->selectAll();
        QTest::keyClicks(w->zim_codcli, "12"); // a new number: the old name goes
        QCOMPARE(w->zim_clinome->text(), QString());
        enter();
        QCOMPARE(w->zim_clinome->text(), QString("ACME DISTRIBUIDORA DE PECAS E ")); // 30
        type(w->zim_codhab, "2");
        enter();
        // The field shows the login, not the name 'ANA PAULA' of the fixture, and the login is
        // also what the saved row holds as the responsible's name.
        QCOMPARE(w->zim_habnome->text(), QString("ANA"));
        type(w->zim_descricao, "instalar caixa");
        type(w->zim_inicio, "27/03/2014 14:00:00");
        // The end is still empty when it is entered, so nothing is put in before the typing. From
        // 14:00 to 15:30 the duration reads 01:30:00.
        type(w->zim_fim, "27/03/2014 15:30:00");
        QCOMPARE(w->lblTempoDuracao->text(), QString("01:30:00"));
        w->zim_tipo->setFocus();
        QCOMPARE(w->zim_fim->text(), QString("27/03/2014 15:30:00"));
        w->zim_fim->setFocus(); // entering the end puts it an hour after the start
        QCOMPARE(w->zim_fim->text(), QString("27/03/2014 15:00:00"));
        QCOMPARE(w->lblTempoDuracao->text(), QString("01:00:00"));
        // The 7 typed here ends up as 5 in the field. The label and the commercial section below
        // follow the corrected number, not the key that was pressed.
        type(w->zim_tipo, "7");
        QCOMPARE(w->zim_tipo->text(), QString("5"));
        QCOMPARE(w->lblTipoAgenda->text(), QString("  5 - Comercial"));
        QVERIFY(w->pnlComercial->isVisible());
        QVERIFY(!w->pnlProposta->isVisible());
        // Situation 5 is what brings up the proposal section, which was still hidden when the type
        // alone had been chosen.
        type(w->zim_SituacaoCliente, "5");
        QVERIFY(w->pnlProposta->isVisible());
        type(w->zim_vrProposta, "1234,50");
        type(w->zim_sit, "0");
        w->Re_obsinicial->setFocus();
        QTest::keyClicks(w->Re_obsinicial, "levar cabo");
        w->Re_obsfinais->setFocus();
        QTest::keyClicks(w->Re_obsfinais, "feito");
        // Entering the end again sets it to an hour after the start, so the whole text is selected
        // and 16:30 typed over it. The row read back below must hold this typed end, not the
        // default of 15:00.
        w->zim_fim->setFocus();
        w->zim_fim->selectAll();
        QTest::keyClicks(w->zim_fim, "27/03/2014 16:30:00");
        w->zim_inicio->setFocus(); // F10 from the start steps into the end: it stays
        key(Qt::Key_F10);
        QCOMPARE(w->zim_codcli->text(), QString()); // a new appointment at once
        // The amount was typed with a decimal comma; the cast to numeric makes the server return
        // it as a plain 1234.50, whatever form the column itself would print.
        const PgRows row = TestDatabase::query(
            raw.get(), "SELECT zim_idcliente, zim_nomehabilidade, zim_descricao, zim_hrini, "
                       "zim_hrfin, zim_tipo, zim_sitcli, zim_vrproposta::numeric, "
                       "zim_obsabertura, zim_obsfechamento FROM zimbeta");
        QCOMPARE(row.size(), 1);
        QCOMPARE(*row[0][0], QString("12"));
        QCOMPARE(*row[0][1], QString("ANA"));
        // Typed in small letters and stored in capitals. The notes further down keep the case they
        // were typed in.
        QCOMPARE(*row[0][2], QString("INSTALAR CAIXA"));
        QCOMPARE(*row[0][3], QString("2014-03-27 14:00:00"));
        QCOMPARE(*row[0][4], QString("2014-03-27 16:30:00"));
        // The type comes back padded with a blank, hence the trim.
        QCOMPARE(row[0][5]->trimmed(), QString("5"));
        QCOMPARE(*row[0][7], QString("1234.50"));
        // The two notes are stored in different forms: the opening one as plain text, the closing
        // one as RTF. The second is therefore checked by its RTF header and then by the text taken
        // out of it.
        QCOMPARE(*row[0][8], QString("levar cabo"));
        QVERIFY(row[0][9]->startsWith("{\\rtf1"));
        QCOMPARE(RtfToPlainText(*row[0][9]), QString("feito"));
        // Changing the type hides the commercial section whatever the situation holds.
        type(w->zim_tipo, "1");
        QVERIFY(!w->pnlComercial->isVisible());
    }

    // Start and end typed as people type them: the duration while typing, each field in
    // the full form once left, the picker opening on the end and one Enter keeping it (or
    // Esc leaving it), and the moments saved.
    void typedDateTimes_data()
    {
        // The first two columns are keyed in as they stand. The next two hold the same moments in
        // full form, and are compared with the fields, the picker and the saved row alike, so one
        // expectation covers the whole way from key to database.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("shownStart");
        QTest::addColumn<QString>("shownEnd");
        QTest::addColumn<QString>("duration");
        // The key given to the picker that Enter opens on the end field. Return accepts it and
        // Escape leaves it, and the end must be the same after either.
        QTest::addColumn<int>("pickerKey");
        QTest::newRow("no seconds") << "15/12/2026 10:00"
                                    << "15/12/2026 11:30"
                                    << "15/12/2026 10:00:00"
                                    << "15/12/2026 11:30:00"
                                    << "01:30:00" << int(Qt::Key_Return);
        QTest::newRow("with seconds") << "15/12/2026 10:00:15"
                                      << "15/12/2026 11:30:45"
                                      << "15/12/2026 10:00:15"
                                      << "15/12/2026 11:30:45"
                                      << "01:30:30" << int(Qt::Key_Return);
        // The year 26 is taken for 2026, in the field as well as in the moment saved.
        QTest::newRow("two-digit year") << "15/12/26 10:00"
                                        << "15/12/26 11:30"
                                        << "15/12/2026 10:00:00"
                                        << "15/12/2026 11:30:00"
                                        << "01:30:00" << int(Qt::Key_Return);
        QTest::newRow("one-digit parts") << "5/1/2027 9:05"
                                         << "5/1/2027 9:50"
                                         << "05/01/2027 09:05:00"
                                         << "05/01/2027 09:50:00"
                                         << "00:45:00" << int(Qt::Key_Return);
        // A date without a time counts as midnight, so an end at 01:30 of the same day gives a
        // duration of 01:30:00.
        QTest::newRow("date only") << "15/12/2026"
                                   << "15/12/2026 01:30"
                                   << "15/12/2026 00:00:00"
                                   << "15/12/2026 01:30:00"
                                   << "01:30:00" << int(Qt::Key_Return);
        QTest::newRow("picker left") << "15/12/2026 10:00"
                                     << "15/12/26 11:30"
                                     << "15/12/2026 10:00:00"
                                     << "15/12/2026 11:30:00"
                                     << "01:30:00" << int(Qt::Key_Escape);
    }
    void typedDateTimes()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, shownStart);
        QFETCH(QString, shownEnd);
        QFETCH(QString, duration);
        QFETCH(int, pickerKey);
        // Fixes the program's idea of now, so that what the fields make of a short date does not
        // depend on the day the test is run.
        ScopedClock clock(QDateTime({2026, 12, 14}, {16, 45}));
        auto w = openEditor();
        type(w->zim_codcli, "13");
        enter();
        type(w->zim_codhab, "2");
        enter();
        type(w->zim_inicio, start);
        // Leaving the start does two things at once: the field takes its full form and the focus
        // moves to the end, which the next keys rely on.
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->zim_fim);
        QCOMPARE(w->zim_inicio->text(), shownStart);
        QCOMPARE(w->zim_fim->text(), QString()); // no end yet: no default either
        QTest::keyClicks(w->zim_fim, end);
        // The duration is already right while the end is still in its short form, for it is worked
        // out from the text as typed and does not wait for the field to be completed.
        QCOMPARE(w->lblTempoDuracao->text(), duration);
        // The driver has to be started before the Enter that opens the picker. The dialog is
        // modal, so that key press does not return until the dialog has closed, and nothing after
        // it could answer.
        ModalDriver d{{pickerKey}};
        d.closeIfLeftOpen = true;
        QDateTime opensOn;
        // Reads the picker while it is open: its calendar and its time field together must stand
        // on the end that was typed.
        d.inspect = [&](QWidget *dialog) {
            opensOn = QDateTime(dialog->findChild<QCalendarWidget *>()->selectedDate(),
                                dialog->findChild<QTimeEdit *>()->time());
        };
        d.start();
        enter();
        QVERIFY(d.seen);
        QVERIFY(!d.leftOpen);
        QCOMPARE(opensOn.toString("dd/MM/yyyy HH:mm:ss"), shownEnd);
        QCOMPARE(w->zim_fim->text(), shownEnd);
        QCOMPARE(w->lblTempoDuracao->text(), duration);
        // After the dialog the editor must be the active window again. Until then
        // QApplication::focusWidget() may be null, and key() would have no widget to send F10 to.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTRY_COMPARE(QApplication::focusWidget(), w->zim_tipo);
        QCOMPARE(w->zim_fim->text(), shownEnd);
        key(Qt::Key_F10);
        QCOMPARE(w->zim_codcli->text(), QString()); // saved: a new appointment at once
        // The server formats both moments the way the fields show them, so the strings can be
        // compared directly, seconds included.
        const PgRows row = TestDatabase::query(
            raw.get(), "SELECT to_char(zim_hrini, 'DD/MM/YYYY HH24:MI:SS'), "
                       "to_char(zim_hrfin, 'DD/MM/YYYY HH24:MI:SS') FROM zimbeta");
        QCOMPARE(row.size(), 1);
        QCOMPARE(*row[0][0], shownStart);
        QCOMPARE(*row[0][1], shownEnd);
    }

    // A date that is no date is refused on leaving its field: one error box, the focus
    // back on it, no duration meanwhile; a good one passes.
    void unreadableDateRefusedOnLeaving_data()
    {
        // Each row has the shape of a date and time, but one part out of range: a 31st of
        // February, an hour 25, a minute 60 or a month 13.
        QTest::addColumn<QString>("typed");
        QTest::newRow("no such day") << "31/02/2026 10:00:00";
        QTest::newRow("no such day, no seconds") << "31/02/2026 10:00";
        QTest::newRow("hour 25") << "28/02/2026 25:00";
        QTest::newRow("minute 60") << "28/02/2026 10:60";
        QTest::newRow("month 13") << "28/13/2026 10:00";
    }
    void unreadableDateRefusedOnLeaving()
    {
        QFETCH(QString, typed);
        auto w = openEditor();
        // The end is good and is typed first. The start is then the one thing that keeps the
        // duration empty, and once it is corrected the duration appears: 10:00 to 11:00 gives
        // 01:00:00.
        type(w->zim_fim, "28/02/2026 11:00");
        type(w->zim_inicio, typed);
        QCOMPARE(w->lblTempoDuracao->text(), QString());
        {
            // Kept in a block of its own, so that this answer is gone before the second Tab, where
            // a separate one watches that no box comes.
            MessageBoxAnswer box(QMessageBox::Ok);
            QTest::keyClick(w->zim_inicio, Qt::Key_Tab);
            QTRY_VERIFY(box.seen());
            QVERIFY(box.text().contains(typed));
        }
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTRY_COMPARE(QApplication::focusWidget(), w->zim_inicio);
        // The refused text is left in the field as typed, so that it can be corrected rather than
        // typed again.
        QCOMPARE(w->zim_inicio->text(), typed);
        w->zim_inicio->clear();
        QTest::keyClicks(w->zim_inicio, "28/02/2026 10:00:00");
        QCOMPARE(w->lblTempoDuracao->text(), QString("01:00:00"));
        MessageBoxAnswer none(QMessageBox::Ok);
        QTest::keyClick(w->zim_inicio, Qt::Key_Tab);
        // Gives a late box the time to appear before the test concludes that none came. The first
        // box was waited for in the same way, since it need not be up when the key press returns.
        QTest::qWait(100);
        QVERIFY(!none.seen());
        QCOMPARE(QApplication::focusWidget(), w->zim_fim);
    }

    void validations_data()
    {
        // How many of the required fields are filled, in the order client, responsible, start. The
        // same number is the index of the first one missing, which the message asks for and which
        // must get the focus.
        QTest::addColumn<int>("filled");
        QTest::addColumn<QString>("message");
        QTest::newRow("client") << 0 << "Por favor informe o Cliente...";
        QTest::newRow("responsible") << 1 << "Por favor informe o técnico/habilidade...";
        QTest::newRow("start") << 2 << "Por favor informe ao menos a data hora inicial...";
    }
    void validations()
    {
        QFETCH(int, filled);
        QFETCH(QString, message);
        auto w = openEditor();
        if (filled >= 1) {
            type(w->zim_codcli, "12");
            enter();
        }
        if (filled >= 2) {
            type(w->zim_codhab, "2");
            enter();
        }
        // Indexed by `filled`. With 1 the client is there and the responsible is not, so focus[1],
        // the responsible's number, has to hold the focus after F10.
        QLineEdit *focus[] = {w->zim_codcli, w->zim_codhab, w->zim_inicio};
        // The focus starts on a field that is not among the required ones, so a focus found there
        // afterwards was really moved by the refused save.
        w->zim_descricao->setFocus();
        key(Qt::Key_F10);
        // The message reaches the label some time after the key press and is replaced again when
        // its flash is over, hence the repeated check.
        QTRY_COMPARE(w->Info_Mensagem->text(), message);
        QCOMPARE(QApplication::focusWidget(), focus[filled]);
        // A refused save writes nothing, not even the fields that were filled.
        QCOMPARE(TestDatabase::query(raw.get(), "SELECT 1 FROM zimbeta").size(), 0);
    }

    // The same responsible twice at once: a warning that names the other appointment;
    // end to end is no clash. Without a planned end, on either side, an appointment lasts
    // the editor's default hour, and the warning says so.
    void doubleBooking_data()
    {
        QTest::addColumn<QString>("otherEnd"); // of the booked visit, from 10:00; empty: none
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("warned");
        // The two planned ends of the visit already booked from 10:00. An empty string in the
        // column stands for a visit with no end.
        const QString eleven = "2026-12-14 11:00", half = "2026-12-14 11:30";
        QTest::newRow("overlapping") << eleven << "14/12/2026 10:30:00"
                                     << "14/12/2026 11:30:00" << true;
        QTest::newRow("inside") << eleven << "14/12/2026 10:15:00"
                                << "14/12/2026 10:45:00" << true;
        // A visit that starts at the very minute the other ends does not clash: the end itself is
        // not part of an appointment. The next row is the same on the other side, ending at 10:00
        // sharp.
        QTest::newRow("adjacent after") << eleven << "14/12/2026 11:00:00"
                                        << "14/12/2026 12:00:00" << false;
        QTest::newRow("adjacent before") << eleven << "14/12/2026 09:00:00"
                                         << "14/12/2026 10:00:00" << false;
        QTest::newRow("no end, inside the visit") << half << "14/12/2026 11:00:00"
                                                  << "" << true;
        // With no end the new visit counts as one hour, 09:00 to 10:00, and only touches the
        // booked one. A minute later, in the next row, it would run to 10:01 and overlap by that
        // minute.
        QTest::newRow("no end, an hour before") << half << "14/12/2026 09:00:00"
                                                << "" << false;
        QTest::newRow("no end, just before") << half << "14/12/2026 09:01:00"
                                             << "" << true;
        QTest::newRow("no end, after it") << half << "14/12/2026 11:30:00"
                                          << "" << false;
        // The booked visit has no end and counts until 11:00, so a start at 10:45 falls inside it
        // and one at 11:00, in the next row, does not.
        QTest::newRow("visit without end, inside its hour") << ""
                                                            << "14/12/2026 10:45:00"
                                                            << "14/12/2026 12:00:00" << true;
        QTest::newRow("visit without end, after its hour") << ""
                                                           << "14/12/2026 11:00:00"
                                                           << "14/12/2026 12:00:00" << false;
        // Both sides take the default hour: the booked visit runs to 11:00, and a start at 10:59
        // is a minute too early.
        QTest::newRow("neither has an end") << ""
                                            << "14/12/2026 10:59:00"
                                            << "" << true;
        QTest::newRow("neither, an hour apart") << ""
                                                << "14/12/2026 11:00:00"
                                                << "" << false;
    }
    void doubleBooking()
    {
        QFETCH(QString, otherEnd);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, warned);
        // Two rows for the same responsible at 10:00. The first is the scheduled visit, its end
        // null when the column is empty; the second is already in state 2. RETURNING gives the
        // numbers in this order, and it is the first one that the warning has to name.
        const PgRows other = TestDatabase::query(
            raw.get(),
            "INSERT INTO zimbeta (zim_idhabilidade, zim_idcliente, zim_clinome, "
            "zim_hrini, zim_hrfin, zim_st) VALUES (2, 13, 'CONTABIL', '2026-12-14 10:00', "
            "NULLIF($1, '')::timestamp, '0'), (2, 13, 'FEITO', '2026-12-14 10:00', "
            "'2026-12-14 11:00', '2') RETURNING zim_id",
            {otherEnd});
        auto w = openEditor();
        fillAppointment(w.get(), start, end);
        {
            // Cancel is the answer that saves nothing. In the rows with no clash it is not used,
            // since no box comes.
            MessageBoxAnswer box(QMessageBox::Cancel);
            key(Qt::Key_F10);
            QCOMPARE(box.seen(), warned);
            if (warned) {
                QVERIFY(box.text().contains(*other[0][0]));
                QVERIFY(box.text().contains("CONTABIL"));
                QVERIFY(box.text().contains("14/12/2026 10:00:00"));
                // The note about the default hour appears when either side lacks an end; the note
                // that no end is planned, checked next, depends on the booked visit alone.
                QCOMPARE(box.text().contains("conta como 1 hora"),
                         end.isEmpty() || otherEnd.isEmpty());
                QCOMPARE(box.text().contains("(sem fim previsto)"), otherEnd.isEmpty());
                // Two rows are the two inserted above: the cancelled save added none. In the other
                // branch the third row shows that the appointment was saved without a question.
                QCOMPARE(TestDatabase::query(raw.get(), "SELECT 1 FROM zimbeta").size(), 2);
            } else {
                QCOMPARE(TestDatabase::query(raw.get(), "SELECT 1 FROM zimbeta").size(), 3);
            }
        }
        // The warning does not forbid the booking. The same F10 answered with OK saves the
        // appointment, which the editor still holds after the Cancel.
        if (warned) {
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w.get()));
            MessageBoxAnswer box(QMessageBox::Ok);
            key(Qt::Key_F10);
            QVERIFY(box.seen());
            QCOMPARE(TestDatabase::query(raw.get(), "SELECT 1 FROM zimbeta").size(), 3);
        }
    }

    // Reading an appointment leaves the strip on the last one saved, which F5 recovers.
    void recoverAfterReadingAnother()
    {
        // The number is given outright, so that the query below can tell the editor's own
        // appointment from this one by leaving 50 out.
        TestDatabase::query(raw.get(), "INSERT INTO zimbeta (zim_id, zim_idcliente, zim_clinome, "
                                       "zim_descricao, zim_hrini) VALUES (50, 13, 'CONTABIL', "
                                       "'LIDO', '2026-12-14 10:00')");
        auto w = openEditor();
        fillAppointment(w.get(), "15/12/2026 09:00:00", "15/12/2026 10:00:00");
        key(Qt::Key_F10);
        const QString saved =
            *TestDatabase::query(raw.get(), "SELECT zim_id FROM zimbeta WHERE zim_id <> 50")[0][0];
        const QString strip = TRecordEditor::StripLastSaved(saved.toInt());
        QCOMPARE(w->Info_Reg->text(), strip);
        // This is how an appointment gets into the editor: the shared query is opened on it and
        // LerdadosZimbeta() takes over the record the query stands on.
        MDServidor->QryAgendas.setSql("SELECT * FROM ZIMBETA WHERE ZIM_ID = 50");
        MDServidor->QryAgendas.open();
        w->LerdadosZimbeta();
        QCOMPARE(w->zim_descricao->text(), QString("LIDO"));
        QCOMPARE(w->Info_Reg->text(), strip);
        key(Qt::Key_F5);
        QCOMPARE(w->zim_id->text(), saved);
        // The description that fillAppointment() typed in small letters, back in capitals as it
        // was saved.
        QCOMPARE(w->zim_descricao->text(), QString("DUPLA"));
    }

    // The heading says what the list shows: every condition and the period.
    void headings_data()
    {
        QTest::addColumn<AgendaFilter>("filter");
        QTest::addColumn<QString>("heading");
        // A period whose two ends are the same day is worded as one day; with different ends it
        // reads "de ... a ...". Thirteen days after 27/03 is 09/04.
        const QDate d(2014, 3, 27);
        AgendaFilter day;
        day.from = day.to = d;
        QTest::newRow("one day") << day << " Todas Agendas do Dia [ 27/03/2014 ]";
        AgendaFilter client;
        client.from = d;
        client.to = d.addDays(13);
        client.client = 12;
        QTest::newRow("client in a period")
            << client << " Todas Agendas do Cliente [ 12 - ACME ] de 27/03/2014 a 09/04/2014";
        // No dates are set here, so the heading must leave the period out instead of showing an
        // empty one.
        AgendaFilter typeAndState;
        typeAndState.tipo = "5";
        typeAndState.st = "0";
        typeAndState.user = 2;
        typeAndState.description = "CAIXA";
        QTest::newRow("everything but a period")
            << typeAndState
            << " Somente Agendas do Responsavél [ 2 - ANA ] do Tipo [ 5 - Comercial ] Em "
               "[ 0 - Agendado ] com [ CAIXA ] na Descrição";
        QTest::newRow("nothing") << AgendaFilter() << " Todas Agendas";
    }
    void headings()
    {
        QFETCH(AgendaFilter, filter);
        QFETCH(QString, heading);
        // The same two names go in for each row, yet they show only where the filter has a client
        // or a responsible. The blanks around the client's name are there to be trimmed.
        QCOMPARE(AgendaHeading(filter, " 12 - ACME ", "2 - ANA"), heading);
    }

    // A panel left open: each quick period is the one of the moment it is run, here just
    // after midnight on the first day of a week and of a month.
    void quickPeriodsFollowTheClock_data()
    {
        // The periods are those of Monday 01/02/2027, with weeks running from Monday to Sunday. A
        // period taken from the moment the panel was made, a Sunday still in January, would be a
        // week or a month behind.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("this week") << "Semana Atual"
                                   << "01/02/2027"
                                   << "07/02/2027";
        QTest::newRow("last week") << "Semana Passada"
                                   << "25/01/2027"
                                   << "31/01/2027";
        QTest::newRow("next week") << "Semana Seguinte"
                                   << "08/02/2027"
                                   << "14/02/2027";
        QTest::newRow("this month") << "Mês Atual"
                                    << "01/02/2027"
                                    << "28/02/2027";
        QTest::newRow("last month") << "Mês Passado"
                                    << "01/01/2027"
                                    << "31/01/2027";
        QTest::newRow("next month") << "Mês Seguinte"
                                    << "01/03/2027"
                                    << "31/03/2027";
        // The reset goes from the Monday of the current week to the Sunday of the next one,
        // fourteen days in all.
        QTest::newRow("cleared") << "Limpa F6"
                                 << "01/02/2027"
                                 << "14/02/2027";
    }
    void quickPeriodsFollowTheClock()
    {
        QFETCH(QString, command);
        QFETCH(QString, from);
        QFETCH(QString, to);
        // A shared pointer runs its deleter even when it holds null, so the real clock comes back
        // when the function ends, also when a failed comparison leaves it early.
        const std::shared_ptr<void> restore(nullptr, [](void *) { SetClock({}); });
        // The panel is made ten seconds before midnight on the last day of January, and its start
        // date is the Monday of that week, 25/01. The clock then moves to ten seconds after
        // midnight while the panel stays open.
        SetClock([] { return QDateTime(QDate(2027, 1, 31), QTime(23, 59, 50)); });
        TfrmZimbetaPanel panel;
        QCOMPARE(panel.edDtINI->text(), QString("25/01/2027"));
        SetClock([] { return QDateTime(QDate(2027, 2, 1), QTime(0, 0, 10)); });
        QAction *a = nullptr;
        // The command is looked up by its caption among the panel's actions, so a changed caption
        // fails at the check below rather than running another command.
        for (QAction *c : panel.findChildren<QAction *>())
            if (c->text() == command)
                a = c;
        QVERIFY(a);
        a->trigger();
        QCOMPARE(panel.edDtINI->text(), from);
        QCOMPARE(panel.edDtFIM->text(), to);
    }

    // The panel: period, totals, marks, clone, and pages that join up.
    void panelPeriodAndTotals()
    {
        // The times test the edges of a day: 00:00 and 23:59 of the 27th belong to it, 00:00 of
        // the 28th does not. The types and states are spread so that each count below has a known
        // source, and the type 'x' belongs to no kind.
        TestDatabase::query(
            raw.get(),
            "INSERT INTO zimbeta (zim_id, zim_clinome, zim_hrini, zim_tipo, zim_st) VALUES "
            "(1, 'A', '2014-03-27 00:00', '1', '0'), (2, 'B', '2014-03-27 23:59', '1', '4'), "
            "(3, 'C', '2014-03-27 12:00', '5', '5'), (4, 'D', '2014-03-28 00:00', '1', '0'), "
            "(5, 'E', '2014-03-27 08:00', 'x', '3')");
        TfrmZimbetaPanel panel;
        // Watches the model for as long as the test runs and reports inconsistent rows, indexes or
        // signals as test failures, also in steps that compare nothing themselves.
        QAbstractItemModelTester tester(panel.Grid->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        panel.edDtINI->setText("27/03/2014");
        panel.edDtFIM->setText("27/03/2014");
        panel.Executa();
        // The counts come after the list. Read before this, the labels would still show that a
        // figure is pending.
        QTRY_VERIFY(!panel.totalsPending());
        QCOMPARE(ids(), (QList<int>{2, 3, 5, 1})); // latest start first
        QCOMPARE(panel.Info_TotInstalacoes->text(), QString("2  "));
        QCOMPARE(panel.Info_TotComercial->text(), QString("1  "));
        QCOMPARE(panel.Info_TotAgendado->text(), QString("1  "));
        QCOMPARE(panel.Info_TotRemarcadas->text(), QString("1  "));
        QCOMPARE(panel.Info_TotCanceladas->text(), QString("1  "));
        QCOMPARE(panel.Info_TotRegistros->text(), QString("4  ")); // the late one counts here
        // The row of type 'x' is part of the 4 in the total but adds nothing to this count, nor to
        // those of the two types above.
        QCOMPARE(panel.Info_TotOutros->text(), QString("0  "));
        QCOMPARE(panel.Info_TotEmVisita->text(), QString("0  "));

        // Start after end lists nothing, and every count reads 0.
        panel.edDtINI->setText("28/03/2014");
        panel.edDtFIM->setText("27/03/2014");
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        QCOMPARE(ids(), QList<int>{});
        QCOMPARE(panel.Info_TotRegistros->text(), QString("0  "));

        // A kind the client lookup left behind is never applied; a mark changes one row.
        vgFiltro.Tipo = "C";
        panel.edDtINI->setText("27/03/2014");
        panel.edDtFIM->setText("28/03/2014");
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        QCOMPARE(ids().size(), 5);
        // Over the two days the order is 4, 2, 3, 5, 1, so row 1 is appointment 2.
        panel.Grid->setCurrentIndex(panel.Grid->model()->index(1, 0)); // appointment 2
        // Moves the shared query to its last record, appointment 1, away from the grid's current
        // row. The mark has to follow the grid: appointment 2 goes from state 4 to 1 and
        // appointment 1 keeps its 0.
        MDServidor->QryAgendas.last(); // an editor stepping through the same result
        panel.Marca("1");
        QTRY_COMPARE(ids().size(), 5); // the timer's run
        const PgRows st =
            TestDatabase::query(raw.get(), "SELECT zim_id, zim_st FROM zimbeta ORDER BY 1");
        QCOMPARE((QStringList{*st[0][1], *st[1][1], *st[2][1], *st[3][1], *st[4][1]}),
                 (QStringList{"0", "1", "5", "0", "3"}));
    }

    // Each filter of the strip, and the type command with its dialog cancelled (type 5).
    void panelFilters_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("typeCommand");
        QTest::addColumn<QList<int>>("found");
        QTest::newRow("client, looked up again by its number") << "12 - ACME"
                                                               << ""
                                                               << "" << false << QList<int>{1, 3};
        QTest::newRow("responsible") << ""
                                     << "3"
                                     << "" << false << QList<int>{2};
        QTest::newRow("description") << ""
                                     << ""
                                     << "caixa" << false << QList<int>{3};
        QTest::newRow("type 5 from a cancelled pick") << ""
                                                      << ""
                                                      << "" << true << QList<int>{2};
        // The two filters are joined by "and": client 12 has no appointment of type 5, since the
        // one of that type belongs to client 13.
        QTest::newRow("client and type") << "12"
                                         << ""
                                         << "" << true << QList<int>{};
    }
    void panelFilters()
    {
        QFETCH(QString, client);
        QFETCH(QString, user);
        QFETCH(QString, description);
        QFETCH(bool, typeCommand);
        QFETCH(QList<int>, found);
        // Appointments 1 to 3 lie in the period set below and differ in client, responsible, type
        // and description. Number 4 matches several of the filters but lies a month earlier, so
        // finding it would mean that the period had been dropped.
        TestDatabase::query(
            raw.get(),
            "INSERT INTO zimbeta (zim_id, zim_idcliente, zim_idhabilidade, zim_descricao, "
            "zim_hrini, zim_tipo, zim_st) VALUES "
            "(1, 12, 2, 'VISITA', '2026-12-14 08:00', '1', '0'), "
            "(2, 13, 3, 'PROPOSTA', '2026-12-14 09:00', '5', '0'), "
            "(3, 12, 2, 'INSTALAR CAIXA', '2026-12-15 09:00', '1', '0'), "
            "(4, 12, 2, 'FORA DO PERIODO', '2026-11-15 09:00', '1', '0')");
        TfrmZimbetaPanel panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        // Showing the panel starts a run by itself. Waiting for it keeps it from coming in between
        // the filters set below and the run that should use them.
        QTRY_VERIFY(MDServidor->QryAgendas.isActive()); // the first run, on showing
        panel.edDtINI->setText("14/12/2026");
        panel.edDtFIM->setText("15/12/2026");
        if (!client.isEmpty()) {
            panel.edCliente->setFocus();
            QTest::keyClicks(panel.edCliente, client);
            QTest::keyClick(panel.edCliente, Qt::Key_Return);
            // The first two characters are the client's number. Typed as "12" or as "12 - ACME",
            // the text is looked up by that number and replaced with the full name.
            QCOMPARE(panel.edCliente->text(),
                     client.left(2) + " - ACME DISTRIBUIDORA DE PECAS E SERVICOS");
        }
        if (!user.isEmpty()) {
            panel.edHabilidade->setFocus();
            QTest::keyClicks(panel.edHabilidade, user);
            QTest::keyClick(panel.edHabilidade, Qt::Key_Return);
            QCOMPARE(panel.edHabilidade->text(), user + " - BRUNO");
        }
        panel.edDescricao->setText(description.toUpper());
        if (typeCommand) {
            // Escape leaves the type dialog with no choice made, and the command then stands at
            // type 5, as its caption shows.
            ModalDriver d{{Qt::Key_Escape}};
            d.start();
            panel.AcSomenteDoTipo->trigger();
            QVERIFY(d.seen);
            QCOMPARE(panel.AcSomenteDoTipo->text(), QString("Somente do Tipo [ 5 - Comercial ]"));
        }
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        // The list comes latest first; sorted by number it can be compared without regard to that
        // order.
        QList<int> got = ids();
        std::sort(got.begin(), got.end());
        QCOMPARE(got, found);
        QCOMPARE(panel.edCliente->text(), QString()); // a run consumes the text filters
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        // Appointments 1 to 3, the whole period. Had any of the filters outlived its run, fewer
        // would be listed.
        QCOMPARE(ids().size(), 3); // and the type choice: the period alone now
    }

    // The panel's dates show, once left, the date they were taken for; what is no date
    // stays as typed (Enter there opens the picker).
    void panelDatesShowTheDate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("full") << "05/03/2014"
                              << "05/03/2014";
        QTest::newRow("short parts") << "5/3/2014"
                                     << "05/03/2014";
        QTest::newRow("two-digit year") << "5/3/14"
                                        << "05/03/2014";
        // The missing year is the current one, which is why the test fixes the clock in 2026.
        QTest::newRow("day and month") << "5/3"
                                       << "05/03/2026";
        QTest::newRow("no such day") << "31/02/2026"
                                     << "31/02/2026";
        QTest::newRow("letters") << "abc"
                                 << "abc";
    }
    void panelDatesShowTheDate()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        ScopedClock clock(QDateTime({2026, 12, 14}, {10, 0}));
        TfrmZimbetaPanel panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QTRY_VERIFY(MDServidor->QryAgendas.isActive()); // the first run, on showing
        for (QLineEdit *e : {panel.edDtINI, panel.edDtFIM}) {
            e->setFocus();
            e->clear();
            QTest::keyClicks(e, typed);
            QTest::keyClick(e, Qt::Key_Tab);
            // The full form is put in when the field is left, so the text is worth comparing only
            // once the focus has really moved on.
            QVERIFY(!e->hasFocus());
            QCOMPARE(e->text(), shown);
        }
    }

    // A server error during a run shows one box; the panel works again afterwards.
    void panelSurvivesAServerError()
    {
        TestDatabase::query(raw.get(), "INSERT INTO zimbeta (zim_id, zim_descricao, zim_hrini) "
                                       "VALUES (7, 'X', '2026-12-14 08:00')");
        TfrmZimbetaPanel panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        panel.edDtINI->setText("14/12/2026");
        panel.edDtFIM->setText("14/12/2026");
        // Renaming a column that the panel's statement uses makes the server refuse the run, while
        // the connection itself stays sound.
        TestDatabase::query(raw.get(), "ALTER TABLE zimbeta RENAME COLUMN zim_hrini TO zim_inicio");
        {
            MessageBoxAnswer box(QMessageBox::Ok);
            panel.Executa();
            // A failed run has to end the pending state too; otherwise the totals would show a
            // figure on its way for good.
            QTRY_VERIFY(!panel.totalsPending());
            QVERIFY(box.seen());
        }
        TestDatabase::query(raw.get(), "ALTER TABLE zimbeta RENAME COLUMN zim_inicio TO zim_hrini");
        panel.edDtINI->setText("14/12/2026");
        panel.edDtFIM->setText("14/12/2026");
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        QCOMPARE(ids(), QList<int>{7});
        // The description changed from the options menu, with one bound update.
        ModalDriver d{{Qt::Key_Return}};
        // The text has quotes and accented letters: the quotes would break a statement put
        // together from pieces of text, and the accented letters must turn into capitals like the
        // rest.
        d.inspect = [](QWidget *dialog) {
            auto *e = dialog->findChild<QLineEdit *>();
            e->setText("nova descrição 'x'");
        };
        d.start();
        panel.AcAlterarDescricao->trigger();
        QVERIFY(d.seen);
        QCOMPARE(*TestDatabase::query(raw.get(), "SELECT zim_descricao FROM zimbeta")[0][0],
                 QString("NOVA DESCRIÇÃO 'X'"));
    }

    void cloneSavesANewRow()
    {
        TestDatabase::query(raw.get(),
                            "INSERT INTO zimbeta (zim_id, zim_idcliente, zim_clinome, "
                            "zim_idhabilidade, zim_nomehabilidade, zim_hrini, zim_hrfin, "
                            "zim_descricao, zim_st, zim_obsabertura) VALUES (40, 12, 'ACME', 3, "
                            "'BRUNO', '2026-12-14 10:00', '2026-12-14 11:00', 'VISITA', '2', "
                            "'nota')");
        // A row inserted with its number given does not advance the sequence. Setting it to 100
        // puts the clone after 40, so that it is the second row of the result ordered by number.
        TestDatabase::query(raw.get(), "SELECT setval(pg_get_serial_sequence('zimbeta', "
                                       "'zim_id'), 100)");
        TfrmZimbetaPanel panel;
        panel.edDtINI->setText("14/12/2026");
        panel.edDtFIM->setText("14/12/2026");
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        QCOMPARE(ids(), QList<int>{40});
        // Editar() does not hand its window back, so the windows there before the call are
        // remembered and the editor is the one that has come since.
        const auto before = QApplication::topLevelWidgets();
        panel.Editar(true);
        TfrmZimbeta *editor = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *e = qobject_cast<TfrmZimbeta *>(t); e && !before.contains(t))
                editor = e;
        QVERIFY(editor);
        // The copy has no number yet. That makes F10 insert a new row instead of changing
        // appointment 40.
        QCOMPARE(editor->zim_id->text(), QString());
        QCOMPARE(editor->zim_descricao->text(), QString("VISITA"));
        editor->show();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        editor->zim_descricao->setFocus();
        QTest::keyClick(editor->zim_descricao, Qt::Key_F10);
        const PgRows rows = TestDatabase::query(
            raw.get(), "SELECT zim_id, zim_descricao, zim_obsabertura, zim_st FROM zimbeta "
                       "ORDER BY zim_id");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(*rows[0][0], QString("40"));
        QCOMPARE(*rows[1][1], QString("VISITA"));
        QCOMPARE(*rows[1][2], QString("nota"));
        // The state is copied along with the description and the notes: a clone of an appointment
        // in state 2 starts in state 2.
        QCOMPARE(*rows[1][3], QString("2"));
        delete editor;
    }

    // An appointment read into the editor is changed on another workstation (the test's
    // own connection; the panel's marks run the same statement) before the editor saves.
    void savedAfterAChangeElsewhere_data()
    {
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<QString>("field");   // what the editor changes: description or state
        QTest::addColumn<int>("answer");      // to the box that comes, if any
        QTest::addColumn<QString>("box");     // what the box says; empty: no box
        QTest::addColumn<QStringList>("row"); // description, state, notes; empty: no row
        QTest::addColumn<bool>("saved");      // the editor went on to a new appointment
        const QString marked = "UPDATE zimbeta SET zim_st = '2' WHERE zim_id = 60";
        // The two sides changed different columns, so both changes stand and no question is asked.
        // In this row and the next the answer given is never used.
        QTest::newRow("marked elsewhere, description here")
            << marked << "description" << int(QMessageBox::Cancel) << ""
            << QStringList{"REVISTA", "2", "nota de abertura"} << true;
        QTest::newRow("notes elsewhere, description here")
            << "UPDATE zimbeta SET zim_obsabertura = 'outra nota' WHERE zim_id = 60"
            << "description" << int(QMessageBox::Cancel) << ""
            << QStringList{"REVISTA", "0", "outra nota"} << true;
        // Both sides changed the state, from 0 to 2 elsewhere and from 0 to 1 here. The box names
        // both values, and OK lets this window's value win.
        QTest::newRow("state on both, overwritten")
            << marked << "state" << int(QMessageBox::Ok)
            << "Este registro foi alterado em outra estação: \nSituação: 2 - Concluído  "
               "(nesta janela: 1 - Em Visita)\n"
            << QStringList{"VISITA", "1", "nota de abertura"} << true;
        QTest::newRow("state on both, kept here")
            << marked << "state" << int(QMessageBox::Cancel)
            << "Este registro foi alterado em outra estação: "
            << QStringList{"VISITA", "2", "nota de abertura"} << false;
        // With the row gone there is nothing to overwrite: the box only informs, and even OK must
        // not bring the appointment back.
        QTest::newRow("deleted") << "DELETE FROM zimbeta WHERE zim_id = 60"
                                 << "description" << int(QMessageBox::Ok)
                                 << "Este registro foi excluído em outra estação: nada foi gravado."
                                 << QStringList{} << false;
    }
    void savedAfterAChangeElsewhere()
    {
        QFETCH(QString, elsewhere);
        QFETCH(QString, field);
        QFETCH(int, answer);
        QFETCH(QString, box);
        QFETCH(QStringList, row);
        QFETCH(bool, saved);
        TestDatabase::query(raw.get(),
                            "INSERT INTO zimbeta (zim_id, zim_idcliente, zim_clinome, "
                            "zim_idhabilidade, zim_nomehabilidade, zim_hrini, zim_hrfin, "
                            "zim_descricao, zim_st, zim_tipo, zim_obsabertura) VALUES (60, 12, "
                            "'ACME', 2, 'ANA', '2026-12-14 10:00', '2026-12-14 11:00', 'VISITA', "
                            "'0', '1', 'nota de abertura')");
        auto w = openEditor();
        MDServidor->QryAgendas.setSql("SELECT * FROM ZIMBETA WHERE ZIM_ID = 60");
        MDServidor->QryAgendas.open();
        w->LerdadosZimbeta();
        QLineEdit *edit = field == "state" ? w->zim_sit : w->zim_descricao;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, field == "state" ? "1" : "revista");
        // The change has to fall between the editor's reading and its save. Earlier, the editor
        // would simply have read the new values; later, there would be nothing to find.
        TestDatabase::query(raw.get(), elsewhere);

        MessageBoxAnswer answered{QMessageBox::StandardButton(answer)};
        key(Qt::Key_F10);
        QCOMPARE(answered.seen(), !box.isEmpty());
        // An empty expectation is contained in any text, so in the rows without a box the
        // comparison above is the one that counts.
        QVERIFY2(answered.text().contains(box), qPrintable(answered.text()));
        const PgRows now = TestDatabase::query(
            raw.get(), "SELECT zim_descricao, zim_st, zim_obsabertura, zim_tipo, zim_hrfin "
                       "FROM zimbeta WHERE zim_id = 60");
        QCOMPARE(now.size(), row.isEmpty() ? 0 : 1);
        if (!row.isEmpty()) {
            QCOMPARE((QStringList{*now[0][0], *now[0][1], *now[0][2]}), row);
            // The column pads the type to two characters, hence the blank. Comparing it as stored
            // also shows that the save did not rewrite it.
            QCOMPARE(*now[0][3], QString("1 ")); // untouched on both sides
            QCOMPARE(*now[0][4], QString("2026-12-14 11:00:00"));
        }
        if (saved) {
            QCOMPARE(w->zim_descricao->text(), QString());
        } else {
            // Nothing saved: the window keeps what was typed, still to be saved.
            QCOMPARE(edit->text(), field == "state" ? QString("1") : QString("REVISTA"));
            QVERIFY(w->hasUnsavedChanges());
        }
    }

    // F4 in the editor cancels the appointment shown, after asking; nothing is deleted.
    void cancelFromTheEditor()
    {
        TestDatabase::query(raw.get(),
                            "INSERT INTO zimbeta (zim_id, zim_idcliente, zim_clinome, "
                            "zim_idhabilidade, zim_nomehabilidade, zim_hrini, zim_st) VALUES "
                            "(41, 12, 'ACME', 2, 'ANA', '2026-12-14 10:00', '0')");
        auto w = openEditor();
        MDServidor->QryAgendas.setSql("SELECT * FROM ZIMBETA WHERE ZIM_ID = 41");
        MDServidor->QryAgendas.open();
        w->LerdadosZimbeta();
        w->zim_descricao->setFocus();
        {
            // Cancel first: the question must name the appointment by its number, and the state
            // must still be 0 afterwards.
            MessageBoxAnswer no(QMessageBox::Cancel);
            key(Qt::Key_F4);
            QVERIFY(no.seen());
            QVERIFY(no.text().contains("41"));
        }
        QCOMPARE(*TestDatabase::query(raw.get(), "SELECT zim_st FROM zimbeta")[0][0], QString("0"));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // The description is changed and left unsaved before the second F4, so that the
        // cancellation can be seen to work beside a change still pending.
        type(w->zim_descricao, "mudou");
        {
            MessageBoxAnswer yes(QMessageBox::Ok);
            key(Qt::Key_F4);
            QVERIFY(yes.seen());
        }
        const PgRows rows = TestDatabase::query(raw.get(), "SELECT zim_st FROM zimbeta");
        // Still one row: cancelling sets the state to 5 and keeps the appointment.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(*rows[0][0], QString("5"));
        QCOMPARE(w->zim_sit->text(), QString("5"));
        // The description typed before F4 still waits for F10, and is saved by it.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        key(Qt::Key_F10);
        QCOMPARE(TestDatabase::query(raw.get(), "SELECT zim_descricao FROM zimbeta")[0][0],
                 Value("MUDOU"));
    }

    // The counts over a long list come apart from the window: the list shows its first
    // page at once and the totals say a figure is coming; once counted, the bar and the
    // list's length are exact. Of two runs in a row, the later one's counts stand.
    void totalsComeApartFromTheWindow()
    {
        // The appointments are an hour apart from 09:00 on 01/12, 300 of type 5 and 150 of type 1.
        // Their 450 rows are more than two pages of 200, so a length taken from the pages read so
        // far would be wrong.
        TestDatabase::query(raw.get(),
                            "INSERT INTO zimbeta (zim_clinome, zim_hrini, zim_tipo, zim_st) "
                            "SELECT 'C' || g, timestamp '2026-12-01 08:00' + g * interval "
                            "'1 hour', CASE WHEN g <= 300 THEN '5' ELSE '1' END, '0' "
                            "FROM generate_series(1, 450) g");
        TfrmZimbetaPanel panel;
        QAbstractItemModelTester tester(panel.Grid->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QTRY_VERIFY(!panel.totalsPending());
        panel.edDtINI->clear(); // every date
        panel.Executa();
        // Checked with no turn of the event loop since the run, so the counts cannot have arrived
        // yet.
        QVERIFY(panel.totalsPending());
        QCOMPARE(panel.Info_TotRegistros->text(), QString("…  "));
        QCOMPARE(panel.Info_TotComercial->text(), QString("…  "));
        QCOMPARE(panel.Grid->model()->rowCount(), 200); // the first page, shown now
        QTRY_VERIFY(!panel.totalsPending());
        QCOMPARE(panel.Info_TotRegistros->text(), QString("450  "));
        QCOMPARE(panel.Info_TotInstalacoes->text(), QString("150  "));
        QCOMPARE(panel.Info_TotComercial->text(), QString("300  "));
        QCOMPARE(panel.Grid->model()->rowCount(), 450);

        // Two runs before either is counted: the first one's figures never land.
        panel.edDtINI->setText("01/12/2026");
        panel.edDtFIM->setText("02/12/2026");
        panel.Executa();
        panel.edDtINI->clear();
        panel.edDtFIM->setText("31/12/2026");
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        QTest::qWait(200); // time for a late answer that should not come
        QCOMPARE(panel.Info_TotRegistros->text(), QString("450  "));
        QCOMPARE(panel.Grid->model()->rowCount(), 450);
        panel.Grid->setFocus();
        QTest::keyClick(panel.Grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(panel.Grid->currentIndex().row(), 449);
        // The list runs from the latest start to the earliest, so its last row is the first
        // appointment generated.
        QCOMPARE(MDServidor->QryAgendas.text("zim_clinome"), QString("C1"));
    }

    // A long list, 250 of its appointments at the very same start and two without one:
    // the grid holds every row at once, Ctrl+End and Ctrl+Home reach its ends, the pages
    // join up exactly read from either end, Page Down pages the grid, and memory keeps to
    // a few pages.
    void deepListReachesBothEnds()
    {
        // Rows 1 to 250 share one start, rows 251 to 448 are a minute apart, and the last two have
        // none. The tie is longer than a page, so pages can join up only if the number decides
        // between equal starts.
        TestDatabase::query(raw.get(),
                            "INSERT INTO zimbeta (zim_clinome, zim_hrini, zim_tipo, zim_st) "
                            "SELECT 'C' || g, CASE WHEN g <= 250 THEN timestamp '2026-12-15 09:00' "
                            "WHEN g <= 448 THEN timestamp '2026-12-15 10:00' + g * interval "
                            "'1 minute' END, '2', '0' FROM generate_series(1, 450) g");
        // The order to expect comes from one statement without pages. Descending, PostgreSQL puts
        // the rows with no start first and the highest number first among equal starts.
        QList<int> expected;
        for (const auto &r : TestDatabase::query(
                 raw.get(), "SELECT zim_id FROM zimbeta ORDER BY zim_hrini DESC, zim_id DESC"))
            expected << r[0]->toInt();
        TfrmZimbetaPanel panel;
        QAbstractItemModelTester tester(panel.Grid->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        panel.resize(1200, 700);
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        panel.edDtINI->clear(); // every date
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        QAbstractItemModel *m = panel.Grid->model();
        QCOMPARE(m->rowCount(), 450);
        QCOMPARE(panel.Info_TotRegistros->text(), QString("450  "));
        // The view lays out the rows the count added at its next turn of the event loop.
        QTRY_VERIFY(panel.Grid->verticalScrollBar()->maximum() > 400); // the whole list
        panel.Grid->setFocus();
        QTest::keyClick(panel.Grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(panel.Grid->currentIndex().row(), 449);
        QCOMPARE(MDServidor->QryAgendas.text("zim_id").toInt(), expected.last());
        // Read from the end up, then, another workstation having booked one more at the
        // top meanwhile, from the start down: no row twice, none out of place.
        SharedQuery &q = MDServidor->QryAgendas;
        // Going backwards, each page is found from the one after it. The number of pages held is
        // checked at every step, since memory must stay bounded during the walk and not just at
        // its end.
        for (int r = 449; r >= 0; --r) {
            q.loadRow(r);
            QCOMPARE(q.valueAt(r, q.fieldIndex("zim_id"))->toInt(), expected.at(r));
            QVERIFY(q.pagesHeld() <= SharedQuery::keptPages);
        }
        QTest::keyClick(panel.Grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(panel.Grid->currentIndex().row(), 0);
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        // The newcomer sorts above all the rows that have a start, the latest of which is at 17:28
        // on 15/12. Pages found by counting rows from the top would now be shifted by one and
        // repeat a row where they meet.
        TestDatabase::query(raw.get(), "INSERT INTO zimbeta (zim_clinome, zim_hrini, zim_tipo, "
                                       "zim_st) VALUES ('NOVO', '2026-12-16 23:00', '2', '0')");
        QCOMPARE(ids(), expected);
        // Page Down pages the grid; it does not leave it.
        panel.Grid->setFocus();
        QTest::keyClick(panel.Grid, Qt::Key_PageDown);
        QCOMPARE(QApplication::focusWidget(), panel.Grid);
        // More than five rows further down shows a jump of a page; a single step would have
        // stopped at row 1.
        QVERIFY(panel.Grid->currentIndex().row() > 5);
    }

    // A page of the list that the server does not answer, under a deadline far beyond the
    // test: the busy mark shows over the panel, which goes on painting; Esc ends the wait
    // at once with the cancel's message, and the list works again afterwards.
    void stalledPageShowsTheBusyMark()
    {
        TestDatabase::query(raw.get(), "INSERT INTO zimbeta (zim_clinome, zim_hrini, zim_tipo, "
                                       "zim_st) SELECT 'C' || g, timestamp '2026-12-15 09:00' + "
                                       "g * interval '1 minute', '2', '0' "
                                       "FROM generate_series(1, 450) g");
        // The numbers rise with the start times here, so the lowest one is the last row of the
        // list.
        const QString last =
            *TestDatabase::query(raw.get(), "SELECT min(zim_id) FROM zimbeta")[0][0];
        // Everything between the program and the server passes through this proxy, which can hold
        // one statement back. The connection is closed first, because the new address counts only
        // when it is opened again.
        TcpProxy proxy(data->db.host(), data->db.port());
        MDServidor->SrvConnect1.close();
        MDServidor->SrvConnect1.setParam("Server", proxy.address());
        // A deadline this long cannot be what ends the wait, so its end is due to Esc.
        MDServidor->SrvConnect1.setStatementTimeout(600000);
        TfrmZimbetaPanel panel;
        panel.resize(1200, 700);
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        panel.edDtINI->clear(); // every date
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        QCOMPARE(panel.Grid->model()->rowCount(), 450);
        panel.Grid->setFocus();
        // The text that tells a page read from the end: its order is ascending. The pages read
        // from the top, and those of the run before, pass unhindered.
        proxy.stallOn("ORDER BY ZIM_HRINI, ZIM_ID LIMIT"); // a page read from the end

        PaintCounter painted;
        QPointer<QWidget> seenMark;
        QWidget *markOver = nullptr; // the window the mark stood on
        bool keysIgnored = false;
        // Called again and again while the program waits for the server; false asks for another
        // call and true means that the test has done its part. The work is spread over the calls
        // because painting needs the event loop to turn in between.
        DuringServerWait during([&] {
            QWidget *mark = BusyMarkShown();
            if (!mark)
                return false;
            // The first time the mark is seen, counters are set on it and on the grid, and the
            // grid is asked to repaint. The check that both really were painted is left to a later
            // call.
            if (!seenMark) {
                seenMark = mark;
                markOver = mark->window();
                painted.watch(mark);
                painted.watch(panel.Grid->viewport());
                panel.Grid->viewport()->update();
                return false;
            }
            if (painted.paints(mark) == 0 || painted.paints(panel.Grid->viewport()) == 0)
                return false;
            QTest::keyClick(panel.Grid, Qt::Key_F6); // the panel's reset: not now
            panel.edDescricao->setFocus();
            QTest::keyClicks(panel.edDescricao, "X");
            // The start date was cleared before the run and F6 would fill it in again, so both
            // fields still being empty means that neither the command nor the typing got through.
            keysIgnored = panel.edDescricao->text().isEmpty() && panel.edDtINI->text().isEmpty();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            return true;
        });
        MessageBoxAnswer box(QMessageBox::Ok);
        // This key press asks for the last page and returns only when the wait is over; the steps
        // above run inside it.
        QTest::keyClick(panel.Grid, Qt::Key_End, Qt::ControlModifier);
        // The proxy lets statements through again before anything else is asked of the server, or
        // the next one could stall too.
        proxy.forward();
        QVERIFY(during.done());
        QCOMPARE(markOver, &panel);
        // The guarded pointer has become null by itself, so the mark was destroyed and not merely
        // hidden.
        QVERIFY(!seenMark); // gone with the wait
        QVERIFY(keysIgnored);
        QTRY_VERIFY(box.seen());
        QVERIFY2(box.text().startsWith("Comando cancelado pelo usuário (Esc)"),
                 qPrintable(box.text()));
        QVERIFY(!BusyMarkShown());
        QVERIFY(panel.isVisible());

        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        panel.Grid->setFocus();
        // To the top and back to the end, so that the page that was cancelled has to be fetched
        // after all.
        QTest::keyClick(panel.Grid, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(panel.Grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(panel.Grid->currentIndex().row(), 449);
        QCOMPARE(MDServidor->QryAgendas.text("zim_id"), last);
        MDServidor->SrvConnect1.setStatementTimeout(-1);
    }

    // Each column is wide enough for the widest value it realistically holds: a
    // seven-digit number, 30 capitals of a name, the longest type and state, a full login.
    void columnsFitTheirValues()
    {
        TestDatabase::query(raw.get(),
                            "INSERT INTO zimbeta (zim_id, zim_clinome, zim_descricao, zim_tipo, "
                            "zim_st, zim_nomehabilidade, zim_hrini, zim_hrfin) VALUES (1234567, "
                            "'PANIFICADORA E CONFEITARIA BO', 'ATUALIZACAO DO SISTEMA FISCAL', "
                            "'3', '1', 'FERNANDA.COSTA', '2026-12-14 10:00', '2026-12-14 11:00')");
        TfrmZimbetaPanel panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        panel.edDtINI->setText("14/12/2026");
        panel.edDtFIM->setText("14/12/2026");
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        QAbstractItemModel *m = panel.Grid->model();
        QCOMPARE(m->rowCount(), 1);
        // A column may have a font of its own, which the model gives and which can be wider than
        // the grid's. The text is measured in the font it is drawn with and must leave 12 pixels
        // of the column free.
        for (int c = 0; c < m->columnCount(); ++c) {
            QFont font = panel.Grid->font();
            if (const QVariant f = m->index(0, c).data(Qt::FontRole); f.isValid())
                font = f.value<QFont>();
            const QString text = m->index(0, c).data().toString();
            QVERIFY2(QFontMetrics(font).horizontalAdvance(text) + 6 <=
                         panel.Grid->columnWidth(c) - 6,
                     qPrintable(text));
        }
        // The window opens as wide as its columns, as far as the screen allows.
        const int room = panel.screen()->availableGeometry().width() - 40;
        // The expected width is that of the columns, limited by the screen less 40 pixels, though
        // never limited below 1120. With 1920 pixels available the limit is 1880; with 1024 it is
        // 1120.
        QVERIFY(panel.width() >= qMin(RecordGridWidth(panel.Grid), qMax(1120, room)));
    }

    // F9 puts the list at the latest appointment of a date picked, or at the nearest one
    // before it with a word that the date has none.
    void goToDate_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("found");
        // The list runs 20/12, 15/12, 10/12 at 17:00, 10/12 at 08:00, 01/12. Of the two
        // appointments on the 10th the later one is meant, which is row 2.
        QTest::newRow("a day with appointments") << QDate(2026, 12, 10) << 2 << true;
        QTest::newRow("the latest day") << QDate(2026, 12, 20) << 0 << true;
        // The 12th has none. The nearest before it is again the one of the 10th at 17:00, but this
        // time with the message.
        QTest::newRow("a day without") << QDate(2026, 12, 12) << 2 << false;
        // Nothing lies before this date either, so the list stops at its last row, the earliest
        // appointment.
        QTest::newRow("before them all") << QDate(2026, 1, 1) << 4 << false;
    }
    void goToDate()
    {
        QFETCH(QDate, day);
        QFETCH(int, row);
        QFETCH(bool, found);
        TestDatabase::query(raw.get(),
                            "INSERT INTO zimbeta (zim_id, zim_clinome, zim_hrini) VALUES "
                            "(1, 'A', '2026-12-20 08:00'), (2, 'B', '2026-12-15 08:00'), "
                            "(3, 'C', '2026-12-10 17:00'), (4, 'D', '2026-12-10 08:00'), "
                            "(5, 'E', '2026-12-01 08:00')");
        TfrmZimbetaPanel panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        panel.edDtINI->clear();
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        // No keys are given to the driver: the function below picks the date and presses the
        // dialog's button itself.
        ModalDriver d;
        d.inspect = [day](QWidget *dialog) {
            dialog->findChild<QCalendarWidget *>()->setSelectedDate(day);
            dialog->findChild<QPushButton *>("btnOK")->click();
        };
        d.start();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
        QVERIFY(d.seen);
        QCOMPARE(panel.Grid->currentIndex().row(), row);
        // The panel's own focus child is asked for, not the application's: it is known even while
        // the panel is not yet the active window.
        QCOMPARE(panel.focusWidget(), panel.Grid); // once the panel is active again
        if (found) {
            QTest::qWait(100); // time for a flash that should not come
            QVERIFY(!panel.Info_Mensagem->text().contains("Nenhuma agenda"));
        } else {
            QTRY_VERIFY(panel.Info_Mensagem->text().contains("Nenhuma agenda em " +
                                                             day.toString("dd/MM/yyyy")));
        }
    }

    // A mark changes one row: the list comes back with the filter it had, the heading
    // says so, and the marked row stays selected (or the one that took its place, when it
    // left the list).
    void markKeepsTheListAndTheRow_data()
    {
        QTest::addColumn<bool>("onlyScheduled");
        // Half the number of the appointment expected to be current after the mark: 12 stands for
        // 24, the one marked, and 11 for 22, the one below it that moves up when 24 leaves the
        // list.
        QTest::addColumn<int>("selected");
        QTest::newRow("the row stays in the list") << false << 12;
        QTest::newRow("the row leaves the list") << true << 11;
    }
    void markKeepsTheListAndTheRow()
    {
        QFETCH(bool, onlyScheduled);
        QFETCH(int, selected);
        // Even numbers belong to client 12 and odd ones to client 13, so the client filter leaves
        // 15 of the 30.
        TestDatabase::query(raw.get(),
                            "INSERT INTO zimbeta (zim_id, zim_idcliente, zim_clinome, zim_hrini, "
                            "zim_st) SELECT g, CASE WHEN g % 2 = 0 THEN 12 ELSE 13 END, 'X', "
                            "timestamp '2026-12-14 08:00' + g * interval '1 hour', '0' "
                            "FROM generate_series(1, 30) g");
        TfrmZimbetaPanel panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QTRY_VERIFY(!panel.TimerFiltro->isActive()); // the first run, on showing, is over
        panel.edDtINI->setText("01/12/2026");
        panel.edDtFIM->setText("31/12/2026");
        panel.edCliente->setText("12 - ACME");
        if (onlyScheduled) {
            // The first entry of the dialog's list is state 0, as the heading compared further
            // down confirms.
            ModalDriver d;
            d.inspect = [](QWidget *dialog) {
                auto *list = dialog->findChild<QListWidget *>();
                list->setCurrentRow(0);
                QTest::keyClick(list, Qt::Key_Return);
            };
            d.start();
            panel.AcSomenteEm->trigger();
            QVERIFY(d.seen);
        }
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        QCOMPARE(ids().size(), 15); // the even ones, latest first
        const QString heading = panel.Info_Reg->text();
        QVERIFY2(heading.contains("Cliente [ 12 - ACME ]"), qPrintable(heading));
        QCOMPARE(heading.contains("Em [ 0 - Agendado ]"), onlyScheduled);
        panel.Grid->setCurrentIndex(panel.Grid->model()->index(3, 0)); // appointment 24
        panel.Marca("1");
        // Appointment 24 now has state 1. Among the scheduled ones it no longer belongs, which
        // leaves 14; without that filter it stays one of the 15.
        QCOMPARE(ids().size(), onlyScheduled ? 14 : 15);
        QCOMPARE(panel.Info_Reg->text(), heading);
        // Column 0 is the appointment's number. It is read at the grid's current row, so the check
        // covers the selection and not just the contents of the list.
        QCOMPARE(MDServidor->QryAgendas.valueAt(panel.Grid->currentIndex().row(), 0),
                 Value(QString::number(selected * 2)));
        QCOMPARE(
            *TestDatabase::query(raw.get(), "SELECT zim_st FROM zimbeta WHERE zim_id = 24")[0][0],
            QString("1"));
    }

    // Created in the editor, changed, moved, marked in the panel and cloned: each save
    // leaves one row naming what it changed and who, the user switched in between and the
    // connection opened again before the last writes.
    void historyOfEveryWayOfChangingAnAppointment()
    {
        TestDatabase::query(raw.get(), "DELETE FROM historico");
        // The name that the program's connection gives for its workstation, worked out in the same
        // way here, so the test does not depend on the machine it runs on.
        const QString station = QString::fromLatin1(PgConnection::workstationName());
        logIn("2", "ANA");
        auto w = openEditor();
        type(w->zim_codcli, "12");
        enter();
        type(w->zim_codhab, "2");
        enter();
        type(w->zim_descricao, "visita");
        type(w->zim_inicio, "14/12/2026 10:00");
        w->zim_fim->clear();
        type(w->zim_fim, "14/12/2026 11:00");
        type(w->zim_sit, "0");
        w->zim_descricao->setFocus();
        key(Qt::Key_F10);
        // The table was empty at the start of the test, so the highest number is the appointment
        // just saved.
        const QString id = *TestDatabase::query(raw.get(), "SELECT max(zim_id) FROM zimbeta")[0][0];
        QList<Change> h = history(id);
        QCOMPARE(h.size(), 1);
        QCOMPARE(h[0].op, QString("I"));
        QVERIFY2(h[0].columns.contains("zim_descricao") && h[0].columns.contains("zim_hrini"),
                 qPrintable(h[0].columns.join(',')));
        QCOMPARE(h[0].changes["zim_hrini"].toObject()["para"].toString(),
                 QString("2026-12-14 10:00:00"));
        // A creation has no earlier value, so "de" is null while "para" already holds the start.
        QVERIFY(h[0].changes["zim_hrini"].toObject()["de"].isNull());
        QCOMPARE((QStringList{h[0].userId, h[0].login, h[0].station, h[0].role}),
                 (QStringList{"2", "ANA", station, role}));

        // Read again and moved to Thursday: the start and the end only.
        load(w.get(), id);
        // The fields are filled this time, so the new moments are typed over the old ones instead
        // of being added to them.
        retype(w->zim_inicio, "17/12/2026 10:00");
        retype(w->zim_fim, "17/12/2026 11:00");
        w->zim_descricao->setFocus();
        key(Qt::Key_F10);
        h = history(id);
        QCOMPARE(h.size(), 2);
        QCOMPARE(h[1].op, QString("U"));
        // Two columns and no others: a save of the whole form must not record the fields that kept
        // their values.
        QCOMPARE(h[1].columns, (QStringList{"zim_hrfin", "zim_hrini"}));
        QCOMPARE(h[1].changes["zim_hrini"].toObject()["de"].toString(),
                 QString("2026-12-14 10:00:00"));
        QCOMPARE(h[1].changes["zim_hrini"].toObject()["para"].toString(),
                 QString("2026-12-17 10:00:00"));
        // Saved again with nothing changed: nothing to record.
        load(w.get(), id);
        w->zim_descricao->setFocus();
        key(Qt::Key_F10);
        QCOMPARE(history(id).size(), 2);
        // The editor goes now because the clone is searched for later among all the top-level
        // windows, and only one editor may be there by then.
        w.reset();

        // Another person at the same workstation (F12), on a connection opened again (as
        // after the reconnect window or a statement past its deadline): marked done in
        // the panel.
        StateProgramUser(QString(), QString()); // what F12 does until the next login
        logIn("3", "BRUNO");
        // The next statement opens a new session on the server, which knows nothing of what was
        // set in the old one. The history rows below must name user 3 all the same.
        MDServidor->SrvConnect1.close();
        TfrmZimbetaPanel panel;
        panel.edDtINI->setText("01/12/2026");
        panel.edDtFIM->setText("31/12/2026");
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        panel.Grid->setCurrentIndex(panel.Grid->model()->index(0, 0));
        panel.Marca("2");
        h = history(id);
        QCOMPARE(h.size(), 3);
        QCOMPARE(h[2].columns, QStringList{"zim_st"});
        QCOMPARE(h[2].changes["zim_st"].toObject()["de"].toString(), QString("0"));
        QCOMPARE(h[2].changes["zim_st"].toObject()["para"].toString(), QString("2"));
        QCOMPARE((QStringList{h[2].userId, h[2].login}), (QStringList{"3", "BRUNO"}));

        // Cloned from the panel: the new appointment's own creation, by the same person.
        panel.Editar(true);
        // With the first editor gone, the one editor among the windows is the clone.
        TfrmZimbeta *clone = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *e = qobject_cast<TfrmZimbeta *>(t))
                clone = e;
        QVERIFY(clone);
        clone->show();
        clone->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(clone));
        clone->zim_descricao->setFocus();
        QTest::keyClick(clone->zim_descricao, Qt::Key_F10);
        delete clone;
        const QString cloneId =
            *TestDatabase::query(raw.get(), "SELECT max(zim_id) FROM zimbeta")[0][0];
        QVERIFY(cloneId != id);
        h = history(cloneId);
        QCOMPARE(h.size(), 1);
        QCOMPARE(h[0].op, QString("I"));
        QCOMPARE(h[0].login, QString("BRUNO"));
        // The count from before the cloning: copying an appointment reads the original and writes
        // nothing to it.
        QCOMPARE(history(id).size(), 3); // the original untouched
    }

    // A write from outside the program (psql, a script) is recorded with its role and no
    // program user, never refused.
    void historyOfAWriteFromOutsideTheProgram()
    {
        // The server keeps this name per connection. It comes back as the workstation of both
        // history rows, while the user's number and login stay empty because no program user was
        // announced.
        TestDatabase::query(raw.get(), "SET application_name = 'psql'");
        TestDatabase::query(raw.get(), "INSERT INTO zimbeta (zim_id, zim_st) VALUES (77, '0')");
        TestDatabase::query(raw.get(), "UPDATE zimbeta SET zim_st = '5' WHERE zim_id = 77");
        const QList<Change> h = history("77");
        QCOMPARE(h.size(), 2);
        for (const Change &c : h)
            QCOMPARE((QStringList{c.userId, c.login, c.station, c.role}),
                     (QStringList{"", "", "psql", role}));
        // The connection serves the later tests too and should not go on calling itself psql.
        TestDatabase::query(raw.get(), "RESET application_name");
    }

    void rtfRoundTrip()
    {
        QTextEdit a, b;
        // Bold, italics, an accented letter, a centred paragraph and a colour. The braces and the
        // backslash are the signs RTF itself is built from, so they survive only if they are
        // escaped on the way out and read back.
        a.setHtml("<p>um <b>dois</b> <i>tr&ecirc;s</i></p><p align=center>"
                  "<span style='color:#ff0000'>{ch\\ave}</span></p>");
        const QString rtf = RichTextToRtf(a.document());
        LoadRichText(&b, rtf);
        QCOMPARE(b.toPlainText(), QString("um dois três\n{ch\\ave}"));
        QCOMPARE(RtfToPlainText(rtf), QString("um dois três\n{ch\\ave}"));
        QTextCursor c(b.document());
        // In "um dois três" position 4 lies just after the d of "dois", so the character selected
        // next is inside the bold word.
        c.setPosition(4);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        QVERIFY(c.charFormat().fontWeight() >= QFont::Bold);
        QCOMPARE(b.document()->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                 Qt::AlignHCenter);
        QTextEdit f, g;
        QTextCharFormat serif;
        // The accent is in the font's name, which RTF keeps in its font table and not in the text,
        // so it takes a path of its own.
        serif.setFontFamilies({QStringLiteral("Sérif Antiga")});
        f.textCursor().insertText("x", serif);
        LoadRichText(&g, RichTextToRtf(f.document()));
        QTextCursor first(g.document());
        first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        QCOMPARE(first.charFormat().fontFamilies().toStringList().value(0),
                 QString("Sérif Antiga"));
        // Text that is not RTF is taken as it is, so notes stored plain can be loaded through the
        // same function.
        LoadRichText(&b, "texto simples");
        QCOMPARE(b.toPlainText(), QString("texto simples"));
        // An empty document gives an empty string, not an RTF frame with nothing in it.
        QCOMPARE(RichTextToRtf(QTextEdit().document()), QString());
    }

private:
    void logIn(const QString &id, const QString &login)
    {
        StateProgramUser(id, login); // as the login window does
    }
    // The history of one appointment, oldest first. Apart from the user's number, which the
    // statement makes empty when it is null, the values are dereferenced unchecked, so those
    // columns must not be null.
    QList<Change> history(const QString &id) const
    {
        QList<Change> out;
        const PgRows rows = TestDatabase::query(
            raw.get(),
            "SELECT his_operacao, his_alteracoes::text, coalesce(his_usuario_id::text, ''), "
            "his_usuario, his_estacao, his_papel FROM historico "
            "WHERE his_tabela = 'zimbeta' AND his_chave = $1::int ORDER BY his_id",
            {id});
        for (const auto &r : rows) {
            // The values follow the order in which Change declares its fields. The columns are
            // left empty at first and filled from the keys of the changes once these have been
            // read.
            Change c{*r[0],
                     {},
                     *r[2],
                     *r[3],
                     *r[4],
                     *r[5],
                     QJsonDocument::fromJson(r[1]->toUtf8()).object()};
            c.columns = c.changes.keys();
            std::sort(c.columns.begin(), c.columns.end());
            out << c;
        }
        return out;
    }
    // Puts one appointment into the editor by way of the shared query. A list that a panel had
    // there is replaced by this single row.
    void load(TfrmZimbeta *w, const QString &id)
    {
        MDServidor->QryAgendas.setSql("SELECT * FROM ZIMBETA WHERE ZIM_ID = $1", {id});
        MDServidor->QryAgendas.open();
        w->LerdadosZimbeta();
    }
    // For a field that already holds something: the old text is selected and the first key
    // replaces it. type() leaves the old text in place.
    void retype(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    // A new editor, shown and active, on an empty appointment. The flag is set before the window
    // is made. If the window does not become active, there is just a warning, and the key presses
    // that follow may have no focused widget to go to.
    std::unique_ptr<TfrmZimbeta> openEditor()
    {
        vgZimbeta.IniciarCadastro = true;
        auto w = std::make_unique<TfrmZimbeta>();
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("editor not active");
        return w;
    }
    // Fills in what a save requires and leaves it unsaved, with the focus on the description for
    // the F10 to come. An empty `end` types nothing, which makes an appointment without a planned
    // end.
    void fillAppointment(TfrmZimbeta *w, const QString &start, const QString &end)
    {
        type(w->zim_codcli, "13");
        enter();
        type(w->zim_codhab, "2");
        enter();
        type(w->zim_descricao, "dupla");
        type(w->zim_inicio, start);
        w->zim_fim->clear();
        type(w->zim_fim, end);
        w->zim_descricao->setFocus();
    }
    // The appointment numbers in list order. Each row is loaded before it is read, because the
    // query keeps only a few pages at a time. Call it once the totals are in: before that, a long
    // list may show no more than its first page.
    QList<int> ids() const
    {
        QList<int> out;
        SharedQuery &q = MDServidor->QryAgendas;
        for (int r = 0; r < q.recordCount(); ++r) {
            q.loadRow(r);
            out << q.valueAt(r, q.fieldIndex("zim_id"))->toInt();
        }
        return out;
    }
    // Adds the text to what the field holds, so it suits an empty field, or one that selects or
    // clears its contents when entered.
    void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        QTest::keyClicks(e, text);
    }
    void enter() { key(Qt::Key_Return); }
    // The widget with the focus gets the key, whichever window it is in. The window under test
    // must be active, since without an active window there is no such widget.
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

    std::unique_ptr<DataModuleDatabase> data;
    std::unique_ptr<PGconn, PgConnCloser> raw;
    std::unique_ptr<ScopedConfigFile> config;
    std::shared_ptr<RecordingToneSink> sink;
    QString role; // the database role the tests connect as
};

// Supplies the main() with a QApplication, which the widgets need. The include after it brings in
// the moc output for a class declared in a source file rather than a header.
QTEST_MAIN(TestAgenda)
#include "tst_agenda.moc"
