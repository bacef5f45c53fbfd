#include "AgendaPulse.h"

#include "data/uDBFunc.h"

#include <QElapsedTimer>

#include <mutex>

namespace {

// How long one wait for a notification lasts: a stop request is seen within it.
constexpr int WaitSliceMs = 200;

} // namespace

AgendaPulse::AgendaPulse(PgConnection::Params params, QObject *parent)
    : Worker(parent)
    , m_params(std::move(params))
{}

AgendaPulse::~AgendaPulse()
{
    requestStop();
    // A check waiting for a server that stalls ends now rather than at its deadline.
    m_connection.cancelRunning();
    stopAndWait();
}

std::shared_ptr<AgendaPulse> AgendaPulse::shared(const PgConnection::Params &params)
{
    static std::mutex mutex;
    static std::weak_ptr<AgendaPulse> current;
    std::lock_guard lock(mutex);
    if (std::shared_ptr<AgendaPulse> p = current.lock(); p && p->params() == params)
        return p;
    auto p = std::make_shared<AgendaPulse>(params);
    p->start(QThread::LowPriority);
    current = p;
    return p;
}

QString AgendaPulse::serverReached() const
{
    std::lock_guard lock(m_serverMutex);
    return m_server;
}

void AgendaPulse::setOnline(bool online)
{
    if (m_online.exchange(online) != online)
        emit onlineChanged(online);
}

void AgendaPulse::execute()
{
    int retryMs = 250;
    bool wasOffline = false;
    QElapsedTimer sinceCheck;
    while (!stopRequested()) {
        try {
            if (!m_connection.isOpen()) {
                m_connection.close();
                m_connection.setParams(m_params);
                m_connection.open();
                m_connection.listen(PulseChannel);
                {
                    const QString reached = m_connection.serverReached();
                    std::lock_guard lock(m_serverMutex);
                    m_server = reached;
                }
                sinceCheck.start();
                retryMs = 250;
                setOnline(true);
                // What was written while nobody listened.
                if (wasOffline)
                    emit changed();
                wasOffline = false;
            }
            if (!m_connection.waitForNotifications(WaitSliceMs).isEmpty()) {
                emit changed();
                continue;
            }
            if (!m_connection.isOpen())
                throw DbError(QStringLiteral("08006"), QStringLiteral("connection lost"));
            // A server that stopped answering keeps the socket quiet: only a statement
            // with its deadline finds out.
            if (sinceCheck.elapsed() >= CheckEveryMs) {
                m_connection.exec(QStringLiteral("SELECT 1"));
                sinceCheck.restart();
            }
        } catch (const std::exception &) {
            if (stopRequested())
                break;
            m_connection.close();
            wasOffline = true;
            setOnline(false);
            sleepFor(retryMs);
            retryMs = qMin(retryMs * 2, RetryAtMostMs);
        }
    }
    m_connection.close();
}
