#include "Worker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QPointer>
#include <QWaitCondition>

#include <deque>
#include <exception>

namespace {

struct PendingCall {
    const std::function<void()> *fn;
    std::exception_ptr error;
    bool done = false;
};

// One queue for the synchronised steps of all workers. The mutex also guards the
// sleeps of the workers and the done marks; the condition wakes whoever waits on
// any of them.
QMutex queueMutex;
QWaitCondition queueChanged;
std::deque<PendingCall *> queue;

bool onUserInterfaceThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Receives the "steps are waiting" event on the user-interface thread.
QObject *dispatcher()
{
    static QPointer<QObject> object;
    if (!object) {
        object = new QObject;
        object->moveToThread(QCoreApplication::instance()->thread());
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, object.data(),
                         &QObject::deleteLater);
    }
    return object;
}

} // namespace

Worker::Worker(QObject *parent)
    : QThread(parent)
{}

Worker::~Worker()
{
    stopAndWait();
}

void Worker::requestStop()
{
    QMutexLocker lock(&queueMutex);
    m_stop = true;
    queueChanged.wakeAll();
}

void Worker::wake()
{
    QMutexLocker lock(&queueMutex);
    m_woken = true;
    queueChanged.wakeAll();
}

bool Worker::sleepFor(int ms)
{
    QDeadlineTimer deadline(ms);
    QMutexLocker lock(&queueMutex);
    while (!m_stop && !m_woken && !deadline.hasExpired())
        queueChanged.wait(&queueMutex, deadline);
    m_woken = false;
    return !m_stop;
}

void Worker::run()
{
    execute();
    QMutexLocker lock(&queueMutex);
    queueChanged.wakeAll(); // whoever waits for this worker looks again
}

void Worker::synchronize(const std::function<void()> &fn)
{
    if (onUserInterfaceThread()) {
        fn();
        return;
    }
    PendingCall call{&fn, nullptr};
    {
        QMutexLocker lock(&queueMutex);
        queue.push_back(&call);
        queueChanged.wakeAll();
    }
    QMetaObject::invokeMethod(dispatcher(), &Worker::serveSynchronized, Qt::QueuedConnection);
    {
        QMutexLocker lock(&queueMutex);
        while (!call.done)
            queueChanged.wait(&queueMutex);
    }
    if (call.error)
        std::rethrow_exception(call.error);
}

void Worker::serveSynchronized()
{
    for (;;) {
        PendingCall *call = nullptr;
        {
            QMutexLocker lock(&queueMutex);
            if (queue.empty())
                return;
            call = queue.front();
            queue.pop_front();
        }
        try {
            (*call->fn)();
        } catch (...) {
            call->error = std::current_exception();
        }
        QMutexLocker lock(&queueMutex);
        call->done = true;
        queueChanged.wakeAll();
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
        QMutexLocker lock(&queueMutex);
        if (isFinished() || !isRunning())
            return;
        if (queue.empty())
            queueChanged.wait(&queueMutex, 50);
    }
}

void Worker::stopAndWait()
{
    requestStop();
    waitServing();
}
