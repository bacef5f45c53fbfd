#include "PgConnection.h"

#include "PgValues.h"
#include "foundation/SiteSettings.h"
#include "foundation/StallWatch.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>

#include <libpq-fe.h>

#include <climits>
#include <memory>
#include <poll.h>
#include <thread>

namespace {

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

QString errorText(const char *text)
{
    return QString::fromUtf8(text).trimmed();
}

// Asks the server to stop the statement still running on conn. The request goes over a
// connection of its own for which libpq has no time-out, so it runs on a thread nobody
// waits for: a server that stopped answering holds nothing up, and one that is only slow
// stops working on a statement whose answer no one will read.
void cancelInBackground(PGconn *conn)
{
    PGcancel *cancel = PQgetCancel(conn);
    if (!cancel)
        return;
    std::thread([cancel] {
        char error[256];
        PQcancel(cancel, error, int(sizeof error));
        PQfreeCancel(cancel);
    }).detach();
}

StatementWaiterFactory &windowWaiter()
{
    static StatementWaiterFactory make;
    return make;
}

// Whether this thread is already inside a waiter: a statement that code run by the waiter
// starts (on another connection) is waited for plainly, without a second mark.
thread_local bool insideWaiter = false;

bool onWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// The statement being awaited: since when, and its waiter once it has one.
struct PgConnection::Awaiting {
    QElapsedTimer since;
    bool windowThread = false; // may still get a waiter
    std::unique_ptr<StatementWaiter> waiter;
    ~Awaiting()
    {
        if (waiter)
            insideWaiter = false;
    }
};

int FieldDef::displayWidth() const
{
    if (type == FieldType::Text && size > 0)
        return size;
    if (type == FieldType::Timestamp)
        return 34;
    return 10;
}

DbError::DbError(const QString &sqlState, const QString &message, Cause cause)
    : std::runtime_error(message.toStdString())
    , m_sqlState(sqlState)
    , m_message(message)
    , m_cause(cause)
{}

PgConnection::PgConnection() = default;

PgConnection::~PgConnection()
{
    close();
}

QMutex *PgConnection::lockUnlessAwaitedHere() const
{
    return awaitedHere() ? nullptr : &m_mutex;
}

bool PgConnection::awaitedHere() const
{
    return m_awaitedBy.load() == QThread::currentThreadId();
}

void PgConnection::refuseWhenAwaitedHere() const
{
    // The statement under way holds the connection, further up this very thread's stack:
    // waiting for it here would never end.
    if (awaitedHere())
        throw DbError(QStringLiteral("55006"),
                      QStringLiteral("O servidor ainda não respondeu ao comando anterior."));
}

void PgConnection::setWindowWaiter(StatementWaiterFactory make)
{
    windowWaiter() = std::move(make);
}

PgConnection::Params PgConnection::params() const
{
    QMutexLocker lock(lockUnlessAwaitedHere());
    return m_params;
}

void PgConnection::setParams(const Params &params)
{
    QMutexLocker lock(lockUnlessAwaitedHere());
    m_params = params;
}

void PgConnection::clearParams()
{
    setParams({});
}

QString PgConnection::param(const QString &name) const
{
    QMutexLocker lock(lockUnlessAwaitedHere());
    for (const auto &p : m_params)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    return {};
}

void PgConnection::setParam(const QString &name, const QString &value)
{
    QMutexLocker lock(lockUnlessAwaitedHere());
    for (auto &p : m_params)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    m_params.append({name, value});
}

QPair<QString, QString> PgConnection::splitServer(const QString &server, const QString &defaultPort)
{
    const QString s = server.trimmed();
    if (s.startsWith(u'[')) { // [v6addr] or [v6addr]:port
        const qsizetype close = s.indexOf(u']');
        if (close > 0) {
            const QString rest = s.mid(close + 1);
            return {s.mid(1, close - 1), rest.startsWith(u':') ? rest.mid(1) : defaultPort};
        }
    }
    if (s.count(u':') == 1) {
        const qsizetype colon = s.indexOf(u':');
        return {s.left(colon), s.mid(colon + 1)};
    }
    return {s, defaultPort}; // a name, an IPv4 address or a bare IPv6 address
}

void PgConnection::throwConnectionError(const QString &sqlState)
{
    const QString message = errorText(PQerrorMessage(m_conn));
    PQfinish(m_conn);
    m_conn = nullptr;
    setCanceller(nullptr);
    throw DbError(sqlState, message);
}

bool PgConnection::hungUpByServer()
{
    // Only between statements: in the middle of a transaction the session's state would be
    // lost with it, and the statement that follows says so instead.
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        return false;
    // A notification keeps it open (the library queues it for waitForNotifications); the
    // server's goodbye (it was stopped, or its role moved to a standby) and the end of the
    // stream that follows close it. They may come in separate reads: a few, bounded.
    for (int read = 0; read < 4; ++read) {
        const int sock = PQsocket(m_conn);
        if (sock < 0)
            return true;
        pollfd fd{sock, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0)
            break; // nothing (more) came: as alive as can be told without asking
        if (PQconsumeInput(m_conn) == 0)
            return true;
        PQisBusy(m_conn); // reads what came
        if (PQstatus(m_conn) != CONNECTION_OK)
            return true;
    }
    return PQstatus(m_conn) != CONNECTION_OK;
}

void PgConnection::open()
{
    refuseWhenAwaitedHere();
    QMutexLocker lock(&m_mutex);
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK && !hungUpByServer())
        return;
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    const SiteSettings &site = SiteSettings::current();
    QString database, user, password, server, target, encoding = QStringLiteral("UTF8");
    for (const auto &p : m_params) {
        const QString key = p.first.toLower();
        if (key == u"database")
            database = p.second;
        else if (key == u"user_name")
            user = p.second;
        else if (key == u"password")
            password = p.second;
        else if (key == u"server")
            server = p.second;
        else if (key == u"characterset")
            encoding = p.second;
        else if (key == u"targetsessionattrs")
            target = p.second;
    }
    // A list of servers ("db1:5432,db2:5432") is tried in its order, each with its own
    // connect time-out, until one has the session attributes asked for.
    QStringList hosts, ports;
    for (const QString &member : server.split(u',', Qt::SkipEmptyParts)) {
        const auto [host, port] = splitServer(member, QString::number(site.databasePort));
        if (host.isEmpty())
            continue;
        hosts << host;
        ports << port;
    }
    if (hosts.isEmpty())
        throw DbError(QStringLiteral("08001"), QStringLiteral("no server address"));
    if (target.isEmpty())
        target = QStringLiteral("any");

    const int timeout = qMax(1, site.connectTimeoutSeconds);
    // The kernel takes a keep-alive idle time of at most 32,767 s (and refuses the whole
    // connection beyond it) and a user time-out in milliseconds that fits an int.
    const int keepaliveIdle = qBound(1, timeout, 32767);
    const qint64 userTimeoutMs = qMin<qint64>(qint64(timeout) * 1000, INT_MAX);
    // DateStyle, IntervalStyle and lc_monetary make dates, durations and money read the
    // same whatever the server's settings; keepalives and the TCP user time-out bound the wait for
    // a server that went away in the middle of a statement.
    const QByteArrayList values = {
        hosts.join(u',').toUtf8(),
        ports.join(u',').toUtf8(),
        database.toUtf8(),
        user.toUtf8(),
        password.toUtf8(),
        encoding.toUtf8(),
        QByteArray::number(timeout),
        QByteArrayLiteral("-c DateStyle=ISO -c IntervalStyle=postgres -c lc_monetary=C"),
        workstationName(),
        QByteArrayLiteral("1"),
        QByteArray::number(keepaliveIdle),
        QByteArrayLiteral("2"),
        QByteArrayLiteral("3"),
        QByteArray::number(userTimeoutMs),
        target.toUtf8(),
    };
    const char *keys[] = {"host",
                          "port",
                          "dbname",
                          "user",
                          "password",
                          "client_encoding",
                          "connect_timeout",
                          "options",
                          "application_name",
                          "keepalives",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "tcp_user_timeout",
                          "target_session_attrs",
                          nullptr};
    QList<const char *> raw;
    for (const QByteArray &v : values)
        raw << v.constData();
    raw << nullptr;
    m_conn = PQconnectdbParams(keys, raw.constData(), 0);
    if (!m_conn)
        throw DbError(QStringLiteral("08001"), QStringLiteral("out of memory"));
    if (PQstatus(m_conn) != CONNECTION_OK)
        throwConnectionError(QStringLiteral("08001"));
    // Statements are sent and awaited without blocking, so that each has a deadline.
    PQsetnonblocking(m_conn, 1);
    ++m_serial; // no statement is prepared on this connection yet
    setCanceller(m_conn);
}

QByteArray PgConnection::applicationNameFor(const QString &hostName)
{
    // The server keeps NAMEDATALEN - 1 = 63 bytes of it.
    constexpr qsizetype maxBytes = 63;
    QByteArray name;
    for (const QChar c : hostName) {
        if (name.size() == maxBytes)
            break;
        const char16_t u = c.unicode();
        name += (u >= 0x20 && u < 0x7f) ? char(u) : '?';
    }
    name = name.trimmed();
    return name.isEmpty() ? QByteArrayLiteral("Zimbeta") : name;
}

QByteArray PgConnection::workstationName()
{
    static const QByteArray name = applicationNameFor(QSysInfo::machineHostName());
    return name;
}

void PgConnection::setProgramUser(const QString &identity)
{
    QMutexLocker lock(lockUnlessAwaitedHere());
    m_programUser = identity;
}

QString PgConnection::programUser() const
{
    QMutexLocker lock(lockUnlessAwaitedHere());
    return m_programUser;
}

void PgConnection::setCanceller(PGconn *conn)
{
    std::shared_ptr<PGcancel> canceller;
    if (conn)
        canceller.reset(PQgetCancel(conn), &PQfreeCancel);
    QMutexLocker lock(&m_cancelMutex);
    m_canceller = std::move(canceller);
}

void PgConnection::cancelRunning()
{
    std::shared_ptr<PGcancel> canceller;
    {
        QMutexLocker lock(&m_cancelMutex);
        canceller = m_canceller;
    }
    if (!canceller)
        return;
    std::thread([canceller] {
        char error[256];
        PQcancel(canceller.get(), error, int(sizeof error));
    }).detach();
}

void PgConnection::setStatementTimeout(qint64 ms)
{
    QMutexLocker lock(lockUnlessAwaitedHere());
    m_statementTimeoutMs = ms;
}

qint64 PgConnection::statementTimeout() const
{
    QMutexLocker lock(lockUnlessAwaitedHere());
    if (m_statementTimeoutMs >= 0)
        return m_statementTimeoutMs;
    // In 64 bits: a month of seconds does not fit an int once in milliseconds.
    return qint64(qMax(1, SiteSettings::current().statementTimeoutSeconds)) * 1000;
}

PgConnection::Wait PgConnection::waitSocket(bool forWrite, const QDeadlineTimer &deadline,
                                            Awaiting &awaiting)
{
    const int sock = PQsocket(m_conn);
    if (sock < 0)
        return Wait::Ready; // the next libpq call reports the broken connection
    for (;;) {
        if (deadline.hasExpired())
            return Wait::Late;
        qint64 slice = qMin<qint64>(deadline.remainingTime(), 1000);
        if (awaiting.windowThread && !awaiting.waiter) {
            const qint64 quiet = busyAfterMs - awaiting.since.elapsed();
            if (quiet <= 0) {
                awaiting.windowThread = false; // one try, whatever comes of it
                if (windowWaiter() && !insideWaiter) {
                    awaiting.waiter = windowWaiter()(*this);
                    insideWaiter = bool(awaiting.waiter);
                }
            } else {
                slice = qMin(slice, quiet);
            }
        }
        // Short enough for the windows to paint and Esc to be seen at once.
        if (awaiting.waiter)
            slice = qMin<qint64>(slice, 20);
        pollfd fd{sock, short(POLLIN | (forWrite ? POLLOUT : 0)), 0};
        const int ready = poll(&fd, 1, int(slice));
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return Wait::Ready;
        if (awaiting.waiter) {
            m_awaitedBy = QThread::currentThreadId();
            bool goOn = true;
            try {
                goOn = awaiting.waiter->keepWaiting();
            } catch (...) {
                m_awaitedBy = nullptr;
                throw;
            }
            m_awaitedBy = nullptr;
            if (!goOn)
                return Wait::Cancelled;
        }
    }
}

void PgConnection::abandon(const QString &why, DbError::Cause cause)
{
    // A cancel the user asked for was sent by whoever saw the request (cancelRunning).
    if (cause == DbError::Cause::Deadline)
        cancelInBackground(m_conn);
    PQfinish(m_conn);
    m_conn = nullptr;
    setCanceller(nullptr);
    throw DbError(cause == DbError::Cause::Cancelled ? QStringLiteral("57014")
                                                     : QStringLiteral("08006"),
                  why, cause);
}

void PgConnection::close()
{
    // Code run while this thread awaits a statement on this connection: the connection is
    // in use further up the stack and stays open until that statement is over.
    if (awaitedHere())
        return;
    QMutexLocker lock(&m_mutex);
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    setCanceller(nullptr);
}

int PgConnection::backendPid() const
{
    QMutexLocker lock(lockUnlessAwaitedHere());
    return m_conn && PQstatus(m_conn) == CONNECTION_OK ? PQbackendPID(m_conn) : 0;
}

QString PgConnection::serverReached() const
{
    QMutexLocker lock(lockUnlessAwaitedHere());
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return {};
    const QString host = QString::fromUtf8(PQhost(m_conn));
    const QString port = QString::fromUtf8(PQport(m_conn));
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + port;
}

bool PgConnection::isOpen() const
{
    QMutexLocker lock(lockUnlessAwaitedHere());
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

PgResult PgConnection::exec(const QString &sql, const QList<Value> &params)
{
    PgRawResult raw = query(sql, params);
    PgResult result;
    result.fields = raw.fields();
    result.affectedRows = raw.affectedRows();
    result.rows = PgRowList(std::move(raw));
    return result;
}

PgRawResult PgConnection::query(const QString &sql, const QList<Value> &params)
{
    const StallWatch::Activity watched([&] { return StallWatch::statementLabel(sql); });
    refuseWhenAwaitedHere();
    const qint64 timeoutMs = statementTimeout();
    const QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        throw DbError(QStringLiteral("08003"), QStringLiteral("connection not open"));

    QByteArrayList storage;
    QList<const char *> values;
    storage.reserve(params.size());
    for (const Value &v : params) {
        // Values travel as C strings: a NUL would silently end the value there, and
        // "ADMIN" + NUL would find ADMIN.
        if (v && v->contains(QChar(0)))
            throw DbError(QStringLiteral("22021"),
                          QStringLiteral("Texto com caractere nulo (\\0) não é aceito."));
        storage << (v ? v->toUtf8() : QByteArray());
    }
    for (qsizetype i = 0; i < params.size(); ++i)
        values << (params.at(i) ? storage.at(i).constData() : nullptr);

    const auto lost = [this] {
        abandon(QStringLiteral("Conexão com o servidor perdida: ") +
                    errorText(PQerrorMessage(m_conn)),
                DbError::Cause::Server);
    };
    const auto late = [this, timeoutMs] {
        abandon(QStringLiteral("O servidor não respondeu em %1 s; a conexão foi encerrada.")
                    .arg(QString::number(timeoutMs / 1000.0, 'g', 3)),
                DbError::Cause::Deadline);
    };
    const auto waited = [&](Wait w) {
        if (w == Wait::Late)
            late();
        if (w == Wait::Cancelled)
            abandon(QStringLiteral("Comando cancelado pelo usuário (Esc); a conexão foi "
                                   "encerrada e será aberta de novo no próximo comando."),
                    DbError::Cause::Cancelled);
    };
    Awaiting awaiting;
    awaiting.since.start();
    awaiting.windowThread = onWindowThread();

    // One round trip: what send() put on its way, flushed, and every result up to the end
    // marker; the first error wins and is thrown.
    const auto roundTrip = [&](const std::function<int()> &send) {
        if (!send())
            lost();
        for (;;) { // the statement may not fit the socket at once
            const int pending = PQflush(m_conn);
            if (pending == 0)
                break;
            if (pending < 0)
                lost();
            waited(waitSocket(true, deadline, awaiting));
            if (!PQconsumeInput(m_conn))
                lost();
        }
        ResultPtr res(nullptr, &PQclear);
        ResultPtr failure(nullptr, &PQclear);
        for (;;) {
            while (PQisBusy(m_conn)) {
                waited(waitSocket(false, deadline, awaiting));
                if (!PQconsumeInput(m_conn))
                    lost();
            }
            PGresult *r = PQgetResult(m_conn);
            if (!r)
                break;
            const ExecStatusType st = PQresultStatus(r);
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
                if (!failure)
                    failure.reset(r);
                else
                    PQclear(r);
            } else if (!res) {
                res.reset(r);
            } else {
                PQclear(r);
            }
        }
        // Gone before the end marker: whatever the server did with it is unknown.
        if (PQstatus(m_conn) != CONNECTION_OK) {
            const QString said =
                failure ? errorText(PQresultErrorField(failure.get(), PG_DIAG_MESSAGE_PRIMARY))
                        : QString();
            abandon(QStringLiteral("Conexão com o servidor perdida: ") +
                        (said.isEmpty() ? errorText(PQerrorMessage(m_conn)) : said),
                    DbError::Cause::Server);
        }
        if (failure || !res) {
            const PGresult *f = failure.get();
            QString state =
                f ? QString::fromLatin1(PQresultErrorField(f, PG_DIAG_SQLSTATE)) : QString();
            QString message =
                f ? errorText(PQresultErrorField(f, PG_DIAG_MESSAGE_PRIMARY)) : QString();
            if (message.isEmpty())
                message = errorText(PQerrorMessage(m_conn));
            throw DbError(state.isEmpty() ? QStringLiteral("XX000") : state, message);
        }
        return res;
    };

    // The program's user, when this session was not told it yet (a new connection, a
    // switch of user). Inside a transaction block the setting would be undone with a
    // rollback, so there it counts as told only once stated outside one.
    const QString stated = m_statedSerial == m_serial ? m_statedUser : QString();
    if (m_programUser != stated) {
        const QByteArray identity = m_programUser.toUtf8();
        const char *value[] = {identity.constData()};
        roundTrip([&] {
            return PQsendQueryParams(m_conn, "SELECT set_config('zimbeta.usuario', $1, false)", 1,
                                     nullptr, value, nullptr, nullptr, 0);
        });
        if (PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
            m_statedSerial = m_serial;
            m_statedUser = m_programUser;
        }
    }

    const QByteArray text = sql.toUtf8();
    const int nParams = int(values.size());
    const QByteArray name = preparedName(text, [&](const QByteArray &newName) {
        roundTrip([&] {
            return PQsendPrepare(m_conn, newName.constData(), text.constData(), nParams, nullptr);
        });
    });
    const auto unprepared = [&] {
        return PQsendQueryParams(m_conn, text.constData(), nParams, nullptr, values.constData(),
                                 nullptr, nullptr, 0);
    };
    ResultPtr res(nullptr, &PQclear);
    try {
        res = roundTrip([&] {
            return name.isEmpty() ? unprepared()
                                  : PQsendQueryPrepared(m_conn, name.constData(), nParams,
                                                        values.constData(), nullptr, nullptr, 0);
        });
    } catch (const DbError &e) {
        // A table changed under the prepared statement ("cached plan must not change
        // result type"), or someone dropped it: the statement was not run. It goes
        // unprepared from now on, and at once when no transaction stands in the way.
        if (name.isEmpty() || (e.sqlState() != u"0A000" && e.sqlState() != u"26000") || !m_conn)
            throw;
        m_statements.prepared.remove(text);
        m_statements.refused.insert(text);
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            throw;
        res = roundTrip(unprepared);
    }
    return PgRawResult(res.release());
}

QByteArray PgConnection::preparedName(const QByteArray &text,
                                      const std::function<void(const QByteArray &)> &prepare)
{
    StatementCache &cache = m_statements;
    if (cache.serial != m_serial) {
        cache = StatementCache();
        cache.serial = m_serial;
    }
    if (const auto it = cache.prepared.constFind(text); it != cache.prepared.cend())
        return *it;
    // Only the statements that plan (utility statements gain nothing), and only those that
    // come back: a statement run once is not worth a round trip of its own.
    static const QRegularExpression planned(
        QStringLiteral("^\\s*(SELECT|INSERT|UPDATE|DELETE|WITH|VALUES)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    if (cache.refused.contains(text) || cache.prepared.size() >= StatementCache::maxPrepared ||
        !planned.match(QString::fromUtf8(text.left(16))).hasMatch())
        return {};
    if (!cache.seen.contains(text)) {
        if (cache.seen.size() >= StatementCache::maxSeen)
            cache.seen.clear();
        cache.seen.insert(text);
        return {};
    }
    const QByteArray name = "zb" + QByteArray::number(++cache.names);
    try {
        prepare(name);
    } catch (const DbError &e) {
        // (This thread holds the connection: its state is read directly.)
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK || e.timedOut() || e.cancelled())
            throw;
        // Refused (in a transaction already failed, say): run it the plain way, whose
        // error, if any, is the one to report.
        cache.refused.insert(text);
        return {};
    }
    cache.seen.remove(text);
    cache.prepared.insert(text, name);
    return name;
}

PgRawResult::PgRawResult(PGresult *result)
    : m_result(result, &PQclear)
{
    const int nFields = PQnfields(result);
    m_fields.reserve(nFields);
    for (int c = 0; c < nFields; ++c) {
        FieldDef f;
        f.name = QString::fromUtf8(PQfname(result, c));
        f.typeOid = PQftype(result, c);
        f.type = PgValues::typeOfOid(f.typeOid);
        const int mod = PQfmod(result, c);
        // char(n) and varchar(n) carry n + 4 in the type modifier.
        if ((f.typeOid == 1042 || f.typeOid == 1043) && mod >= 4)
            f.size = mod - 4;
        m_fields << f;
    }
}

int PgRawResult::rowCount() const
{
    return m_result ? PQntuples(m_result.get()) : 0;
}

int PgRawResult::affectedRows() const
{
    return m_result ? QByteArray(PQcmdTuples(m_result.get())).toInt() : 0;
}

Value PgRawResult::value(int row, int field) const
{
    if (!m_result || row < 0 || row >= rowCount() || field < 0 || field >= m_fields.size() ||
        PQgetisnull(m_result.get(), row, field))
        return std::nullopt;
    const FieldDef &f = m_fields.at(field);
    return PgValues::fromServer(f.type, f.typeOid, PQgetvalue(m_result.get(), row, field),
                                PQgetlength(m_result.get(), row, field));
}

Value PgRawResult::serverText(int row, int field) const
{
    if (!m_result || row < 0 || row >= rowCount() || field < 0 || field >= m_fields.size() ||
        PQgetisnull(m_result.get(), row, field))
        return std::nullopt;
    return QString::fromUtf8(PQgetvalue(m_result.get(), row, field),
                             PQgetlength(m_result.get(), row, field));
}

Row PgRawResult::row(int row) const
{
    Row values;
    const int nFields = int(m_fields.size());
    values.reserve(nFields);
    for (int c = 0; c < nFields; ++c)
        values << value(row, c);
    return values;
}

void PgConnection::listen(const QString &channel)
{
    refuseWhenAwaitedHere();
    QString quoted;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_conn)
            throw DbError(QStringLiteral("08003"), QStringLiteral("connection not open"));
        const QByteArray name = channel.toUtf8();
        char *escaped = PQescapeIdentifier(m_conn, name.constData(), size_t(name.size()));
        quoted = QString::fromUtf8(escaped);
        PQfreemem(escaped);
    }
    exec(QStringLiteral("LISTEN ") + quoted);
}

QList<PgNotification> PgConnection::waitForNotifications(int timeoutMs)
{
    refuseWhenAwaitedHere();
    QList<PgNotification> out;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        int sock = -1;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
                return out;
            PQconsumeInput(m_conn);
            while (PGnotify *n = PQnotifies(m_conn)) {
                out << PgNotification{QString::fromUtf8(n->relname), QString::fromUtf8(n->extra)};
                PQfreemem(n);
            }
            sock = PQsocket(m_conn);
        }
        if (!out.isEmpty() || deadline.hasExpired() || sock < 0)
            return out;
        pollfd fd{sock, POLLIN, 0};
        poll(&fd, 1, int(qMax<qint64>(0, deadline.remainingTime())));
    }
}
