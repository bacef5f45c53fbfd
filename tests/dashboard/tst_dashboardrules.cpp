/*
 * Checks the dashboard's rules without a window: which appointments are late or imminent, what the
 * alert and beep workers do about them, how the marquee turns, where the board goes and when it is
 * offered. Plain rule functions are fed by the _data slots, while the worker tests start a worker,
 * wait for a visible effect and stop it before reading the final result. The clock, tone sink,
 * timings and the vfSndAlerta and vgSair flags are shared by all tests, so init and cleanup reset
 * them around each one.
 */
#include "dashboard/DashboardWorkers.h"
#include "foundation/Clock.h"
#include "foundation/Timing.h"
#include "foundation/uDateUtils.h"
#include "foundation/uSounds.h"

#include <QTest>

namespace {

// Midday leaves room on both sides: the offsets used below, from one hour before to five hours
// after, stay on the same date.
const QDateTime Noon(QDate(2026, 12, 14), QTime(12, 0));

TDateTime at(int secondsFromNoon)
{
    return ToTDateTime(Noon.addSecs(secondsFromNoon));
}

// Sets only the start and the status; the other fields keep the defaults of TDadosZimbeta.
TDadosZimbeta entry(int secondsFromNoon, int status)
{
    TDadosZimbeta e;
    e.HrINI = at(secondsFromNoon);
    e.Status = std::int8_t(status);
    return e;
}

// Notes what the alerts worker paints.
class RecordingAlerts : public AlertView {
public:
    void LimpaPisca() override { ++cleared; }
    void FlagRed(int row, unsigned font, unsigned back, bool blink) override
    {
        // The row is noted before the checks because a failing QCOMPARE returns from this method
        // at once.
        flagged << row;
        QCOMPARE(font, 0xFFFFFFu);
        QCOMPARE(back, 0xFF0000u);
        QVERIFY(blink);
    }
    int cleared = 0;
    QList<int> flagged;
};

} // namespace

class TestDashboardRules : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Scales a fresh Timing, not the current one, so the factor cannot build up from test to
        // test.
        timing() = Timing().scaled(0.01);
        vfSndAlerta = false;
        vgSair = false;
    }
    void cleanup()
    {
        // Runs after a failed test too, so a frozen clock or a recording sink cannot leak into the
        // next one.
        SetClock({});
        SetToneSink({});
        timing() = Timing();
    }

    // Only statuses 0 and 4 can alert. Both limits are strict: a start equal to now is neither
    // late nor imminent, and 899 seconds ahead is imminent while 900 is not.
    void alerts_data()
    {
        QTest::addColumn<int>("seconds"); // start relative to now
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("late");
        QTest::addColumn<bool>("imminent");
        QTest::newRow("started a minute ago") << -60 << 0 << true << false;
        QTest::newRow("rescheduled, a minute ago") << -60 << 4 << true << false;
        QTest::newRow("in 14 minutes") << 14 * 60 << 0 << false << true;
        QTest::newRow("in 14:59.999") << 15 * 60 - 1 << 4 << false << true;
        QTest::newRow("in exactly 15 minutes") << 15 * 60 << 0 << false << false;
        QTest::newRow("in an hour") << 3600 << 0 << false << false;
        QTest::newRow("starts now") << 0 << 0 << false << false;
        QTest::newRow("in visit, late") << -60 << 1 << false << false;
        QTest::newRow("done, late") << -60 << 2 << false << false;
        QTest::newRow("marked late") << -60 << 3 << false << false;
        QTest::newRow("cancelled, soon") << 60 << 5 << false << false;
    }
    void alerts()
    {
        QFETCH(int, seconds);
        QFETCH(int, status);
        // The current time is passed in as noon, so this test needs no SetClock.
        const AlertState a = CheckAlert(at(seconds), status, at(0));
        QTEST(a.late, "late");
        QTEST(a.imminent, "imminent");
    }

    void alertsWorkerPaintsBoardRowsAndRaisesTheFlag()
    {
        SetClock([] { return Noon; });
        // Thirteen entries, indexes 0 to 12, run past the last painted row, 10, so the list can
        // hold alerts that have no row on the board.
        QList<TDadosZimbeta> board(13, entry(5 * 3600, 0)); // later today: nothing
        board[1] = entry(-60, 0);                           // late: blinks
        board[2] = entry(-60, 1);                           // in visit: never
        board[3] = entry(3600, 0);                          // later today: nothing
        board[10] = entry(-3600, 4);                        // late, last row of the board
        board[11] = entry(-60, 0);     // late but off the board: nothing to paint
        board[12] = entry(14 * 60, 0); // imminent off the board: still beeps
        RecordingAlerts view;
        thPassaTempo worker(view, board);
        worker.start();
        // The view is cleared once per pass, so a second clear means that every step of one pass
        // has been carried out.
        QTRY_VERIFY(view.cleared >= 2);
        // Stopped before the rows are read, so the list cannot grow while the loop below walks it.
        worker.stopAndWait();
        QVERIFY(!view.flagged.isEmpty());
        for (int r : view.flagged)
            QVERIFY2(r == 1 || r == 10, qPrintable(QString::number(r)));
        QVERIFY(view.flagged.contains(1) && view.flagged.contains(10));
        QVERIFY(vfSndAlerta);
    }

    void alertsWorkerQuietWithoutDueAppointments()
    {
        SetClock([] { return Noon; });
        // Each dated entry sits just outside the rule: exactly 15 minutes ahead, starting now, and
        // ten minutes past but with status 5.
        QList<TDadosZimbeta> board = {TDadosZimbeta(), entry(15 * 60, 0), entry(0, 0),
                                      entry(-600, 5)};
        RecordingAlerts view;
        thPassaTempo worker(view, board);
        worker.start();
        // Silence cannot be waited for, so several passes are given the chance to paint or raise
        // the flag wrongly.
        QTRY_VERIFY(view.cleared >= 3);
        worker.stopAndWait();
        QVERIFY(view.flagged.isEmpty());
        QVERIFY(!vfSndAlerta);
    }

    void beepSoundsOnlyWhileRaised()
    {
        auto sink = std::make_shared<RecordingToneSink>();
        SetToneSink(sink);
        thBeep beep;
        beep.start();
        QTest::qWait(150); // a few passes of 30 ms
        QVERIFY(sink->played().isEmpty());
        vfSndAlerta = true;
        // A second entry shows that the sound repeats for as long as the flag stays up.
        QTRY_VERIFY(sink->played().size() >= 2);
        beep.stopAndWait();
        // One entry of played() is the whole three-tone sequence, not a single tone.
        QCOMPARE(sink->played().first(), QList<Tone>({{440, 200}, {783, 200}, {1568, 200}}));
    }

    void marqueeKeepsTheClockWhereverItTurns()
    {
        Marquee m;
        QCOMPARE(m.unrotated(),
                 QString(251, u' ') + QStringLiteral("NORVI - Sistemas e Automação  [ 11:48 ] "));
        // The length can be read once because the time always takes five characters, as in 09:05,
        // so a new time never resizes the strip.
        const int length = int(m.unrotated().size());
        const qsizetype bracket = m.unrotated().indexOf(u'[');
        // Turn until the bracket group is split across the end of the strip.
        QString shown;
        // The bracket is at index 281, so 284 steps put the cut after "[ 0": the strip then starts
        // with "9:05 ] " and ends with "[ 0".
        for (int i = 0; i < bracket + 3; ++i)
            shown = m.step(QTime(9, 5));
        QCOMPARE(m.offset(), int(bracket + 3));
        QVERIFY(shown.startsWith(QStringLiteral("9:05 ] ")));
        QVERIFY(shown.endsWith(QStringLiteral("[ 0")));
        // The time changes while its group is split across the ends. It must be replaced in the
        // unrotated text, where the group is whole, and the single bracket counted below shows
        // that no second group was added.
        shown = m.step(QTime(23, 59));
        QCOMPARE(m.unrotated().count(u'['), 1);
        QVERIFY(m.unrotated().contains(QStringLiteral("[ 23:59 ]")));
        QCOMPARE(shown, m.unrotated().mid(m.offset()) + m.unrotated().left(m.offset()));
        QVERIFY(shown.startsWith(QStringLiteral(":59 ] ")));
        QVERIFY(shown.endsWith(QStringLiteral("[ 23")));
        // One character per step; a whole turn comes back to the start.
        for (int i = m.offset(); i < length; ++i)
            shown = m.step(QTime(23, 59));
        QCOMPARE(m.offset(), 0);
        QCOMPARE(shown, m.unrotated());
    }

    // With two monitors, a 1920 by 1080 second one wins, then a first one of that size. If neither
    // fits, the window keeps its x of 300 and only y becomes 1. A single monitor never moves it.
    void placement_data()
    {
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QPoint>("expected"); // (-1, -1): not moved
        const QRect hd0(0, 0, 1920, 1080), hd1(1920, 0, 1920, 1080);
        const QRect wide0(0, 0, 2560, 1440), wide1(2560, 0, 1280, 1024);
        QTest::newRow("one monitor") << QList<QRect>{hd0} << QPoint(-1, -1);
        QTest::newRow("second is full HD") << QList<QRect>{wide0, hd1} << QPoint(1920, 1);
        QTest::newRow("both full HD") << QList<QRect>{hd0, hd1} << QPoint(1920, 1);
        QTest::newRow("only the first") << QList<QRect>{hd0, wide1} << QPoint(0, 1);
        QTest::newRow("neither") << QList<QRect>{wide0, wide1} << QPoint(300, 1);
    }
    void placement()
    {
        QFETCH(QList<QRect>, screens);
        QFETCH(QPoint, expected);
        // An empty result means "leave it where it is". Where a move is expected, it falls back to
        // (0, 0), which no row expects, so it fails the comparison.
        const auto p = DashboardPlacement(screens, QPoint(300, 200));
        if (expected == QPoint(-1, -1))
            QVERIFY(!p);
        else
            QCOMPARE(p.value_or(QPoint()), expected);
    }

    // The prompt needs at least two monitors with one of them full HD, in either position.
    void promptDue_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("switchedOff");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<bool>("due");
        const QRect hd(0, 0, 1920, 1080), other(1920, 0, 1280, 1024);
        QTest::newRow("second monitor full HD")
            << false << false << QList<QRect>{other, hd} << true;
        QTest::newRow("first monitor full HD") << false << false << QList<QRect>{hd, other} << true;
        QTest::newRow("one monitor") << false << false << QList<QRect>{hd} << false;
        QTest::newRow("neither full HD") << false << false << QList<QRect>{other, other} << false;
        // Both monitors qualify here and in the next row, so only the flag can be what holds the
        // prompt back.
        QTest::newRow("board already open") << true << false << QList<QRect>{hd, hd} << false;
        QTest::newRow("switched off here") << false << true << QList<QRect>{hd, hd} << false;
    }
    void promptDue()
    {
        QFETCH(bool, open);
        QFETCH(bool, switchedOff);
        QFETCH(QList<QRect>, screens);
        QTEST(DashboardPromptDue(open, switchedOff, screens), "due");
    }

    // The board's order as the settings file names it; a name of no order is refused.
    void boardOrderSetting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("order"); // -1: refused
        QTest::newRow("absent") << "" << int(BoardOrder::Latest);
        QTest::newRow("latest") << "Recentes" << int(BoardOrder::Latest);
        QTest::newRow("now") << "Agora" << int(BoardOrder::Now);
        QTest::newRow("now, any case and blanks") << " aGORA " << int(BoardOrder::Now);
        QTest::newRow("unknown") << "Primeiro" << -1;
    }
    void boardOrderSetting()
    {
        QFETCH(QString, text);
        QFETCH(int, order);
        const std::optional<BoardOrder> o = BoardOrderFromText(text);
        // A refused name gives an empty optional, not the default order; -1 lets the refusal share
        // the integer column.
        QCOMPARE(o ? int(*o) : -1, order);
    }

    // The count runs from 1 to 61 and then restarts at 1, so 60 comes back every 61 polls: poll 61
    // gives 61, poll 62 gives 1 and poll 121 gives 60 again.
    void quietCountRunsToSixtyOneAndAgain()
    {
        int count = 0;
        QList<int> idle;
        for (int poll = 1; poll <= 200; ++poll) {
            count = NextQuietCount(count);
            if (count == IdleRequestPoll)
                idle << poll;
        }
        QCOMPARE(idle, QList<int>({60, 121, 182}));
    }
};

// No GUI application is created, so the screens are plain rectangles and the tests need no
// display.
QTEST_GUILESS_MAIN(TestDashboardRules)
#include "tst_dashboardrules.moc"
