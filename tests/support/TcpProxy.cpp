/*
 * Relays TCP connections on one thread, which accepts clients on a loopback port and opens an
 * upstream connection for each. run() works in rounds: it reads the stall flag, polls the sockets,
 * then passes on what arrived or drops it as the settings say. The test's thread changes those
 * settings under m_mutex, and the relay thread itself updates them when a pattern matches. The
 * destructor stops and joins the thread before closing the descriptors it uses.
 */
#include "TcpProxy.h"

#include <QList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

// A pair with either descriptor at -1 is finished and is removed at the end of the round.
struct Pair {
    int client = -1;
    int server = -1;
    bool cutPending = false; // the next answer of the server is dropped, then both close
};

// Resetting to -1 makes a second call harmless; the old number could by then belong to another
// socket.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// send() may take only part of the data, so it loops until all is out. MSG_NOSIGNAL turns a
// vanished peer into an error return instead of a SIGPIPE that would end the test program.
bool sendAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

int connectTo(const QByteArray &host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    // Tries each resolved address until one connects: if localhost gives ::1 first and that
    // refuses, closeFd() puts fd back to -1 and the loop goes on to 127.0.0.1.
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0)
            closeFd(fd);
    }
    freeaddrinfo(found);
    return fd;
}

} // namespace

TcpProxy::TcpProxy(const QString &host, int port)
    : m_upstreamHost(host.toUtf8())
    , m_upstreamPort(port)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port was left at 0, so the kernel picks a free one and getsockname() reads it back. On
    // failure m_port stays 0 and no thread starts, so listening() is false.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        closeFd(m_listen);
        return;
    }
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { run(); });
}

TcpProxy::~TcpProxy()
{
    m_stop = true;
    // Wakes poll() at once instead of after its timeout; m_stop is already set by then.
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], "x", 1);
    if (m_thread.joinable())
        m_thread.join();
    closeFd(m_listen);
    closeFd(m_wake[0]);
    closeFd(m_wake[1]);
}

void TcpProxy::forward()
{
    std::lock_guard lock(m_mutex);
    m_stalled = false;
    m_stallPattern.clear();
    // With no cuts left the cut pattern is ignored, so it needs no clearing. A connection already
    // marked cutPending is still cut.
    m_cutsLeft = 0;
    m_stallAfterCuts = false;
}

void TcpProxy::stall()
{
    std::lock_guard lock(m_mutex);
    m_stalled = true;
}

bool TcpProxy::stalled()
{
    std::lock_guard lock(m_mutex);
    return m_stalled;
}

void TcpProxy::stallOn(const QByteArray &pattern)
{
    std::lock_guard lock(m_mutex);
    m_stalled = false;
    m_stallPattern = pattern;
}

void TcpProxy::cutAfterReplyTo(const QByteArray &pattern, int times, bool thenStall)
{
    std::lock_guard lock(m_mutex);
    m_stalled = false;
    m_cutPattern = pattern;
    // With times 2 and thenStall, the first match leaves 1 and its lost answer causes no stall;
    // the second leaves 0, and losing that answer starts the stall.
    m_cutsLeft = times;
    m_stallAfterCuts = thenStall;
}

void TcpProxy::run()
{
    std::vector<Pair> pairs;
    std::vector<int> held; // accepted while stalled, with no server behind: never answered
    char buffer[65536];
    while (!m_stop) {
        bool stalled = false;
        {
            std::lock_guard lock(m_mutex);
            stalled = m_stalled;
        }
        // Slots 0 and 1 are the listener and the wake pipe; pair k has its client at 2 + 2k and
        // its server at 3 + 2k.
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // Stalled: nothing is read, so nothing moves; the kernel still acknowledges.
        if (!stalled)
            for (const Pair &p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
        // The 50 ms limit lets a changed setting be noticed when no socket has traffic, as when
        // forward() ends a stall.
        if (::poll(fds.data(), fds.size(), 50) < 0)
            continue;
        if (fds[1].revents & POLLIN)
            while (::read(m_wake[0], buffer, sizeof buffer) > 0) {
            }
        if (fds[0].revents & POLLIN) {
            Pair p;
            p.client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (p.client >= 0) {
                p.server = connectTo(m_upstreamHost, m_upstreamPort);
                if (p.server >= 0)
                    pairs.push_back(p);
                else if (stalled)
                    held.push_back(p.client); // a server gone silent, not one that refuses
                else
                    closeFd(p.client);
            }
        }
        if (stalled)
            continue;
        // New pairs were appended after the polled ones and finished ones are erased only after
        // this loop, so the index still fits: i = 5 gives pairs[1], its server side.
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Pair &p = pairs[(i - 2) / 2];
            const bool fromClient = fds[i].fd == p.client;
            // The pair may have been closed through its other socket earlier in this round.
            if (p.client < 0 || p.server < 0)
                continue;
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closeFd(p.client);
                closeFd(p.server);
                continue;
            }
            if (fromClient) {
                std::lock_guard lock(m_mutex);
                // The pattern has to lie within a single recv() to be found.
                if (!m_stallPattern.isEmpty() &&
                    QByteArray::fromRawData(buffer, int(n)).contains(m_stallPattern)) {
                    m_stalled = true; // this message never reaches the server
                    m_stallPattern.clear();
                    // Leaves the other ready sockets unread too; their data waits in the kernel
                    // until forward().
                    break;
                }
                if (m_cutsLeft > 0 &&
                    QByteArray::fromRawData(buffer, int(n)).contains(m_cutPattern)) {
                    --m_cutsLeft;
                    // The request itself still goes on to the server below, so the statement can
                    // run there although the client never learns the result.
                    p.cutPending = true;
                }
            } else if (p.cutPending) {
                // The answer is lost with the connection.
                closeFd(p.client);
                closeFd(p.server);
                ++m_cuts;
                std::lock_guard lock(m_mutex);
                if (m_stallAfterCuts && m_cutsLeft == 0)
                    m_stalled = true;
                continue;
            }
            // The lock is released by now, so a slow send does not hold up the test's calls.
            if (!sendAll(fromClient ? p.server : p.client, buffer, n)) {
                closeFd(p.client);
                closeFd(p.server);
            }
        }
        std::erase_if(pairs, [](const Pair &p) { return p.client < 0 || p.server < 0; });
    }
    for (Pair &p : pairs) {
        closeFd(p.client);
        closeFd(p.server);
    }
    // Held clients stay open until the relay ends, even after forward().
    for (int &fd : held)
        closeFd(fd);
}
