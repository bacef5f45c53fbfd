#pragma once

// What keeps a window current with the appointments: a connection of its own that
// listens on the channel every write to the appointments notifies, and says so when one
// comes. It also tells whether the server is there: a connection that breaks, or a server
// that stops answering its periodic check within the statement deadline, counts as
// offline until a new connection listens again; then one more change is announced, for
// whatever was written meanwhile.
//
// One listener serves every window of the program that asks for one with the same
// connection parameters (the week boards, the main panel's tiles).

#include "data/PgConnection.h"
#include "foundation/Worker.h"

#include <atomic>
#include <memory>
#include <mutex>

class AgendaPulse : public Worker {
    Q_OBJECT
public:
    explicit AgendaPulse(PgConnection::Params params, QObject *parent = nullptr);
    ~AgendaPulse() override;

    // The listener for these parameters, started, shared while anyone holds it.
    static std::shared_ptr<AgendaPulse> shared(const PgConnection::Params &params);

    bool isOnline() const { return m_online.load(); }
    // The server the listener reached last, "host:port" (of a list of servers, the one
    // that accepts writes); empty before the first connection.
    QString serverReached() const;
    const PgConnection::Params &params() const { return m_params; }

    // How often a listening connection is checked, and the longest wait between two
    // attempts to connect again.
    static constexpr int CheckEveryMs = 3000;
    static constexpr int RetryAtMostMs = 3000;

signals:
    // Some workstation wrote to the appointments (or the listener came back online).
    void changed();
    void onlineChanged(bool online);

protected:
    void execute() override;

private:
    void setOnline(bool online);

    const PgConnection::Params m_params;
    PgConnection m_connection;
    std::atomic<bool> m_online{false};
    mutable std::mutex m_serverMutex;
    QString m_server;
};
