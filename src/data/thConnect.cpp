/*
 * Worker that counts down, tries to reopen the server connection, and repeats until it succeeds or
 * is stopped. View updates go through synchronize, while attemptNow can cut the wait short through
 * a shared flag.
 */
#include "thConnect.h"

#include "foundation/Timing.h"
#include "uDBFunc.h"
#include "uMDServidor.h"

thConnect::thConnect(ReconnectView &view, QObject *parent)
    : Worker(parent)
    , m_view(view)
    , m_countdown(timing().reconnectCountdown)
{}

// Stops the worker while the members that execute uses still exist.
thConnect::~thConnect()
{
    stopAndWait();
}

// The flag is set before the wake, so the loop finds it when its sleep ends.
void thConnect::attemptNow()
{
    m_attemptNow = true;
    wake();
}

void thConnect::execute()
{
    MDServidor->SrvConnect1.close();
    while (!stopRequested() && m_countdown > 0) {
        if (!m_attemptNow && !sleepFor(timing().reconnectStepMs))
            break; // cancelled
        // Reading and clearing in one step makes a request count once; a countdown of 1 starts the
        // attempt in this same pass.
        if (m_attemptNow.exchange(false))
            m_countdown = 1;
        else
            m_countdown -= 1;
        const int left = m_countdown;
        synchronize([&] {
            m_view.showMessage(QStringLiteral("Nova tentativa em ") + QString::number(left) +
                               QStringLiteral(" segundos..."));
        });
        if (left != 1)
            continue;
        synchronize([&] { m_view.showState(ReconnectState::Connecting); });
        bool connected = false;
        try {
            MDServidor->SrvConnect1.open();
            connected = ConnectServ();
            // An exception here also counts as failure, even after ConnectServ returned true.
            ConnectLocal();
        } catch (const std::exception &) {
            connected = false;
        }
        if (stopRequested())
            break;
        if (!connected) {
            synchronize([&] { m_view.showState(ReconnectState::Failure); });
            // Refilling the countdown keeps the loop going after a failure.
            m_countdown = timing().reconnectCountdown;
            continue;
        }
        // Of a list of servers, the one that took the connection: after a switch to a
        // standby, the user sees where the work now goes.
        const QString reached = MDServidor->SrvConnect1.serverReached();
        synchronize([&] {
            m_view.showState(ReconnectState::Connected);
            if (!reached.isEmpty())
                m_view.showMessage(QStringLiteral("Conectado a ") + reached);
        });
        sleepFor(timing().reconnectDoneMs);
        synchronize([&] { m_view.closeWindow(); });
        return;
    }
}
