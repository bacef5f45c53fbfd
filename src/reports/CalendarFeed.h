#pragma once

// What the calendar feed answers: a technician's calendar for the link's token (30 days
// back to 90 ahead), a 304 when the calendar a phone has is still the current one, and
// the same bare 404 for anything else. Used by the HTTP layer (CalendarServer) from many
// threads at once, each request on a connection of a small pool.

#include "data/PgConnection.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

struct FeedAnswer {
    int status = 404;
    QByteArray body;
    QByteArray etag;
    bool miss = false; // a link that is no link (for the slowing of repeated misses)
};

class CalendarFeed {
public:
    // `database`: the connection parameters (the feed's read-only role); at most
    // `connections` connections are open at a time.
    CalendarFeed(const PgConnection::Params &database, int connections);
    ~CalendarFeed();

    // The answer to GET `path` (already split from its query) with this If-None-Match.
    FeedAnswer answer(const QByteArray &path, const QByteArray &ifNoneMatch);

private:
    struct Pool;
    std::unique_ptr<Pool> m_pool;
    QMutex m_siteMutex;
    QString m_siteId; // read once: the database never changes it
};

// The slowing of repeated misses per client address: after a few misses in a while, each
// further miss from the address waits longer (doubling up to a ceiling) before its 404, so
// that guessing links from one address gets nowhere. Bounded: the oldest addresses are
// forgotten first.
class MissTracker {
public:
    static constexpr int freeMisses = 5;
    static constexpr int maxDelayMs = 5000;
    static constexpr qint64 forgetAfterMs = 15 * 60 * 1000;
    static constexpr int maxAddresses = 10000;

    // A miss from `address` at `nowMs`: how long its answer waits.
    int miss(const QByteArray &address, qint64 nowMs);
    // How many addresses are remembered, and the misses counted for one.
    int size() const;
    int count(const QByteArray &address) const;

private:
    struct Entry {
        int misses = 0;
        qint64 last = 0;
    };
    mutable QMutex m_mutex;
    QHash<QByteArray, Entry> m_entries;
};
