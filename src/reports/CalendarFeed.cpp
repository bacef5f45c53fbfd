#include "CalendarFeed.h"

#include "appointments/CalendarExport.h"
#include "data/ConnectProcedure.h"
#include "foundation/Clock.h"
#include "foundation/SiteSettings.h"
#include "registers/CalendarTokens.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace {

// What a technician sees, as the calendar command's default.
constexpr int daysBack = 30;
constexpr int daysAhead = 90;
// A feed's statements are small: one that takes longer means a server in trouble.
constexpr qint64 statementMs = 10000;

QByteArray bytea(const QString &serverText)
{
    // bytea comes in the server's hex form, "\x0a1b...".
    return QByteArray::fromHex(serverText.mid(2).toLatin1());
}

// True when the If-None-Match list names `etag` (weakly, as GET allows) or is "*".
bool matches(const QByteArray &ifNoneMatch, const QByteArray &etag)
{
    const auto strip = [](QByteArray tag) {
        tag = tag.trimmed();
        if (tag.startsWith("W/"))
            tag = tag.mid(2);
        return tag;
    };
    const QByteArray mine = strip(etag);
    for (const QByteArray &tag : ifNoneMatch.split(','))
        if (tag.trimmed() == "*" || strip(tag) == mine)
            return true;
    return false;
}

} // namespace

struct CalendarFeed::Pool {
    // The site's report servers (a standby preferred) when it names them; `fallback`, the
    // feed's own server, when none of them answers.
    PgConnection::Params params;
    PgConnection::Params fallback;
    int limit;
    std::mutex mutex;
    std::condition_variable freed;
    std::vector<std::unique_ptr<PgConnection>> idle;
    int out = 0;

    std::unique_ptr<PgConnection> take()
    {
        std::unique_lock lock(mutex);
        freed.wait(lock, [&] { return !idle.empty() || out < limit; });
        ++out;
        if (!idle.empty()) {
            auto c = std::move(idle.back());
            idle.pop_back();
            return c;
        }
        auto c = std::make_unique<PgConnection>();
        c->setParams(params);
        c->setStatementTimeout(statementMs);
        return c;
    }
    void open(PgConnection &c)
    {
        try {
            c.open();
        } catch (const DbError &) {
            if (fallback.isEmpty())
                throw;
            c.close();
            c.setParams(fallback);
            c.open();
        }
    }
    void give(std::unique_ptr<PgConnection> c)
    {
        {
            std::lock_guard lock(mutex);
            --out;
            // One opened on the fallback is not kept: the next request tries the report
            // servers again.
            if (c && c->isOpen() && c->params() == params)
                idle.push_back(std::move(c));
        }
        freed.notify_one();
    }
};

CalendarFeed::CalendarFeed(const PgConnection::Params &database, int connections)
    : m_pool(std::make_unique<Pool>())
{
    m_pool->params = ReportConnectionParams(database);
    if (m_pool->params.isEmpty())
        m_pool->params = database;
    else
        m_pool->fallback = database;
    m_pool->limit = std::max(1, connections);
}

CalendarFeed::~CalendarFeed() = default;

FeedAnswer CalendarFeed::answer(const QByteArray &path, const QByteArray &ifNoneMatch)
{
    FeedAnswer a;
    // Exactly /agenda/<22 characters>.ics: nothing else is ever served.
    static const QRegularExpression link(QStringLiteral("^/agenda/([A-Za-z0-9_-]{22})\\.ics$"));
    const auto m = link.match(QString::fromLatin1(path));
    const std::optional<QByteArray> hash =
        m.hasMatch() ? FeedTokenHash(m.captured(1)) : std::nullopt;
    if (!hash) {
        a.miss = true;
        return a;
    }
    std::unique_ptr<PgConnection> c = m_pool->take();
    struct Give {
        Pool *pool;
        std::unique_ptr<PgConnection> &c;
        ~Give() { pool->give(std::move(c)); }
    } give{m_pool.get(), c};
    try {
        m_pool->open(*c);
        // The owner of the token and, with it, the history's latest change: any change to
        // an appointment, a client or a user moves it, so it stands for "what the calendar
        // was made of" without reading the calendar.
        const PgRawResult owner =
            c->query(QStringLiteral("SELECT t.tok_habilidade, t.tok_hash, "
                                    "(SELECT max(his_id) FROM historico), btrim(h.hab_login) "
                                    "FROM calendario_tokens t "
                                    "JOIN habilidades h ON h.hab_id = t.tok_habilidade "
                                    "WHERE t.tok_hash = $1::bytea"),
                     {QStringLiteral("\\x") + QString::fromLatin1(hash->toHex())});
        if (owner.rowCount() != 1 ||
            !SameFeedTokenHash(bytea(owner.serverText(0, 1).value_or(QString())), *hash)) {
            a.miss = true;
            return a;
        }
        const int user = owner.serverText(0, 0).value_or(QString()).toInt();
        const QString latest = owner.serverText(0, 2).value_or(QStringLiteral("0"));
        const QString login = owner.serverText(0, 3).value_or(QString());
        CalendarSite site;
        {
            QMutexLocker lock(&m_siteMutex);
            if (m_siteId.isEmpty())
                m_siteId = LoadCalendarSite(*c).siteId;
            site = {m_siteId, SiteSettings::current().calendarTimeZone};
        }
        const QDateTime now = CurrentDateTime();
        const QTimeZone zone(site.timeZone.toUtf8());
        const QDate today = zone.isValid() ? now.toTimeZone(zone).date() : now.date();
        // Weak: two answers with this tag differ in their export moment (DTSTAMP) only.
        QCryptographicHash tag(QCryptographicHash::Blake2b_160);
        for (const QString &part : {QString::number(user), today.toString(Qt::ISODate), latest,
                                    site.siteId, site.timeZone, login})
            tag.addData((part + u'\n').toUtf8());
        a.etag = "W/\"" + tag.result().toHex() + '"';
        if (!ifNoneMatch.isEmpty() && matches(ifNoneMatch, a.etag)) {
            a.status = 304;
            return a;
        }
        const CalendarWriter writer(site, now, QStringLiteral("Zimbeta – ") + login);
        if (!writer.isValid()) {
            a.status = 503;
            a.etag.clear();
            qWarning("calendar-server: %s", qUtf8Printable(UnknownTimeZoneText(site.timeZone)));
            return a;
        }
        AgendaFilter filter;
        filter.user = user;
        filter.from = today.addDays(-daysBack);
        filter.to = today.addDays(daysAhead);
        QBuffer buffer(&a.body);
        buffer.open(QIODevice::WriteOnly);
        ExportCalendar(*c, filter, writer, buffer);
        a.status = 200;
    } catch (const DbError &e) {
        // Said on the server's log without the link; the phone tries again later.
        qWarning("calendar-server: database: %s", qUtf8Printable(e.message()));
        if (e.connectionLost() || e.timedOut())
            c->close();
        a = FeedAnswer{};
        a.status = 503;
    }
    return a;
}

int MissTracker::miss(const QByteArray &address, qint64 nowMs)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_entries.find(address);
    if (it != m_entries.end() && nowMs - it->last > forgetAfterMs)
        it->misses = 0;
    if (it == m_entries.end()) {
        if (m_entries.size() >= maxAddresses) {
            // The addresses quiet for longest go first; then, if none is, any half.
            for (auto e = m_entries.begin(); e != m_entries.end();)
                e = nowMs - e->last > forgetAfterMs ? m_entries.erase(e) : std::next(e);
            while (m_entries.size() >= maxAddresses)
                m_entries.erase(m_entries.begin());
        }
        it = m_entries.insert(address, Entry{});
    }
    it->last = nowMs;
    ++it->misses;
    const int over = it->misses - freeMisses;
    if (over <= 0)
        return 0;
    // 250 ms, doubling with each further miss, up to the ceiling.
    return over >= 6 ? maxDelayMs : std::min(maxDelayMs, 250 << (over - 1));
}

int MissTracker::size() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

int MissTracker::count(const QByteArray &address) const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.value(address).misses;
}
