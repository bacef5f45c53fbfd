#pragma once

// Base of every worker thread. A worker never touches a window: it hands a step to the
// user-interface thread with synchronize() and waits for it. Its loop checks
// stopRequested() at the top of each pass, and its sleeps end early on a stop request,
// so closing never waits out a long pause.

#include <QThread>

#include <atomic>
#include <functional>

class Worker : public QThread {
    Q_OBJECT
public:
    explicit Worker(QObject *parent = nullptr);
    // Requests a stop and waits for the end (serving synchronised steps meanwhile). A
    // derived worker must do the same in its own destructor: by the time this one runs,
    // the derived part the thread may still be using is gone.
    ~Worker() override;

    void requestStop();
    bool stopRequested() const { return m_stop.load(); }
    // Ends the current (or the next) sleepFor early, without a stop request.
    void wake();

    // Waits until the worker has ended. On the user-interface thread the synchronised
    // steps of any worker keep running meanwhile, so a worker inside synchronize()
    // cannot deadlock the wait.
    void waitServing();
    void stopAndWait();

    // Runs fn on the user-interface thread and waits for it; inline when already there
    // (or when there is no application object). An exception thrown by fn reaches the
    // caller.
    static void synchronize(const std::function<void()> &fn);
    // Runs the synchronised steps waiting now; for the user-interface thread.
    static void serveSynchronized();

    // The program is ending: from now on synchronised steps are not run (the waiting
    // workers give up on them) and every worker is asked to stop.
    static void closeUserInterface();
    // Windows may be served again (a new program in the same process: tests).
    static void reopenUserInterface();
    static bool userInterfaceClosed();
    // Waits up to ms milliseconds for every worker to end; true when none runs any more.
    static bool waitForAll(int ms);

protected:
    virtual void execute() = 0;
    // Sleeps up to ms milliseconds, less when woken; returns false on a stop request.
    bool sleepFor(int ms);

private:
    void run() final;

    std::atomic<bool> m_stop{false};
    bool m_woken = false; // guarded by the queue mutex
};
