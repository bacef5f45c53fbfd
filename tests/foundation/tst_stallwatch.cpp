#include "foundation/StallWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Keeps the thread from its event loop for the time, as slow work on the windows' thread
// would.
void busy(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
    }
}

// Lets the watch's timer tick, so that the gap before it is judged.
void letItTick()
{
    QTest::qWait(3 * StallWatch::tickMs);
}

} // namespace

class TestStallWatch : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        StallWatch::stop();
        StallWatch::reset();
    }

    // Far past and well under the threshold of 100 ms, so that a slow machine cannot turn
    // one case into the other.
    void gapsPastTheThresholdAreNamed_data()
    {
        QTest::addColumn<int>("busyMs");
        QTest::addColumn<QStringList>("labels"); // the activities, outermost first
        QTest::addColumn<QString>("expected");   // the stall's name; empty: no stall
        QTest::newRow("long activity") << 250 << QStringList{"report layout"} << "report layout";
        QTest::newRow("short activity") << 20 << QStringList{"report layout"} << QString();
        QTest::newRow("nothing marked") << 250 << QStringList{} << "unmarked";
        QTest::newRow("nested activities")
            << 250 << QStringList{"opening the panel", "SQL: SELECT count(*)"}
            << "opening the panel > SQL: SELECT count(*)";
    }
    void gapsPastTheThresholdAreNamed()
    {
        QFETCH(int, busyMs);
        QFETCH(QStringList, labels);
        QFETCH(QString, expected);
        StallWatch::start(100);
        letItTick();
        {
            std::vector<std::unique_ptr<StallWatch::Activity>> open;
            for (const QString &label : labels)
                open.push_back(std::make_unique<StallWatch::Activity>(label));
            busy(busyMs);
            while (!open.empty())
                open.pop_back(); // innermost first, as scopes end
        }
        letItTick();
        const QList<StallWatch::Stall> stalls = StallWatch::stalls();
        if (expected.isEmpty()) {
            QVERIFY(stalls.isEmpty());
            QCOMPARE(StallWatch::longest().lengthMs, 0);
            return;
        }
        QCOMPARE(stalls.size(), 1);
        QCOMPARE(stalls.first().what, expected);
        QVERIFY(stalls.first().lengthMs >= busyMs);
        QCOMPARE(StallWatch::longest().what, expected);
        StallWatch::reset();
        QVERIFY(StallWatch::stalls().isEmpty());
    }

    // The longest of several activities in one gap names it; one that ended before the
    // last tick does not, nor one inside it that took only a small part of its time.
    void theLongestActivityOfTheGapNamesIt()
    {
        StallWatch::start(100);
        {
            StallWatch::Activity before("before the gap");
        }
        letItTick();
        {
            StallWatch::Activity a("short one");
            busy(30);
        }
        {
            StallWatch::Activity b("long one");
            {
                StallWatch::Activity inside("a moment inside");
                busy(10);
            }
            busy(200);
        }
        letItTick();
        const QList<StallWatch::Stall> stalls = StallWatch::stalls();
        QCOMPARE(stalls.size(), 1);
        QCOMPARE(stalls.first().what, QString("long one"));
        QVERIFY(stalls.first().whatMs >= 200);
    }

    // Work on another thread stalls nothing here and is never named.
    void otherThreadsAreIgnored()
    {
        StallWatch::start(100);
        std::thread worker([] {
            StallWatch::Activity a("on a worker");
            busy(20);
        });
        worker.join();
        busy(250);
        letItTick();
        const QList<StallWatch::Stall> stalls = StallWatch::stalls();
        QCOMPARE(stalls.size(), 1);
        QCOMPARE(stalls.first().what, QString("unmarked"));
    }

    // Not started: no label is made, nothing is kept.
    void idleWatchKeepsNothing()
    {
        bool made = false;
        {
            StallWatch::Activity a([&] {
                made = true;
                return QString("never");
            });
            busy(150);
        }
        QVERIFY(!made);
        QVERIFY(StallWatch::stalls().isEmpty());
    }

    void statementLabels_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("label");
        QTest::newRow("short") << "SELECT 1"
                               << "SQL: SELECT 1";
        QTest::newRow("white space") << "SELECT *\n    FROM zimbeta\tWHERE x"
                                     << "SQL: SELECT * FROM zimbeta WHERE x";
        QTest::newRow("long") << "SELECT " + QString(100, 'a')
                              << "SQL: SELECT " + QString(63, 'a') + "...";
    }
    void statementLabels()
    {
        QFETCH(QString, sql);
        QFETCH(QString, label);
        QCOMPARE(StallWatch::statementLabel(sql), label);
    }
};

QTEST_GUILESS_MAIN(TestStallWatch)
#include "tst_stallwatch.moc"
