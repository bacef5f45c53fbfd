#include "shell/SingleInstance.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// A later start runs in a thread of its own, as it would in a process of its own,
// while this thread answers for the running instance.
SingleInstance::Outcome claimElsewhere(const QString &folder)
{
    SingleInstance::Outcome outcome{};
    QThread *t = QThread::create([&] { outcome = SingleInstance("Zimbeta", folder).claim(); });
    t->start();
    while (!t->wait(5))
        QCoreApplication::processEvents();
    delete t;
    return outcome;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void secondStart()
    {
        QTemporaryDir dir;
        SingleInstance first("Zimbeta", dir.path());
        QCOMPARE(first.claim(), SingleInstance::Outcome::First);
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);

        QCOMPARE(claimElsewhere(dir.path()), SingleInstance::Outcome::BroughtForward);
        QTRY_COMPARE(raised.count(), 1);

        bool dashboard = true;
        first.setDashboardCheck([&] { return dashboard; });
        QCOMPARE(claimElsewhere(dir.path()), SingleInstance::Outcome::BesideDashboard);
        QCOMPARE(raised.count(), 1);
    }

    // The update's restart script asks the running instance to quit: it is told once,
    // and the asker waits for no process of its own.
    void quitRequest()
    {
        QTemporaryDir dir;
        SingleInstance first("Zimbeta", dir.path());
        QCOMPARE(first.claim(), SingleInstance::Outcome::First);
        QSignalSpy quit(&first, &SingleInstance::quitRequested);
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);
        int running = -1;
        QThread *t = QThread::create(
            [&] { running = SingleInstance::quitRunning("Zimbeta", dir.path(), 5000); });
        t->start();
        while (!t->wait(5))
            QCoreApplication::processEvents();
        delete t;
        QCOMPARE(running, 0);
        QCOMPARE(quit.count(), 1);
        QCOMPARE(raised.count(), 0);
        // Nobody listening: nothing to wait for.
        QTemporaryDir empty;
        QCOMPARE(SingleInstance::quitRunning("Zimbeta", empty.path(), 1000), 0);
    }

    void lockGoesWithItsOwner()
    {
        QTemporaryDir dir;
        {
            SingleInstance first("Zimbeta", dir.path());
            QCOMPARE(first.claim(), SingleInstance::Outcome::First);
        }
        SingleInstance again("Zimbeta", dir.path());
        QCOMPARE(again.claim(), SingleInstance::Outcome::First);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
