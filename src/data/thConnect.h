#pragma once

// The reconnect worker behind the reconnect window: counts down from 15 one second at a
// time and tries to open the main connection when the count reaches 1; after a failure
// it starts again, after a success it closes the window. F5 asks for an attempt at once.

#include "foundation/Worker.h"

#include <atomic>

enum class ReconnectState { Initial, Connecting, Failure, Connected };

// The window side; every call is made on the user-interface thread.
class ReconnectView {
public:
    virtual ~ReconnectView() = default;
    virtual void showState(ReconnectState state) = 0;
    virtual void showMessage(const QString &text) = 0;
    virtual void closeWindow() = 0;
};

class thConnect : public Worker {
    Q_OBJECT
public:
    explicit thConnect(ReconnectView &view, QObject *parent = nullptr);
    ~thConnect() override;

    // F5: an attempt now, without waiting for the countdown.
    void attemptNow();

protected:
    void execute() override;

private:
    ReconnectView &m_view;
    std::atomic<int> m_countdown;
    std::atomic<bool> m_attemptNow{false};
};
