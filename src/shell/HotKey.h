#pragma once

// The global Scroll Lock hot key (X11): each press anywhere on the desktop is reported,
// whichever program is active. Without an X11 display it reports nothing.

#include <QThread>

#include <atomic>

class ScrollLockWatcher : public QThread {
    Q_OBJECT
public:
    explicit ScrollLockWatcher(QObject *parent = nullptr);
    ~ScrollLockWatcher() override;
    void stop();

signals:
    void pressed();

protected:
    void run() override;

private:
    std::atomic<bool> m_stop{false};
    int m_wakePipe[2] = {-1, -1};
};
