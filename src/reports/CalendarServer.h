#pragma once

// The calendar feed over HTTP (libmicrohttpd): GET /agenda/<token>.ics and nothing else,
// on the configured address only, with bounds on connections (in all and per client
// address), on the request's size and on how long a client may keep a connection idle.

#include "CalendarFeed.h"

#include <QString>

#include <atomic>
#include <memory>

struct CalendarServerSettings {
    QString address = QStringLiteral("127.0.0.1");
    int port = 8088; // 0: any free port (tests)
    int maxConnections = 64;
    int maxConnectionsPerAddress = 8;
    int idleTimeoutSeconds = 10;
    int maxRequestBytes = 16384;
    int databaseConnections = 4;
    PgConnection::Params database;
};

class CalendarServer {
public:
    CalendarServer();
    ~CalendarServer(); // stops
    CalendarServer(const CalendarServer &) = delete;
    CalendarServer &operator=(const CalendarServer &) = delete;

    // Starts serving; false with the reason (an address that is none, a port taken).
    bool start(const CalendarServerSettings &settings, QString *error);
    void stop();
    // The port it listens on (the one chosen when asked for 0).
    int port() const;
    // The slowing of misses, for a look from outside.
    const MissTracker &misses() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// "zimbeta calendar-server": serves until SIGTERM or SIGINT. Settings from the site
// settings ([CalendarServer]) and the environment.
int RunCalendarServerCommand(const QStringList &arguments);
QString CalendarServerUsage();
