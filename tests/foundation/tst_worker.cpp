/*
 * Exercises the worker thread: steps handed to the main thread, sleeps that a stop cuts short, and
 * exceptions crossing back, with a check of the scaled timing values at the end. Each worker test
 * wraps a lambda in FnWorker, starts it, and then either runs the event loop or calls a waiting
 * method that serves steps, since a synchronised step can finish only if the main thread runs it.
 */
#include "foundation/Timing.h"
#include "foundation/Worker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <functional>

namespace {

class FnWorker : public Worker {
public:
    explicit FnWorker(std::function<void(FnWorker &)> body)
        : body(std::move(body))
    {}
    // Stops the thread here, while body still exists and execute() still resolves to this class;
    // in the base destructor both would already be gone.
    ~FnWorker() override { stopAndWait(); }
    using Worker::sleepFor;
    std::function<void(FnWorker &)> body;

protected:
    void execute() override { body(*this); }
};

} // namespace

class TestWorker : public QObject {
    Q_OBJECT
private slots:
    void synchronizedStepRunsOnMainThread()
    {
        QThread *seen = nullptr;
        int value = 0;
        FnWorker w([&](FnWorker &) {
            Worker::synchronize([&] {
                seen = QThread::currentThread();
                value = 42;
            });
            value += 1; // the worker continues only after the step ran
        });
        w.start();
        QTRY_VERIFY(w.isFinished()); // the event loop serves the step
        QCOMPARE(seen, QCoreApplication::instance()->thread());
        QCOMPARE(value, 43);
        // On the main thread the step runs inline.
        Worker::synchronize([&] { value = 7; });
        QCOMPARE(value, 7);
    }

    void stopWakesLongSleep()
    {
        std::atomic<bool> woke{false};
        // sleepFor() returns false when a stop cuts it short and true when the time runs out, so
        // woke becomes true only on an early wake.
        FnWorker w([&](FnWorker &self) { woke = !self.sleepFor(60000); });
        w.start();
        // Gives the worker time to enter its sleep, so that the stop has a running sleep to
        // interrupt.
        QTest::qWait(50);
        QElapsedTimer t;
        t.start();
        w.stopAndWait();
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(woke.load());
    }

    void sleepRunsItsCourse()
    {
        bool completed = false;
        FnWorker w([&](FnWorker &self) { completed = self.sleepFor(30); });
        w.start();
        w.waitServing();
        QVERIFY(completed);
    }

    void waitingServesSteps()
    {
        // The main thread waits without an event loop while the worker, looping until
        // stopped, needs synchronised steps: no deadlock, every step runs.
        int steps = 0;
        FnWorker w([&](FnWorker &self) {
            while (!self.stopRequested()) {
                Worker::synchronize([&] { ++steps; });
                self.sleepFor(1);
            }
            Worker::synchronize([&] { ++steps; }); // a last step after the stop
        });
        w.start();
        // Here the event loop serves the steps; stopAndWait() must then serve them itself,
        // including the last one, or both threads would wait for each other.
        QTRY_VERIFY(steps > 3);
        w.stopAndWait();
        QVERIFY(w.isFinished());
        // The count must not move once events are processed, which shows that no step was left
        // queued after the worker finished.
        const int after = steps;
        QCoreApplication::processEvents();
        QCOMPARE(steps, after);
    }

    void stepExceptionReachesWorker()
    {
        QString caught;
        FnWorker w([&](FnWorker &) {
            try {
                Worker::synchronize([] { throw std::runtime_error("falhou"); });
            } catch (const std::runtime_error &e) {
                caught = QString::fromUtf8(e.what());
            }
        });
        w.start();
        w.waitServing();
        QCOMPARE(caught, QString("falhou"));
    }

    void destroyingStopsTheWorker()
    {
        auto *w = new FnWorker([](FnWorker &self) {
            while (!self.stopRequested())
                self.sleepFor(60000);
        });
        w->start();
        QElapsedTimer t;
        t.start();
        delete w;
        QVERIFY(t.elapsed() < 1000);
    }

    void timingScales()
    {
        const Timing t;
        QCOMPARE(t.pulseQuietMs, 5000);
        QCOMPARE(t.reconnectCountdown, 15);
        // Times in milliseconds shrink, 5000 * 0.01 = 50, while the countdown is a count and stays
        // 15.
        const Timing fast = t.scaled(0.01);
        QCOMPARE(fast.pulseQuietMs, 50);
        QCOMPARE(fast.pulseRetryMs, 600);
        QCOMPARE(fast.hotKeyPollMs, 1);
        QCOMPARE(fast.reconnectCountdown, 15);
        QCOMPARE(&timing(), &timing());
    }
};

QTEST_GUILESS_MAIN(TestWorker)
#include "tst_worker.moc"
