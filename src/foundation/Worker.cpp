#include "Worker.h"

#include "StallWatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <deque>
#include <exception>
#include <set>
#include <typeinfo>

namespace {

struct PendingCall {
    const std::function<void()> *fn;
    const char *worker; // the mangled class of the thread that asked, to name the step
    std::exception_ptr error;
    bool running = false; // taken by the user-interface thread: its caller must wait
    bool done = false;
};

// One queue for the synchronised steps of all workers. The mutex also guards the
// sleeps of the workers and the done marks; the condition wakes whoever waits on
// any of them. They are never destroyed: a worker may still wait on them while the
// process ends, and destroying a condition that has waiters blocks.
QMutex &queueMutex()
{
    static auto *m = new QMutex;
    return *m;
}
QWaitCondition &queueChanged()
{
    static auto *c = new QWaitCondition;
    return *c;
}
std::deque<PendingCall *> &pending()
{
    static auto *q = new std::deque<PendingCall *>;
    return *q;
}

// Set once the application object is gone: nobody serves synchronised steps any more,
// so a worker asking for one gives up instead of waiting for ever.
std::atomic<bool> userInterfaceGone{false};
// Set when the program is ending: the windows are going, no step of theirs may run.
std::atomic<bool> userInterfaceShut{false};

// Every worker alive, so that the end of the program can stop them all.
std::set<Worker *> &liveWorkers()
{
    static auto *workers = new std::set<Worker *>;
    return *workers;
}

bool onUserInterfaceThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Receives the "steps are waiting" event on the user-interface thread. Made once, on first
// use from whichever thread, and kept to the end.
QObject *dispatcher()
{
    static QObject *object = [] {
        auto *o = new QObject;
        o->moveToThread(QCoreApplication::instance()->thread());
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] {
            QMutexLocker lock(&queueMutex());
            userInterfaceGone = true;
            queueChanged().wakeAll();
        });
        return o;
    }();
    return object;
}

} // namespace

Worker::Worker(QObject *parent)
    : QThread(parent)
{
    QMutexLocker lock(&queueMutex());
    liveWorkers().insert(this);
}

Worker::~Worker()
{
    stopAndWait();
    QMutexLocker lock(&queueMutex());
    liveWorkers().erase(this);
}

void Worker::closeUserInterface()
{
    QMutexLocker lock(&queueMutex());
    userInterfaceShut = true;
    for (Worker *w : liveWorkers())
        w->m_stop = true;
    queueChanged().wakeAll();
}

void Worker::reopenUserInterface()
{
    QMutexLocker lock(&queueMutex());
    userInterfaceShut = false;
}

bool Worker::userInterfaceClosed()
{
    return userInterfaceGone || userInterfaceShut;
}

bool Worker::waitForAll(int ms)
{
    QDeadlineTimer deadline(ms);
    QMutexLocker lock(&queueMutex());
    for (;;) {
        const bool running = std::any_of(liveWorkers().begin(), liveWorkers().end(),
                                         [](const Worker *w) { return w->isRunning(); });
        if (!running)
            return true;
        if (deadline.hasExpired())
            return false;
        queueChanged().wait(&queueMutex(),
                            QDeadlineTimer(qMin<qint64>(20, deadline.remainingTime())));
    }
}

void Worker::requestStop()
{
    QMutexLocker lock(&queueMutex());
    m_stop = true;
    queueChanged().wakeAll();
}

void Worker::wake()
{
    QMutexLocker lock(&queueMutex());
    m_woken = true;
    queueChanged().wakeAll();
}

bool Worker::sleepFor(int ms)
{
    QDeadlineTimer deadline(ms);
    QMutexLocker lock(&queueMutex());
    while (!m_stop && !m_woken && !deadline.hasExpired())
        queueChanged().wait(&queueMutex(), deadline);
    m_woken = false;
    return !m_stop;
}

void Worker::run()
{
    execute();
    QMutexLocker lock(&queueMutex());
    queueChanged().wakeAll(); // whoever waits for this worker looks again
}

void Worker::synchronize(const std::function<void()> &fn)
{
    if (userInterfaceClosed())
        return; // the windows are gone, or going, with the program
    if (onUserInterfaceThread()) {
        fn();
        return;
    }
    PendingCall call{&fn, typeid(*QThread::currentThread()).name(), nullptr};
    QObject *target = dispatcher();
    {
        QMutexLocker lock(&queueMutex());
        if (userInterfaceClosed())
            return;
        pending().push_back(&call);
        queueChanged().wakeAll();
    }
    QMetaObject::invokeMethod(target, &Worker::serveSynchronized, Qt::QueuedConnection);
    {
        QMutexLocker lock(&queueMutex());
        // Once the windows close, a step not yet begun is given up; one that runs is
        // waited for, as it uses this frame.
        while (!call.done && !(userInterfaceClosed() && !call.running))
            queueChanged().wait(&queueMutex());
        if (!call.done) { // the program is ending: the step will never run
            pending().erase(std::remove(pending().begin(), pending().end(), &call),
                            pending().end());
            return;
        }
    }
    if (call.error)
        std::rethrow_exception(call.error);
}

void Worker::serveSynchronized()
{
    for (;;) {
        PendingCall *call = nullptr;
        {
            QMutexLocker lock(&queueMutex());
            if (pending().empty() || userInterfaceClosed())
                return;
            call = pending().front();
            pending().pop_front();
            call->running = true;
        }
        try {
            const StallWatch::Activity step([call]() -> QString {
                int status = 0;
                char *name = abi::__cxa_demangle(call->worker, nullptr, nullptr, &status);
                const QString label =
                    QStringLiteral("step of ") + QString::fromLatin1(name ? name : call->worker);
                free(name);
                return label;
            });
            (*call->fn)();
        } catch (...) {
            call->error = std::current_exception();
        }
        QMutexLocker lock(&queueMutex());
        call->done = true;
        queueChanged().wakeAll();
    }
}

void Worker::waitServing()
{
    if (!onUserInterfaceThread()) {
        wait();
        return;
    }
    for (;;) {
        serveSynchronized();
        QMutexLocker lock(&queueMutex());
        if (isFinished() || !isRunning())
            return;
        if (pending().empty())
            queueChanged().wait(&queueMutex(), 50);
    }
}

void Worker::stopAndWait()
{
    requestStop();
    waitServing();
}
