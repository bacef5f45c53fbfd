#pragma once

// A TCP relay between the program and the test server, on a thread of its own, that can
// misbehave on cue the way a network does: stop forwarding in the middle of a statement
// (connections stay open and acknowledged, nothing comes back), or let a statement
// through and lose the server's answer by cutting the connection.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

class TcpProxy {
public:
    // Relays 127.0.0.1:port() to host:port.
    TcpProxy(const QString &host, int port);
    ~TcpProxy();
    TcpProxy(const TcpProxy &) = delete;
    TcpProxy &operator=(const TcpProxy &) = delete;

    bool listening() const { return m_port > 0; }
    int port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // Forwards everything (the start).
    void forward();
    // From now on forwards nothing either way, on every connection, new ones included;
    // the sockets stay open.
    void stall();
    // Forwards until a client message contains pattern; that message and everything
    // after it is held back, as stall() does.
    void stallOn(const QByteArray &pattern);
    // The next `times` client messages that contain `pattern` go through to the server;
    // the server's answer to each is dropped and that connection closed at both ends.
    // Other traffic is forwarded.
    // With thenStall, the relay stalls once the last of them is cut (a server that went
    // away with the answer).
    void cutAfterReplyTo(const QByteArray &pattern, int times = 1, bool thenStall = false);
    // Whether it forwards nothing now (stall(), or stallOn()'s message came).
    bool stalled();
    // Connections cut so far.
    int cuts() const { return m_cuts; }

private:
    void run();

    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    QByteArray m_upstreamHost;
    int m_upstreamPort = 0;

    std::mutex m_mutex; // guards the settings below
    bool m_stalled = false;
    QByteArray m_cutPattern;
    QByteArray m_stallPattern;
    int m_cutsLeft = 0;
    bool m_stallAfterCuts = false;
    std::atomic<int> m_cuts{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
