#include "appointments/WeekBoard.h"
#include "appointments/WeekBoardView.h"
#include "appointments/ufrmQuadroSemana.h"
#include "appointments/ufrmZimbeta.h"
#include "data/uDBFunc.h"
#include "data/uMDServidor.h"
#include "foundation/Clock.h"
#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "foundation/uConfigIni.h"
#include "foundation/uGlobalVars.h"
#include "foundation/uSounds.h"
#include "reports/WeekBoardReport.h"
#include "shell/uPrincipal.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TcpProxy.h"
#include "support/TestEnvironment.h"
#include "widgets/BusyMark.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

namespace {

// A Monday long past, so that nothing of the fixture is late or today by accident.
const QDate monday(2026, 3, 2);

QString at(const QDate &d, const char *time)
{
    return d.toString("yyyy-MM-dd ") + QString::fromLatin1(time);
}

void sendMouse(QWidget *w, QEvent::Type type, const QPoint &p, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, p, w->mapToGlobal(p),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestQuadroSemana : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A server that stops answering is given up on soon.
        qputenv("ZIMBETA_STATEMENT_TIMEOUT", "3");
        SiteSettings::reload();
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        raw.reset(data->db.connect());
        SetToneSink(std::make_shared<RecordingToneSink>());
        InstallBusyMark();
        // Two support people, one of commercial, one of development (not on the board by
        // default), one inactive support person and one inactive without appointments.
        TestDatabase::query(raw.get(),
                            "INSERT INTO habilidades (hab_id, hab_nome, hab_login, hab_setor, "
                            "hab_st) VALUES (2, 'ANA PAULA', 'ANA', '4', '1'), "
                            "(3, 'BRUNO', 'BRUNO', '4', '1'), (4, 'CARLA', 'CARLA', '3', '1'), "
                            "(5, 'DIEGO', 'DIEGO', '5', '1'), (6, 'EVA', 'EVA', '4', '0'), "
                            "(7, 'FABIO', 'FABIO', '4', '0')");
        TestDatabase::query(raw.get(), "INSERT INTO clientes (cli_id, cli_fantasia, cli_tipo) "
                                       "VALUES (12, 'ACME', 'C----')");
    }
    void cleanupTestCase() { data.reset(); }

    void init()
    {
        config = std::make_unique<ScopedConfigFile>();
        data->freshFixture();
        vgUserLogado.UserLogin = "ADMIN";
        vgUserLogado.ID = "1";
        vgUserLogado.Setor = "1 - Diretoria";
        TestDatabase::query(raw.get(), "DELETE FROM zimbeta");
    }
    void cleanup()
    {
        SetClock({});
        config.reset();
    }

    // The week runs from Monday 00:00 up to the next Monday 00:00, excluded; the board
    // has the active people of its sectors and anyone of them with appointments.
    void weekBoundariesAndRows()
    {
        const QString in1 = insert(2, at(monday, "00:00:00"));
        const QString in2 = insert(3, at(monday.addDays(6), "23:59:59"));
        insert(2, at(monday.addDays(7), "00:00:00"));
        insert(2, at(monday.addDays(-1), "23:59:59"));
        const QString eva = insert(6, at(monday.addDays(2), "10:00:00"));
        insert(5, at(monday.addDays(2), "10:00:00")); // development: not shown
        auto b = openBoard();
        QStringList names;
        for (const WeekRow &r : b->Quadro->content().rows)
            names << r.login;
        QCOMPARE(names, QStringList({"ANA", "BRUNO", "CARLA", "EVA"}));
        QCOMPARE(idsOf(b.get(), "ANA"), QStringList({"0:" + in1}));
        QCOMPARE(idsOf(b.get(), "BRUNO"), QStringList({"6:" + in2}));
        QCOMPARE(idsOf(b.get(), "EVA"), QStringList({"2:" + eva}));
        QCOMPARE(b->Quadro->content().cards, 3);

        // Every sector, then one person only.
        WeekBoardFilter all;
        b->setFilter(all);
        QTRY_VERIFY(b->isLoaded());
        QCOMPARE(b->Quadro->content().rows.size(), 5); // DIEGO too; FABIO still not
        WeekBoardFilter one;
        one.user = 3;
        b->setFilter(one);
        QTRY_VERIFY(b->isLoaded());
        QCOMPARE(b->Quadro->content().rows.size(), 1);
        QCOMPARE(b->Quadro->content().rows.at(0).login, QString("BRUNO"));
    }

    // A drag and each keyboard move change the row's start (the end with it) and, across
    // rows, its responsible: nothing else.
    void movesChangeOnlyWhereAndWho_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("login");
        QTest::newRow("drag to Thursday") << "drag-day" << 2 << 0 << "ANA";
        QTest::newRow("drag to Bruno's Tuesday") << "drag-user" << 0 << 0 << "BRUNO";
        QTest::newRow("Ctrl+Right") << "ctrl-right" << 1 << 0 << "ANA";
        QTest::newRow("Ctrl+Left") << "ctrl-left" << -1 << 0 << "ANA";
        QTest::newRow("Ctrl+Down") << "ctrl-down" << 0 << 0 << "BRUNO";
        QTest::newRow("Ctrl+Alt+Down") << "ctrl-alt-down" << 0 << 30 << "ANA";
        QTest::newRow("Ctrl+Alt+Up") << "ctrl-alt-up" << 0 << -30 << "ANA";
    }
    void movesChangeOnlyWhereAndWho()
    {
        QFETCH(QString, how);
        QFETCH(int, days);
        QFETCH(int, minutes);
        QFETCH(QString, login);
        const QString id =
            insert(2, at(monday.addDays(1), "10:00:00"), at(monday.addDays(1), "11:30:00"));
        const QString other = insert(2, at(monday.addDays(1), "14:00:00"));
        const QString before = rowJson(id, true);
        const QString otherBefore = rowJson(other, false);
        auto b = openBoard();
        WeekBoardView *v = b->Quadro;
        v->selectCard(id.toInt());
        QVERIFY(v->selectedCard());
        const WeekBoardView::Selection s = v->selection();
        if (how.startsWith("drag")) {
            const QPoint from = v->cardRect(s.row, s.day, s.index).center();
            const QPoint to = how == "drag-day" ? v->cellRect(s.row, s.day + 2).center()
                                                : v->cellRect(s.row + 1, s.day).center();
            sendMouse(v->viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton);
            for (int i = 1; i <= 5; ++i)
                sendMouse(v->viewport(), QEvent::MouseMove, from + (to - from) * i / 5,
                          Qt::LeftButton);
            sendMouse(v->viewport(), QEvent::MouseButtonRelease, to, Qt::NoButton);
        } else {
            const QHash<QString, QPair<int, Qt::KeyboardModifiers>> keys{
                {"ctrl-right", {Qt::Key_Right, Qt::ControlModifier}},
                {"ctrl-left", {Qt::Key_Left, Qt::ControlModifier}},
                {"ctrl-down", {Qt::Key_Down, Qt::ControlModifier}},
                {"ctrl-alt-down", {Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier}},
                {"ctrl-alt-up", {Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier}}};
            QTest::keyClick(v, Qt::Key(keys[how].first), keys[how].second);
        }
        const PgRows row = TestDatabase::query(
            raw.get(),
            "SELECT zim_hrini, zim_hrfin, zim_nomehabilidade FROM zimbeta WHERE zim_id = $1", {id});
        const QDateTime start =
            QDateTime(monday.addDays(1 + days), QTime(10, 0)).addSecs(minutes * 60);
        QCOMPARE(*row[0][0], start.toString("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(*row[0][1], start.addSecs(90 * 60).toString("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(*row[0][2], login);
        QCOMPARE(rowJson(id, true), before); // every other column as it was
        QCOMPARE(rowJson(other, false), otherBefore);
        // The card shows where it went, still selected.
        QCOMPARE(v->selectedCard() ? v->selectedCard()->id : 0, id.toInt());
        QCOMPARE(v->selectedCard()->start, QDateTime(start.date(), start.time(), Qt::UTC));
    }

    // A start saved by another program with fractions of a second still moves: the guard
    // compares with the value as the server holds it.
    void startWithFractionsMoves()
    {
        const QString id = insert(2, at(monday, "10:00:00.25"));
        auto b = openBoard();
        b->Quadro->selectCard(id.toInt());
        QTest::keyClick(b->Quadro, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(startAndUser(id), at(monday.addDays(1), "10:00:00") + " 2");
    }

    // A move onto a time the person is booked already asks first; Cancel leaves the row.
    void clashWarnsAndCancelKeepsTheRow()
    {
        const QString id = insert(2, at(monday, "10:00:00"), at(monday, "11:00:00"));
        const QString busy = insert(3, at(monday, "10:30:00"), at(monday, "12:00:00"));
        auto b = openBoard();
        b->Quadro->selectCard(id.toInt());
        {
            MessageBoxAnswer box(QMessageBox::Cancel);
            QTest::keyClick(b->Quadro, Qt::Key_Down, Qt::ControlModifier);
            QVERIFY(box.seen());
            QVERIFY(box.text().contains("BRUNO já tem o agendamento " + busy));
        }
        QCOMPARE(*TestDatabase::query(raw.get(),
                                      "SELECT zim_idhabilidade FROM zimbeta WHERE "
                                      "zim_id = $1",
                                      {id})[0][0],
                 QString("2"));
        QCOMPARE(b->undoDepth(), 0);
        {
            MessageBoxAnswer box(QMessageBox::Ok);
            QTest::keyClick(b->Quadro, Qt::Key_Down, Qt::ControlModifier);
            QVERIFY(box.seen());
        }
        QCOMPARE(*TestDatabase::query(raw.get(),
                                      "SELECT zim_idhabilidade FROM zimbeta WHERE "
                                      "zim_id = $1",
                                      {id})[0][0],
                 QString("3"));
    }

    // A row another workstation changed since the board read it is not overwritten.
    void changedElsewhereIsRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("moved") << "zim_hrini = zim_hrini + interval '1 hour'";
        QTest::newRow("reassigned") << "zim_idhabilidade = 3";
        QTest::newRow("done") << "zim_st = '2'";
    }
    void changedElsewhereIsRefused()
    {
        QFETCH(QString, change);
        const QString id = insert(2, at(monday, "10:00:00"));
        auto b = openBoard();
        TestDatabase::query(raw.get(), "UPDATE zimbeta SET " + change + " WHERE zim_id = " + id);
        const QString after = rowJson(id, true);
        // Before the board has heard of it.
        QVERIFY(!b->Move(id.toInt(), 0, QDateTime(monday.addDays(3), QTime(10, 0), Qt::UTC)));
        QCOMPARE(b->Info_Mensagem->text().trimmed(),
                 QString("O agendamento %1 foi alterado em outra estação").arg(id));
        QCOMPARE(rowJson(id, true), after);
        QCOMPARE(b->undoDepth(), 0);
    }

    // A row another workstation holds in an open transaction is not waited for: the move
    // gives up at once, says so, and writes nothing; it goes through once the row is free.
    void rowHeldElsewhereIsNotWaitedFor()
    {
        const QString id = insert(2, at(monday, "10:00:00"));
        auto b = openBoard();
        std::unique_ptr<PGconn, PgConnCloser> other(data->db.connect());
        TestDatabase::query(other.get(), "BEGIN");
        TestDatabase::query(other.get(),
                            "UPDATE zimbeta SET zim_descricao = 'OUTRA' WHERE zim_id = " + id);
        b->Quadro->selectCard(id.toInt());
        QTest::keyClick(b->Quadro, Qt::Key_Right, Qt::ControlModifier);
        QVERIFY(b->Info_Mensagem->text().contains("está sendo alterado em outra estação"));
        QCOMPARE(b->undoDepth(), 0);
        TestDatabase::query(other.get(), "ROLLBACK");
        QCOMPARE(startAndUser(id), at(monday, "10:00:00") + " 2");
        QTest::keyClick(b->Quadro, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(startAndUser(id), at(monday.addDays(1), "10:00:00") + " 2");
    }

    // Ctrl+Z undoes the last move, under the same guard.
    void undo()
    {
        const QString id = insert(2, at(monday, "10:00:00"));
        auto b = openBoard();
        b->Quadro->selectCard(id.toInt());
        QTest::keyClick(b->Quadro, Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(b->Quadro, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(b->undoDepth(), 2);
        QTest::keyClick(b->Quadro, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(startAndUser(id), at(monday.addDays(1), "10:00:00") + " 2");
        QTest::keyClick(b->Quadro, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(startAndUser(id), at(monday, "10:00:00") + " 2");
        QCOMPARE(b->undoDepth(), 0);
        QVERIFY(!b->Desfazer());

        // Undone only where the row still is where the move left it.
        b->Quadro->selectCard(id.toInt());
        QTest::keyClick(b->Quadro, Qt::Key_Right, Qt::ControlModifier);
        TestDatabase::query(raw.get(), "UPDATE zimbeta SET zim_hrini = zim_hrini + interval "
                                       "'2 hours' WHERE zim_id = " +
                                           id);
        QVERIFY(!b->Desfazer());
        QCOMPARE(startAndUser(id), at(monday.addDays(1), "12:00:00") + " 2");
    }

    // Done and cancelled appointments stay where they are, and the status line says why.
    void doneAndCancelledDoNotMove_data()
    {
        QTest::addColumn<QString>("st");
        QTest::addColumn<QString>("word");
        QTest::newRow("done") << "2"
                              << "concluído";
        QTest::newRow("cancelled") << "5"
                                   << "cancelado";
    }
    void doneAndCancelledDoNotMove()
    {
        QFETCH(QString, st);
        QFETCH(QString, word);
        const QString id = insert(2, at(monday, "10:00:00"), QString(), st);
        auto b = openBoard();
        b->Quadro->selectCard(id.toInt());
        QTest::keyClick(b->Quadro, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(startAndUser(id), at(monday, "10:00:00") + " 2");
        QVERIFY(b->Info_Mensagem->text().contains(word));
        QCOMPARE(b->undoDepth(), 0);
    }

    // A write from another connection shows on the open board by itself, the selection
    // and the scroll position kept.
    void changeFromAnotherConnectionReloads()
    {
        const QString id = insert(2, at(monday, "10:00:00"));
        auto b = openBoard();
        b->Quadro->selectCard(id.toInt());
        const int loads = b->loadsDone();
        const QString added = insert(3, at(monday.addDays(4), "15:00:00"));
        QTRY_VERIFY(b->loadsDone() > loads && b->isLoaded());
        QCOMPARE(idsOf(b.get(), "BRUNO"), QStringList({"4:" + added}));
        QCOMPARE(b->Quadro->selectedCard()->id, id.toInt());
        // Moved elsewhere: the card follows, still selected.
        TestDatabase::query(raw.get(), "UPDATE zimbeta SET zim_hrini = '" +
                                           at(monday.addDays(2), "09:00:00") +
                                           "' WHERE zim_id = " + id);
        QTRY_COMPARE(idsOf(b.get(), "ANA"), QStringList({"2:" + id}));
        QCOMPARE(b->Quadro->selectedCard()->id, id.toInt());
    }

    // A server that stops answering never freezes the board: it says it is offline, takes
    // keys meanwhile, and comes back by itself with what was written while it was away.
    void stalledServerShowsOfflineAndRecovers()
    {
        insert(2, at(monday, "10:00:00"));
        TcpProxy proxy(data->db.host(), data->db.port());
        MDServidor->SrvConnect1.close();
        MDServidor->SrvConnect1.setParam("Server", proxy.address());
        auto b = openBoard();
        QVERIFY(b->isOnline());
        proxy.stall();
        QTRY_VERIFY_WITH_TIMEOUT(!b->isOnline(), 20000);
        QVERIFY(b->Info_Conexao->text().contains("Sem conexão"));
        QTest::keyClick(b->Quadro, Qt::Key_PageDown);
        QCOMPARE(b->monday(), monday.addDays(7));
        QTest::keyClick(b->Quadro, Qt::Key_PageUp);
        const QString added = insert(3, at(monday.addDays(1), "09:00:00"));
        proxy.forward();
        QTRY_VERIFY_WITH_TIMEOUT(b->isOnline() && b->isLoaded() &&
                                     idsOf(b.get(), "BRUNO") == QStringList({"1:" + added}),
                                 30000);
        QVERIFY(b->Info_Conexao->text().contains("Conectado"));
    }

    // The weeks either side are read ahead and show at once; a change drops them, so
    // that a week shown at once is never older than the last change.
    void neighboursShowAtOnce()
    {
        auto b = openBoard();
        QTRY_VERIFY(b->hasReadAhead(monday.addDays(7)) && b->hasReadAhead(monday.addDays(-7)));
        const int shown = b->weeksShown();
        QTest::keyClick(b->Quadro, Qt::Key_PageDown);
        QCOMPARE(b->weeksShown(), shown + 1); // no wait for the server
        QCOMPARE(b->Quadro->content().monday, monday.addDays(7));
        QVERIFY(b->hasReadAhead(monday)); // the week left
        QTRY_VERIFY(b->isLoaded());       // and the week shown read again
        const int loads = b->loadsDone();
        const QString added = insert(2, at(monday, "16:00:00"));
        QTRY_VERIFY(b->loadsDone() > loads && b->isLoaded());
        QTRY_VERIFY(b->hasReadAhead(monday));
        QTest::keyClick(b->Quadro, Qt::Key_PageUp);
        QCOMPARE(b->Quadro->content().monday, monday);
        QCOMPARE(idsOf(b.get(), "ANA"), QStringList({"0:" + added}));
    }

    // Enter opens the selected appointment; Ins a new one for the person and day of the
    // selection, at the first whole hour of the working day left free.
    void openAndNew()
    {
        const QString id = insert(2, at(monday, "08:00:00"), at(monday, "09:30:00"));
        auto b = openBoard();
        b->Quadro->selectCard(id.toInt());
        QTest::keyClick(b->Quadro, Qt::Key_Return);
        TfrmZimbeta *opened = editor();
        QVERIFY(opened);
        QCOMPARE(opened->zim_id->text(), id);
        QCOMPARE(opened->zim_inicio->text(), QString("02/03/2026 08:00:00"));
        delete opened;

        QTest::keyClick(b->Quadro, Qt::Key_Insert);
        TfrmZimbeta *created = editor();
        QVERIFY(created);
        QTRY_COMPARE(created->zim_codhab->text(), QString("2"));
        QCOMPARE(created->zim_habnome->text(), QString("ANA"));
        QCOMPARE(created->zim_inicio->text(), QString("02/03/2026 10:00:00"));
        QVERIFY(created->zim_id->text().isEmpty());
        delete created;
    }

    // The board's filter and size are kept per user.
    void filterKeptPerUser()
    {
        QSize kept;
        {
            auto b = openBoard();
            WeekBoardFilter f;
            f.sectors = {3};
            b->setFilter(f);
            b->resize(1300, 700);
            kept = b->size();
            b->close();
        }
        auto b = openBoard();
        QCOMPARE(b->filter().sectors, QList<int>({3}));
        // The height as it was; the width as well, within the screen.
        QCOMPARE(b->height(), kept.height());
        QCOMPARE(*ReadConfigValue("QuadroSemana", "ADMIN_Largura"), QString::number(kept.width()));
    }

    // The week on paper: every person and appointment, twelve people a page at most.
    void printedWeek()
    {
        WeekBoardContent c;
        c.monday = monday;
        for (int i = 0; i < 13; ++i) {
            WeekRow r;
            r.user = i + 1;
            r.name = QString("PESSOA %1").arg(i);
            r.login = QString("P%1").arg(i);
            c.rows << r;
        }
        WeekCard card;
        card.id = 9;
        card.start = QDateTime(monday.addDays(1), QTime(8, 0), Qt::UTC);
        card.end = QDateTime(monday.addDays(1), QTime(9, 30), Qt::UTC);
        card.client = "ACME";
        card.description = "INSTALAR";
        card.st = u'0';
        c.rows[0].days[1] << card;
        const ReportDocument doc =
            WeekBoardDocument(c, "Setores: Suporte", QDateTime(monday, QTime(7, 0)));
        QCOMPARE(doc.pageCount(), 2);
        QCOMPARE(doc.fieldValue(0, "d1"), QString("08:00-09:30 ACME - INSTALAR"));
        QCOMPARE(doc.fieldValue(12, "pagina"), QString("1"));
    }

    // The main panel's tiles count the logged-in user's appointments, and count again when
    // the appointments change.
    void tilesCount()
    {
        const QDate today = QDate::currentDate();
        SetClock([today] { return QDateTime(today, QTime(12, 0)); });
        const auto t = [&](int days, const char *time) { return at(today.addDays(days), time); };
        insert(2, t(0, "09:00:00"));                      // today, late
        insert(2, t(0, "10:00:00"), QString(), "5");      // cancelled
        const QString soon = insert(2, t(0, "13:00:00")); // today, within two hours, ahead
        insert(2, t(0, "11:00:00"), QString(), "1");      // today, in visit
        insert(2, t(-40, "09:00:00"), QString(), "4");    // late
        // Today, done this month, and (saved as done) marked done today.
        insert(2, t(0, "08:00:00"), QString(), "2");
        insert(2, t(1, "09:00:00")); // ahead
        const QString resolved = insert(2, t(0, "07:00:00"));
        insert(3, t(0, "09:00:00")); // someone else's
        TestDatabase::query(raw.get(),
                            "UPDATE zimbeta SET zim_st = '2' WHERE zim_id = " + resolved);
        // A change of the user's own is no message.
        TestDatabase::query(raw.get(), "SELECT set_config('zimbeta.usuario', '2:ANA', false)");
        TestDatabase::query(raw.get(),
                            "UPDATE zimbeta SET zim_descricao = 'X' WHERE zim_id = " + soon);
        TestDatabase::query(raw.get(), "SELECT set_config('zimbeta.usuario', '', false)");

        vgUserLogado.ID = "2";
        vgUserLogado.UserLogin = "ANA";
        TfrmPrincipal p;
        p.userLoggedIn();
        const auto counts = [&p] {
            QStringList c;
            for (QLabel *l : p.tileCounters())
                c << l->text();
            return c.join(' ');
        };
        // today, late, messages, within two hours, done this month, resolved today, ahead
        QTRY_COMPARE(counts(), QString("5 2 9 1 2 2 2"));
        insert(2, t(0, "15:00:00"));
        QTRY_COMPARE(counts(), QString("6 2 10 1 2 2 3"));
        p.hide();
    }

private:
    // The editor the board opened, once it shows (it slides in).
    TfrmZimbeta *editor()
    {
        for (int i = 0; i < 500; ++i) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *e = qobject_cast<TfrmZimbeta *>(w); e && e->isVisible())
                    return e;
            QTest::qWait(10);
        }
        return nullptr;
    }

    QString insert(int user, const QString &start, const QString &end = {}, const QString &st = "0")
    {
        return *TestDatabase::query(
            raw.get(),
            "INSERT INTO zimbeta (zim_idhabilidade, zim_nomehabilidade, zim_idcliente, "
            "zim_clinome, zim_descricao, zim_hrini, zim_hrfin, zim_st, zim_tipo, zim_obsabertura) "
            "VALUES ($1::integer, (SELECT hab_login FROM habilidades WHERE hab_id = $1::integer), "
            "12, 'ACME', 'VISITA', $2::timestamp, NULLIF($3, '')::timestamp, $4, '1', 'nota') "
            "RETURNING zim_id",
            {QString::number(user), start, end, st})[0][0];
    }

    // The row as JSON, without where and who when asked.
    QString rowJson(const QString &id, bool withoutMove)
    {
        const QString drop = withoutMove ? " - 'zim_hrini' - 'zim_hrfin' - 'zim_idhabilidade' - "
                                           "'zim_nomehabilidade'"
                                         : "";
        return *TestDatabase::query(
            raw.get(), "SELECT (to_jsonb(z)" + drop + ")::text FROM zimbeta z WHERE zim_id = $1",
            {id})[0][0];
    }

    QString startAndUser(const QString &id)
    {
        const PgRows r = TestDatabase::query(
            raw.get(),
            "SELECT zim_hrini::text || ' ' || zim_idhabilidade FROM zimbeta WHERE zim_id = $1",
            {id});
        return *r[0][0];
    }

    // "day:id" of each card of a person's row.
    QStringList idsOf(TfrmQuadroSemana *b, const QString &login)
    {
        QStringList out;
        for (const WeekRow &r : b->Quadro->content().rows)
            if (r.login == login)
                for (int d = 0; d < 7; ++d)
                    for (const WeekCard &c : r.days.at(d))
                        out << QString("%1:%2").arg(d).arg(c.id);
        return out;
    }

    std::unique_ptr<TfrmQuadroSemana> openBoard()
    {
        auto b = std::make_unique<TfrmQuadroSemana>();
        b->setAttribute(Qt::WA_DeleteOnClose, false);
        b->show();
        b->showWeek(monday);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(b->isLoaded(), 10000); }();
        b->activateWindow();
        b->Quadro->setFocus();
        return b;
    }

    std::unique_ptr<DataModuleDatabase> data;
    std::unique_ptr<PGconn, PgConnCloser> raw;
    std::unique_ptr<ScopedConfigFile> config;
};

QTEST_MAIN(TestQuadroSemana)
#include "tst_quadrosemana.moc"
