/*
 * Drives the real dashboard window against a live test database and checks the texts, colours,
 * tones and lifetime a user would notice. Rows go in through a connection separate from the data
 * module, so the board's workers must find them as if another program had written them. The
 * fixture connects once, then empties the table and resets the shared globals before each test.
 * Because the board fills asynchronously, tests insert, show the board and poll with a timeout.
 * One test compares the board's own loading routine with a plain statement, without opening a
 * window.
 */
#include "dashboard/DashboardWorkers.h"
#include "dashboard/ufrmDashBoard_02.h"
#include "data/uDBFunc.h"
#include "data/uMDServidor.h"
#include "foundation/Clock.h"
#include "foundation/Timing.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "foundation/uSounds.h"
#include "support/DataModuleFixture.h"
#include "support/TcpProxy.h"
#include "support/TestEnvironment.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QSemaphore>
#include <QTest>

#include <memory>

namespace {

const QString Day = QStringLiteral("dd/MM");
const QString Hour = QStringLiteral("HH:mm");

} // namespace

class TestDashboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The database comes first because the raw connection is opened from it. setUp() reports
        // failure as text, so an empty string means success, and QVERIFY2 prints the text
        // otherwise.
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        raw.reset(data->db.connect());
    }
    void cleanupTestCase()
    {
        // The raw connection is closed before the database object that produced it is destroyed,
        // the reverse of the order in initTestCase().
        raw.reset();
        data.reset();
    }
    void init()
    {
        // Delays shrink to a fiftieth so that tests finish quickly. This assignment replaces the
        // whole timing object, so single values such as the marquee step must be set after it,
        // here or inside a test.
        timing() = Timing().scaled(0.02);
        timing().marqueeStepMs = 20;
        vgSair = false;
        vfSndAlerta = false;
        // A fresh recorder for each test makes the counts of played tones start from zero. The
        // test keeps its own shared pointer so it can read the recording while the board plays
        // into it.
        sink = std::make_shared<RecordingToneSink>();
        SetToneSink(sink);
        // TRUNCATE leaves identity sequences where they stand, so row numbers keep growing from
        // test to test. Tests may rely on the relative order of numbers, not on their values.
        TestDatabase::query(raw.get(), "TRUNCATE zimbeta");
        MDServidor->cdsDashBoard.clearFields();
    }
    void cleanup()
    {
        // Qt Test runs this even after a failed check has returned early from a test, so a frozen
        // clock, a recorder or a changed timing does not leak into the next one.
        SetClock({});
        SetToneSink({});
        timing() = Timing();
    }

    void layout()
    {
        TfrmDashBoard board;
        QCOMPARE(board.windowTitle(), QString("DashBoard"));
        QCOMPARE(board.size(), QSize(1920, 1080));
        QVERIFY(board.windowFlags() & Qt::FramelessWindowHint);
        // Widgets are looked up by object name, so renaming one breaks this test even when the
        // window looks the same. The list samples the first, middle and last rows of the areas.
        for (const char *name :
             {"InfoZB_Dia_01", "InfoZB_HR_05", "InfoZB_Cli_10", "InfoZB_Desc_03", "InfoZB_hab_07",
              "InfoZB_Tipo_09", "InfoZB_ST_10", "InfoZB_W_10", "InfoOut_Hab_01", "InfoOut_Local_04",
              "InfoOut_Tempo_04", "InfoPen_De_01", "InfoPen_Para_02", "InfoPen_Pendencia_04", "pb1",
              "pb9", "Info_ZFlag", "letreiro"})
            QVERIFY2(board.findChild<QWidget *>(name), name);
        // Progress bars stop at nine: the tenth board row has none, which is why the row tests ask
        // for a bar only below row 10.
        QVERIFY(!board.findChild<QWidget *>("pb10"));
        // 70 board labels, 10 symbols, 12 in visit and 12 pending: all empty at creation.
        QCOMPARE(board.dataLabels().size(), 104);
        for (QLabel *l : board.dataLabels())
            QVERIFY(l->text().isEmpty());
        // The board has not been shown here, so this is the text it is created with, including a
        // fixed time. The live clock is checked in marqueeShowsTheClock().
        QVERIFY(board.letreiro->text().endsWith("NORVI - Sistemas e Automação  [ 11:48 ] "));
    }

    void twelveOpenShowTheLatestTenRowByRow()
    {
        // Starting at 08:00 tomorrow keeps each row at least eight hours ahead of the present, so
        // none is late or imminent and no alert tone disturbs the exact count awaited below.
        const QDateTime base(QDate::currentDate().addDays(1), QTime(8, 0));
        for (int i = 0; i < 12; ++i)
            add(QStringLiteral("CLIENTE %1").arg(i), "0", base.addSecs(3600 * i));
        TfrmDashBoard board;
        board.show();
        // Eleven recordings mean ten row beeps plus the closing tone. Waiting for the last of them
        // guarantees that the ten rows are filled before their labels are read.
        QTRY_VERIFY_WITH_TIMEOUT(sink->played().size() == 11, 10000);
        for (int r = 1; r <= 10; ++r) {
            // The latest start comes first: row 1 is CLIENTE 11 at 19:00 and row 10 is CLIENTE 2
            // at 10:00. CLIENTE 0 and CLIENTE 1 are the two that do not fit.
            const QDateTime start = base.addSecs(3600 * (12 - r));
            QCOMPARE(board.boardLabel(r, 0)->text(), start.toString(Day));
            QCOMPARE(board.boardLabel(r, 1)->text(), start.toString(Hour));
            QCOMPARE(board.boardLabel(r, 2)->text(), QStringLiteral(" CLIENTE %1").arg(12 - r));
            QCOMPARE(board.boardLabel(r, 3)->text(), QString(" Visita técnica"));
            QCOMPARE(board.boardLabel(r, 4)->text(), QString("ANA"));
            QCOMPARE(board.boardLabel(r, 5)->text(), QString("Instalação"));
            QCOMPARE(board.boardLabel(r, 6)->text(), QString("Agendado"));
            if (r < 10)
                QVERIFY(board.rowBar(r)->isVisibleTo(&board));
        }
        // The board's list holds its rows in their order; the two left off start far beyond
        // the alerts' horizon. A beep for each row shown, then the long tone.
        QCOMPARE(vgDashBoard.size(), 11);
        // The list is indexed by board row, with element 0 unused, so ten rows give a size of 11
        // and element 10 is the row starting at base plus two hours.
        QCOMPARE(vgDashBoard.at(10).HrINI, ToTDateTime(base.addSecs(3600 * 2)));
        const QList<QList<Tone>> tones = sink->played();
        for (int i = 0; i < 10; ++i)
            QCOMPARE(tones.at(i), QList<Tone>({{440, 100}}));
        QCOMPARE(tones.at(10), QList<Tone>({{880, 400}}));
        QTRY_COMPARE(board.Info_ZFlag->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    }

    void whatTheBoardAndTheVisitAreaShow()
    {
        const QDate today = QDate::currentDate();
        add("CANCELADO HOJE", "5", QDateTime(today, QTime(10, 0)));
        add("CANCELADO ONTEM", "5", QDateTime(today.addDays(-1), QTime(10, 0)));
        add("CONCLUIDO", "2", QDateTime(today, QTime(11, 0)));
        // An empty state is stored as NULL by add(). This row, the completed one and yesterday's
        // cancellation must all stay off the board, leaving three rows.
        add("SEM ESTADO", QString(), QDateTime(today, QTime(12, 0)));
        add("VISITA CURTA", "1", QDateTime(today, QTime(14, 0)), QDateTime(today, QTime(15, 20)),
            "BRUNO");
        add("VISITA LONGA", "1", QDateTime(today, QTime(13, 0)), QDateTime(today, QTime(15, 0)),
            "CARLA");
        TfrmDashBoard board;
        board.show();
        // The second visit's duration is the last text these checks need from the visit area, so
        // polling for it avoids reading a half-filled board.
        QTRY_VERIFY_WITH_TIMEOUT(!board.InfoOut(2, 2)->text().isEmpty(), 10000);
        QCOMPARE(board.boardLabel(1, 2)->text(), QString(" VISITA CURTA"));
        QCOMPARE(board.boardLabel(1, 6)->text(), QString("Em Visita"));
        QCOMPARE(board.boardLabel(2, 2)->text(), QString(" VISITA LONGA"));
        QCOMPARE(board.boardLabel(3, 2)->text(), QString(" CANCELADO HOJE"));
        QCOMPARE(board.boardLabel(3, 6)->text(), QString("Cancelado"));
        QVERIFY(board.boardLabel(4, 2)->text().isEmpty());
        QVERIFY(!board.rowBar(4)->isVisibleTo(&board));

        QCOMPARE(board.InfoOut(1, 0)->text(), QString(" BRUNO"));
        QCOMPARE(board.InfoOut(1, 1)->text(), QString(" VISITA CURTA"));
        // The duration is end minus start: 14:00 to 15:20 gives "1,20m", with hours and minutes
        // separated by a comma, while 13:00 to 15:00 drops the minutes and gives "2h".
        QCOMPARE(board.InfoOut(1, 2)->text(), QString("1,20m"));
        QCOMPARE(board.InfoOut(2, 0)->text(), QString(" CARLA"));
        QCOMPARE(board.InfoOut(2, 2)->text(), QString("2h"));
        QVERIFY(board.InfoOut(3, 0)->text().isEmpty());
        for (int r = 1; r <= 4; ++r)
            for (int c = 0; c < 3; ++c)
                QVERIFY(board.InfoPen(r, c)->text().isEmpty());
    }

    // A name longer than its column is cut with "…" to the column's width, on the board and
    // in the in-visit area alike, instead of running into the next column.
    void longTextsAreCutToTheirColumn()
    {
        const QDate today = QDate::currentDate();
        const QString client(30, u'W'), person(15, u'W'); // the widest the columns hold
        add(client, "1", QDateTime(today, QTime(14, 0)), QDateTime(today, QTime(15, 0)), person);
        TfrmDashBoard board;
        board.show();
        QTRY_VERIFY_WITH_TIMEOUT(!board.InfoOut(1, 2)->text().isEmpty(), 10000);
        QList<QLabel *> shown;
        for (int c = 0; c < 7; ++c)
            shown << board.boardLabel(1, c);
        for (int c = 0; c < 3; ++c)
            shown << board.InfoOut(1, c);
        for (QLabel *l : shown) {
            // The text is measured with the label's own font, since the columns may differ, and
            // compared with the contents rectangle, which leaves out frame and margins.
            const int width = QFontMetrics(l->font()).horizontalAdvance(l->text());
            QVERIFY2(width <= l->contentsRect().width(), qPrintable(l->objectName()));
        }
        for (QLabel *l : {board.boardLabel(1, 2), board.boardLabel(1, 4), board.InfoOut(1, 0),
                          board.InfoOut(1, 1)}) {
            // Fitting alone would also hold for an empty label or a lone ellipsis, so these four
            // must both end in "…" and still show part of the name.
            QVERIFY2(l->text().endsWith(u'…'), qPrintable(l->objectName()));
            QVERIFY2(l->text().contains("WWW"), qPrintable(l->objectName()));
        }
        // What fits stays whole.
        QCOMPARE(board.boardLabel(1, 3)->text(), QString(" Visita técnica"));
        QCOMPARE(board.boardLabel(1, 6)->text(), QString("Em Visita"));
        QCOMPARE(board.InfoOut(1, 2)->text(), QString("1h"));
    }

    void lateRowBlinksAndImminentOneBeeps()
    {
        const QDateTime late(QDate::currentDate().addDays(1), QTime(10, 0));
        add("ATRASADO", "0", late);
        add("DAQUI A POUCO", "4", late.addSecs(14 * 60));
        // The clock stands still one minute after the first start, so that row is one minute late
        // and the other is still 13 minutes ahead. The lambda copies the time, so it does not
        // depend on this function's locals.
        SetClock([late] { return late.addSecs(60); });
        TfrmDashBoard board;
        board.show();
        QLabel *cell = board.boardLabel(2, 2); // latest first: the late one is row 2
        // Text and background are polled together to catch the lit phase of the blink. The colours
        // are read straight afterwards, before the event loop can switch the phase back.
        QTRY_VERIFY_WITH_TIMEOUT(cell->text() == " ATRASADO" && cell->autoFillBackground(), 10000);
        QCOMPARE(cell->palette().color(QPalette::Window), QColor(255, 0, 0));
        QCOMPARE(cell->palette().color(QPalette::WindowText), QColor(255, 255, 255));
        QTRY_VERIFY(!cell->autoFillBackground()); // and back to its normal look
        QVERIFY(!board.boardLabel(1, 2)->autoFillBackground());
        // The one due in 14 minutes raised the alert: three tones, again and again.
        const QList<Tone> alert = {{440, 200}, {783, 200}, {1568, 200}};
        // A second occurrence of the same three-tone sequence is needed to prove that the alert
        // repeats and was not played just once.
        QTRY_VERIFY_WITH_TIMEOUT(sink->played().count(alert) >= 2, 10000);
    }

    void marqueeShowsTheClock()
    {
        SetClock([] { return QDateTime(QDate(2026, 12, 14), QTime(9, 7)); });
        TfrmDashBoard board;
        board.show();
        QTRY_VERIFY(board.letreiro->text().contains("[ 09:07 ]"));
        const QString before = board.letreiro->text();
        // With the clock frozen at 09:07 the time cannot alter the text, so any difference comes
        // from the scrolling.
        QTRY_VERIFY(board.letreiro->text() != before);
    }

    // The default order lists the latest start first; "Agora" the late ones first (the
    // latest of them first), then the rest from the next one on; equal starts by number.
    void boardOrder_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("latest first")
            << "" << QStringList{"AMANHA",    "DAQUI A 2H (2)", "DAQUI A 2H (1)",
                                 "EM VISITA", "ATRASADO HOJE",  "ATRASADO ONTEM"};
        QTest::newRow("now first")
            << "Agora" << QStringList{"ATRASADO HOJE",  "ATRASADO ONTEM", "EM VISITA",
                                      "DAQUI A 2H (1)", "DAQUI A 2H (2)", "AMANHA"};
    }
    void boardOrder()
    {
        QFETCH(QString, setting);
        QFETCH(QStringList, rows);
        const QDateTime now = QDateTime::currentDateTime();
        // Rounding down to the full hour keeps the fixture clear of the present. At 10:35 the base
        // is 10:00, so the late row starts at 08:00 and the next ones at 12:00, whatever the
        // minute.
        const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
        add("ATRASADO ONTEM", "0", hour.addDays(-1));
        add("ATRASADO HOJE", "4", hour.addSecs(-2 * 3600));
        // This start has passed too, but a visit in progress does not count as late. With "Agora"
        // it is therefore placed among the rest by start time, after both late rows.
        add("EM VISITA", "1", hour.addSecs(-3600));
        add("DAQUI A 2H (1)", "0", hour.addSecs(2 * 3600));
        add("DAQUI A 2H (2)", "0", hour.addSecs(2 * 3600));
        add("AMANHA", "0", hour.addDays(1));
        vgMaquina.DashBoardOrdem = setting;
        // A shared_ptr built from a null pointer and a deleter still runs the deleter at scope
        // exit. That clears the global setting even if a check fails, and after the board,
        // declared later, is destroyed.
        const std::shared_ptr<void> restore(nullptr,
                                            [](void *) { vgMaquina.DashBoardOrdem.clear(); });
        TfrmDashBoard board;
        board.show();
        QTRY_VERIFY_WITH_TIMEOUT(!board.boardLabel(6, 2)->text().isEmpty(), 10000);
        QStringList shown;
        for (int r = 1; r <= 6; ++r)
            shown << board.boardLabel(r, 2)->text().trimmed();
        QCOMPARE(shown, rows);
    }

    // A reload reads only what the board shows and what the alerts may need before the
    // next one, off indexes of its own; against the statement that read every open
    // appointment, the ten rows, the four in visit and every alert are the same.
    void sameBoardAsReadingEveryOpenAppointment_data()
    {
        QTest::addColumn<int>("order");
        QTest::newRow("latest first") << int(BoardOrder::Latest);
        QTest::newRow("now first") << int(BoardOrder::Now);
    }
    void sameBoardAsReadingEveryOpenAppointment()
    {
        QFETCH(int, order);
        const QDateTime now(QDate::currentDate(), QTime::currentTime());
        // Both ways of reading must judge lateness at the same instant; with a running clock a row
        // could change sides between them.
        SetClock([now] { return now; });
        const QDate today = now.date();
        // Late, scheduled and rescheduled, some at the same moment.
        for (int i = 0; i < 14; ++i)
            add(QStringLiteral("ATRASADO %1").arg(i), i % 3 ? "0" : "4",
                now.addSecs(-3600 * (1 + i / 2)).addDays(-i));
        // In visit, between more rows of another open state than the board shows, older
        // and more recent; a row without a state.
        for (int i = 0; i < 6; ++i)
            add(QStringLiteral("VISITA %1").arg(i), "1", now.addDays(-400 + 60 * i),
                now.addDays(-400 + 60 * i).addSecs(5400), QStringLiteral("TEC%1").arg(i));
        // Twelve newer and twelve older pending rows surround the visits, more than the ten board
        // rows on either side. Reading just the first ten in either order would therefore miss the
        // visits.
        for (int i = 0; i < 12; ++i) {
            add(QStringLiteral("PENDENTE ANTIGO %1").arg(i), "3", now.addDays(-1000 - i));
            add(QStringLiteral("PENDENTE %1").arg(i), "3", now.addSecs(-3600 * i));
        }
        // NULL makes the NOT IN test of the full statement yield NULL, so this row is left out
        // although it starts in ten minutes.
        add("SEM ESTADO", QString(), now.addSecs(600));
        // Cancelled today, yesterday and tomorrow; done.
        add("CANCELADO CEDO", "5", QDateTime(today, QTime(0, 0, 30)));
        // Together with the row at 00:00:30 this tests both ends of the day: cancellations at
        // either edge count as today's, those of the neighbouring days do not.
        add("CANCELADO TARDE", "5", QDateTime(today, QTime(23, 59)));
        add("CANCELADO ONTEM", "5", QDateTime(today.addDays(-1), QTime(10, 0)));
        add("CANCELADO AMANHA", "5", QDateTime(today.addDays(1), QTime(10, 0)));
        add("CONCLUIDO", "2", now.addSecs(300));
        // Coming: within the alerts' horizon (every five minutes, two at once) and beyond.
        for (int i = 0; i < 14; ++i)
            add(QStringLiteral("EM BREVE %1").arg(i), i % 2 ? "0" : "4",
                now.addSecs(60 + 300 * (i / 2 * 2)));
        for (int i = 0; i < 12; ++i)
            add(QStringLiteral("MAIS TARDE %1").arg(i), "0", now.addDays(1 + i));

        // Turns a table into the board's rows and entries plus the first visits in table order,
        // stopping at InVisitRows. The cast requires a MemTable, which both callers pass.
        const auto read = [](DataSet &rows) {
            BoardContent c = ReadBoard(static_cast<MemTable &>(rows));
            QList<InVisitTexts> inVisit;
            for (rows.first(); !rows.eof(); rows.next())
                if (Trim(rows.text("ZIM_ST")) == u"1" && inVisit.size() < InVisitRows)
                    inVisit << InVisitFor(rows);
            return std::pair{c, inVisit};
        };
        SharedQuery &q = MDServidor->QryPulse;
        MemTable everything, board;
        // In the "now" order, late rows get 0 and sort first, latest start and highest number
        // leading. Other rows get NULL for those two middle keys, so they tie there and fall
        // through to ascending start and number.
        const QString late = "(ZIM_ST IN ('0','4') AND ZIM_HRINI < $1::timestamp)";
        // The parameter is bound in both orders, and PostgreSQL rejects a bound parameter the
        // statement does not use. The "latest" order therefore names it as a last, constant sort
        // key, which changes nothing.
        q.setSql("SELECT ZIM_ID, ZIM_HRINI, ZIM_HRFIN, ZIM_CLINOME, ZIM_DESCRICAO, "
                 "ZIM_NOMEHABILIDADE, ZIM_TIPO, ZIM_ST FROM ZIMBETA WHERE (ZIM_ST NOT IN "
                 "('2','5')) OR (ZIM_ST = '5' AND CAST(ZIM_HRINI AS DATE) = CURRENT_DATE) "
                 "ORDER BY " +
                     (BoardOrder(order) == BoardOrder::Latest
                          ? QString("ZIM_HRINI DESC, ZIM_ID DESC, $1::timestamp")
                          : "CASE WHEN " + late + " THEN 0 ELSE 1 END, CASE WHEN " + late +
                                " THEN ZIM_HRINI END DESC, CASE WHEN " + late +
                                " THEN ZIM_ID END DESC, ZIM_HRINI, ZIM_ID"),
                 {now.toString("yyyy-MM-dd HH:mm:ss.zzz")});
        q.open();
        ClonarDataSet(q, everything);
        TransfereDadosTabela(q, everything);
        // The rows are already in their own table, so the shared query can be closed here and
        // reused by LoadOpenAppointments() for the second reading.
        q.close();
        const auto [expected, expectedInVisit] = read(everything);
        LoadOpenAppointments(q, board, BoardOrder(order));
        const auto [got, gotInVisit] = read(board);

        QCOMPARE(got.rows.size(), BoardRows);
        QCOMPARE(got.rows, expected.rows);
        QCOMPARE(gotInVisit.size(), InVisitRows);
        QCOMPARE(gotInVisit, expectedInVisit);
        // The rows that may blink are the same ones, in the same places.
        for (int r = 1; r <= BoardRows; ++r)
            QCOMPARE(got.entries.at(r).ID, expected.entries.at(r).ID);
        // Whatever becomes imminent before the pulse worker reads on is on the list.
        const auto imminent = [](const QList<TDadosZimbeta> &entries, const QDateTime &at) {
            QStringList ids;
            for (int r = 1; r < entries.size(); ++r)
                if (CheckAlert(entries.at(r).HrINI, entries.at(r).Status, ToTDateTime(at)).imminent)
                    ids << entries.at(r).ID;
            ids.sort();
            return ids;
        };
        // Steps through the time one reading has to cover, five minutes at a time, stopping where
        // an imminent start could lie beyond the horizon less its margin. At the first step four
        // rows are due, which fits the pairs starting in 60 and 660 seconds.
        for (qint64 ms = 0; ms + AlertHorizonMarginMs + ImminentMs < AlertHorizonMs;
             ms += 5 * 60 * 1000) {
            const QStringList expectedIds = imminent(expected.entries, now.addMSecs(ms));
            QCOMPARE(imminent(got.entries, now.addMSecs(ms)), expectedIds);
            if (ms == 0)
                QCOMPARE(expectedIds.size(), 4); // the fixture does test something
        }
    }

    void changeOnAnotherWorkstationReloadsTheBoard()
    {
        timing().pulseQuietMs = 600000; // only the notification can bring it
        TfrmDashBoard board;
        board.show();
        // Waiting for the first quiet period means the initial load is over before the row exists,
        // so the row cannot appear through that load. The five-second limit below is far shorter
        // than the ten-minute quiet interval.
        QTRY_VERIFY(board.Pulse() && board.Pulse()->quietCount() >= 1);
        add("NOVO CLIENTE", "0", QDateTime(QDate::currentDate().addDays(2), QTime(9, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(board.boardLabel(1, 2)->text(), QString(" NOVO CLIENTE"), 5000);
    }

    void closingStopsTheWorkersAndReleasesTheWindow()
    {
        add("ATRASADO", "0", QDateTime(QDate::currentDate().addDays(-3), QTime(10, 0)));
        // Allocated on the heap because closing makes the window delete itself. QPointer turns
        // null when that happens, which is how the test observes the deletion.
        QPointer<TfrmDashBoard> board = new TfrmDashBoard;
        board->show();
        QTRY_VERIFY_WITH_TIMEOUT(!board->boardLabel(1, 2)->text().isEmpty(), 10000);
        QPointer<thPulse> pulse = board->Pulse();
        board->close();
        // The title is emptied by close() itself, while the object still exists; deletion follows
        // later from the event loop, hence the polling on the next check.
        QVERIFY(board->windowTitle().isEmpty()); // no longer the program's dashboard
        QTRY_VERIFY_WITH_TIMEOUT(board.isNull(), 5000);
        QVERIFY(pulse.isNull());
        // What it read goes with it: a board opened and closed all day keeps nothing.
        QVERIFY(MDServidor->cdsDashBoard.isEmpty());
        QVERIFY(MDServidor->cdsDashBoard.allRows().isEmpty());
        QVERIFY(!MDServidor->QryPulse.isActive());
        QVERIFY(vgDashBoard.isEmpty());
    }

    // A board closed while its worker is between the counter's restart and the read
    // leaves the data module's query and table to the next board.
    void closedBoardLeavesTheSharedTableAlone()
    {
        QSemaphore release;
        // The hook runs while the test thread waits for these flags, so they are atomic, and the
        // semaphore holds the worker at the chosen stage. They are captured by reference and must
        // outlive the worker.
        std::atomic<bool> held{false}, loaded{false};
        QPointer<TfrmDashBoard> board = new TfrmDashBoard;
        // Installed before the board is shown so that the first Restarted stage is not missed. The
        // ten-second limit on the semaphore frees the worker even if nobody releases it.
        board->Pulse()->setStageHook([&](thPulse::Stage s) {
            if (s == thPulse::Stage::Restarted) {
                held = true;
                release.tryAcquire(1, 10000);
            } else if (s == thPulse::Stage::Loaded) {
                loaded = true;
            }
        });
        board->show();
        QTRY_VERIFY_WITH_TIMEOUT(held, 10000);
        board->close();
        // While its worker is held, the closed board must still be counted as closing. Once
        // released, the worker has to end without reaching the Loaded stage.
        QVERIFY(TfrmDashBoard::anyClosing());
        release.release();
        QTRY_VERIFY_WITH_TIMEOUT(board.isNull(), 5000);
        QVERIFY(!loaded);
        QVERIFY(!TfrmDashBoard::anyClosing());
        QVERIFY(!MDServidor->fdcPulse.isOpen()); // nobody left listening
    }

    // A board closed while its worker waits on a server that stopped answering goes out
    // of sight at once, and the next one loads without waiting for that one's deadline.
    void nextBoardNeverWaitsForOneStalledOnTheServer()
    {
        auto proxy = std::make_unique<TcpProxy>(data->db.host(), data->db.port());
        QVERIFY(proxy->listening());
        const PgConnection::Params direct = MDServidor->fdcPulse.params();
        PgConnection::Params relayed;
        // Just the "Server" entry is redirected to the proxy; the other parameters are copied
        // unchanged and in order. The original list is kept so that putBack can restore it on any
        // exit.
        for (const auto &[key, value] : direct)
            relayed.append({key, key == u"Server" ? proxy->address() : value});
        MDServidor->fdcPulse.setParams(relayed);
        const std::shared_ptr<void> putBack(
            nullptr, [direct](void *) { MDServidor->fdcPulse.setParams(direct); });

        const QDateTime start(QDate::currentDate().addDays(2), QTime(9, 0));
        add("PRIMEIRO", "0", start);
        QPointer<TfrmDashBoard> first = new TfrmDashBoard;
        first->show();
        QTRY_COMPARE_WITH_TIMEOUT(first->boardLabel(1, 2)->text(), QString(" PRIMEIRO"), 10000);
        proxy->stallOn("last_value"); // the next poll never comes back
        QTRY_VERIFY_WITH_TIMEOUT(proxy->stalled(), 10000);
        first->close();
        QVERIFY(!first->isVisible());
        QVERIFY(TfrmDashBoard::anyClosing());

        // The insert uses the raw connection, which does not pass through the proxy, so the stall
        // cannot block it. Starting an hour later puts this row above PRIMEIRO.
        add("SEGUNDO", "0", start.addSecs(3600));
        auto second = std::make_unique<TfrmDashBoard>();
        second->show();
        QTRY_COMPARE_WITH_TIMEOUT(second->boardLabel(1, 2)->text(), QString(" SEGUNDO"), 10000);
        // Order matters here: the first board must still exist after the second has loaded, which
        // proves that the second did not wait for it.
        QVERIFY(!first.isNull()); // the first still waits on its server
        QVERIFY(second->Pulse()->isRunning());

        proxy.reset(); // its connection breaks, and its worker ends
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 10000);
        QVERIFY(second->isVisible());
        QCOMPARE(second->boardLabel(1, 2)->text(), QString(" SEGUNDO"));
        second.reset();
        QVERIFY(!TfrmDashBoard::anyClosing());
    }

private:
    // Inserts one appointment, letting the database assign its number, so insertion order decides
    // ties. Empty state and missing end become NULL through nullif. Type and description are
    // fixed, and Qt::ISODate drops milliseconds, so starts are stored in whole seconds.
    void add(const QString &client, const QString &state, const QDateTime &start,
             const QDateTime &end = {}, const QString &person = QStringLiteral("ANA"))
    {
        TestDatabase::query(
            raw.get(),
            "INSERT INTO zimbeta (zim_clinome, zim_hrini, zim_hrfin, zim_st, zim_tipo, "
            "zim_nomehabilidade, zim_descricao) VALUES ($1, $2::timestamp, "
            "nullif($3, '')::timestamp, nullif($4, ''), '1', $5, 'Visita técnica')",
            {client, start.toString(Qt::ISODate),
             end.isValid() ? end.toString(Qt::ISODate) : QString(), state, person});
    }

    std::unique_ptr<DataModuleDatabase> data;
    std::unique_ptr<PGconn, PgConnCloser> raw;
    std::shared_ptr<RecordingToneSink> sink;
    // As a member it exists before initTestCase() runs and lasts until the test object is
    // destroyed, so it spans every test.
    ScopedConfigFile config;
};

QTEST_MAIN(TestDashboard)
#include "tst_dashboard.moc"
