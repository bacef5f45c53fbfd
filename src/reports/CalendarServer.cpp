#include "CalendarServer.h"

#include "CommandSupport.h"
#include "ReportCommand.h"
#include "foundation/SiteSettings.h"

#include <microhttpd.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QStringList>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <pthread.h>

namespace {

const char notFound[] = "404 Not Found\n";
const char badRequest[] = "400 Bad Request\n";
const char notAllowed[] = "405 Method Not Allowed\n";
const char unavailable[] = "503 Service Unavailable\n";

// The part of a client's address that names the client: an IPv4 address whole, an IPv6
// one by its /64 network (one machine can take any address of its network).
QByteArray clientKey(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return {};
    const sockaddr *a = info->client_addr;
    if (a->sa_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(a);
        return QByteArray("4") +
               QByteArray(reinterpret_cast<const char *>(&v4->sin_addr), sizeof v4->sin_addr);
    }
    if (a->sa_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(a);
        return QByteArray("6") + QByteArray(reinterpret_cast<const char *>(&v6->sin6_addr), 8);
    }
    return {};
}

} // namespace

struct CalendarServer::Impl {
    MHD_Daemon *daemon = nullptr;
    std::unique_ptr<CalendarFeed> feed;
    MissTracker misses;
    QElapsedTimer clock;
    // Waits of slowed misses end early when the server stops.
    std::mutex stopMutex;
    std::condition_variable stopping;
    bool stopped = false;

    static MHD_Result handle(void *cls, MHD_Connection *connection, const char *url,
                             const char *method, const char *, const char *, size_t *uploadSize,
                             void **state)
    {
        return static_cast<Impl *>(cls)->request(connection, url, method, uploadSize, state);
    }

    MHD_Result request(MHD_Connection *connection, const char *url, const char *method,
                       size_t *uploadSize, void **state)
    {
        // Answered at the first call, once the headers are in: a body, which no request
        // here has, is never read (the connection closes after the answer).
        Q_UNUSED(uploadSize);
        Q_UNUSED(state);
        const bool get = std::strcmp(method, MHD_HTTP_METHOD_GET) == 0;
        const bool head = std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
        if (!get && !head) {
            MHD_Response *r = plain(notAllowed);
            MHD_add_response_header(r, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
            return send(connection, MHD_HTTP_METHOD_NOT_ALLOWED, r);
        }
        // No request here has a body: one announced is refused rather than guessed at (a
        // length and a chunked encoding together is how requests are smuggled past proxies).
        const char *length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                         MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                        MHD_HTTP_HEADER_TRANSFER_ENCODING) ||
            (length && std::strcmp(length, "0") != 0))
            return send(connection, MHD_HTTP_BAD_REQUEST, plain(badRequest));
        const char *ifNoneMatch =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH);
        FeedAnswer a = feed->answer(QByteArray(url), QByteArray(ifNoneMatch ? ifNoneMatch : ""));
        if (a.miss) {
            const int delayMs = misses.miss(clientKey(connection), clock.elapsed());
            if (delayMs > 0) {
                std::unique_lock lock(stopMutex);
                stopping.wait_for(lock, std::chrono::milliseconds(delayMs),
                                  [&] { return stopped; });
            }
        }
        switch (a.status) {
        case 200: {
            MHD_Response *r = MHD_create_response_from_buffer(size_t(a.body.size()), a.body.data(),
                                                              MHD_RESPMEM_MUST_COPY);
            MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE,
                                    "text/calendar; charset=utf-8");
            return send(connection, MHD_HTTP_OK, withCaching(r, a.etag));
        }
        case 304:
            return send(
                connection, MHD_HTTP_NOT_MODIFIED,
                withCaching(MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT),
                            a.etag));
        case 503: {
            MHD_Response *r = plain(unavailable);
            MHD_add_response_header(r, MHD_HTTP_HEADER_RETRY_AFTER, "60");
            return send(connection, MHD_HTTP_SERVICE_UNAVAILABLE, r);
        }
        default:
            // The same words for a link never made, revoked, malformed or any other
            // path: nothing to tell one from the other.
            return send(connection, MHD_HTTP_NOT_FOUND, plain(notFound));
        }
    }

    static MHD_Response *plain(const char *text)
    {
        MHD_Response *r = MHD_create_response_from_buffer(
            std::strlen(text), const_cast<char *>(text), MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
        return r;
    }

    static MHD_Response *withCaching(MHD_Response *r, const QByteArray &etag)
    {
        MHD_add_response_header(r, MHD_HTTP_HEADER_ETAG, etag.constData());
        // Personal data: kept by the phone, not by a shared cache; asked again after five
        // minutes, the usual poll of calendar programs.
        MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, "private, max-age=300");
        return r;
    }

    static MHD_Result send(MHD_Connection *connection, unsigned int status, MHD_Response *r)
    {
        MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
        const MHD_Result result = MHD_queue_response(connection, status, r);
        MHD_destroy_response(r);
        return result;
    }

    // The path is matched as the client sent it: a link has nothing to decode, and a
    // decoded one could hide what follows an encoded NUL (".ics%00...") from the match.
    static size_t keepEscaped(void *, MHD_Connection *, char *text) { return std::strlen(text); }

    static void log(void *, const char *format, va_list ap)
    {
        // libmicrohttpd's own messages (a refused connection, a request too large):
        // the service's log, without any request's path.
        std::vfprintf(stderr, format, ap);
    }
};

CalendarServer::CalendarServer()
    : m(std::make_unique<Impl>())
{}

CalendarServer::~CalendarServer()
{
    stop();
}

bool CalendarServer::start(const CalendarServerSettings &s, QString *error)
{
    stop();
    sockaddr_storage address{};
    unsigned int flags =
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_ERROR_LOG;
    const QByteArray host = s.address.toLatin1();
    auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
    if (inet_pton(AF_INET, host.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(s.port));
    } else if (inet_pton(AF_INET6, host.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(s.port));
        flags |= MHD_USE_IPv6;
    } else {
        *error = QStringLiteral("endereço \"%1\" inválido: use um endereço IP (127.0.0.1, ::1, "
                                "0.0.0.0)")
                     .arg(s.address);
        return false;
    }
    m->feed = std::make_unique<CalendarFeed>(s.database, s.databaseConnections);
    m->clock.start();
    m->stopped = false;
    m->daemon = MHD_start_daemon(
        flags, uint16_t(s.port), nullptr, nullptr, &Impl::handle, m.get(),
        // First, so that every message of the library goes through it.
        MHD_OPTION_EXTERNAL_LOGGER, &Impl::log, nullptr, MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<sockaddr *>(&address), MHD_OPTION_CONNECTION_LIMIT,
        static_cast<unsigned int>(s.maxConnections), MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        static_cast<unsigned int>(s.maxConnectionsPerAddress), MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned int>(s.idleTimeoutSeconds),
        // The whole request (line and headers) must fit: a larger one is refused with 431
        // or the connection closed.
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(s.maxRequestBytes),
        MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_UNESCAPE_CALLBACK, &Impl::keepEscaped, nullptr,
        MHD_OPTION_END);
    if (!m->daemon) {
        *error = QStringLiteral("não foi possível escutar em %1 porta %2 (já em uso, ou sem "
                                "permissão)")
                     .arg(s.address)
                     .arg(s.port);
        m->feed.reset();
        return false;
    }
    return true;
}

void CalendarServer::stop()
{
    if (!m->daemon)
        return;
    {
        std::lock_guard lock(m->stopMutex);
        m->stopped = true;
    }
    m->stopping.notify_all();
    MHD_stop_daemon(m->daemon);
    m->daemon = nullptr;
    m->feed.reset();
}

int CalendarServer::port() const
{
    if (!m->daemon)
        return 0;
    const MHD_DaemonInfo *info = MHD_get_daemon_info(m->daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

const MissTracker &CalendarServer::misses() const
{
    return m->misses;
}

QString CalendarServerUsage()
{
    return QStringLiteral(
        "Uso: zimbeta calendar-server\n"
        "\n"
        "Serve por HTTP a agenda de cada técnico que tem um link (\"Link da agenda\" no\n"
        "cadastro de usuários): GET /agenda/<token>.ics, de 30 dias atrás a 90 dias à frente.\n"
        "Roda até receber SIGTERM ou SIGINT; sem tela.\n"
        "\n"
        "As configurações vêm do zimbeta.conf, seção [CalendarServer], e das variáveis\n"
        "ZIMBETA_CALENDAR_SERVER_*: endereço e porta (padrão 127.0.0.1:8088), o servidor do\n"
        "banco, o papel só de leitura e sua senha, e os limites de conexões, de tamanho do\n"
        "pedido e de tempo.\n"
        "\n"
        "Saída: 0 parado por sinal; 2 opções ou configurações inválidas; 3 sem banco de\n"
        "dados; 4 não foi possível escutar no endereço.\n");
}

int RunCalendarServerCommand(const QStringList &arguments)
{
    if (arguments.contains(u"--help") || arguments.contains(u"-h")) {
        Say(stdout, CalendarServerUsage());
        return ReportOk;
    }
    QStringList rest = arguments;
    for (int i = 0; i < rest.size(); ++i)
        if (rest.at(i) == u"--config") {
            rest.remove(i, std::min<qsizetype>(2, rest.size() - i));
            --i;
        }
    if (!rest.isEmpty()) {
        Say(stderr, QStringLiteral("zimbeta calendar-server: argumento inesperado \"%1\"\n\n%2")
                        .arg(rest.first(), CalendarServerUsage()));
        return ReportBadOptions;
    }
    const SiteSettings &site = SiteSettings::current();
    // Each refused setting was said at the program's start; a service does not start on
    // values it was not given.
    if (!site.problems.isEmpty())
        return ReportBadOptions;
    {
        in6_addr any;
        const QByteArray host = site.calendarServerAddress.toLatin1();
        if (inet_pton(AF_INET, host.constData(), &any) != 1 &&
            inet_pton(AF_INET6, host.constData(), &any) != 1) {
            Say(stderr, QStringLiteral("zimbeta calendar-server: [CalendarServer] Address \"%1\" "
                                       "não é um endereço IP (127.0.0.1, ::1, 0.0.0.0)")
                            .arg(site.calendarServerAddress));
            return ReportBadOptions;
        }
    }
    CalendarServerSettings s;
    s.address = site.calendarServerAddress;
    s.port = site.calendarServerPort;
    s.maxConnections = site.calendarServerMaxConnections;
    s.maxConnectionsPerAddress = site.calendarServerMaxPerAddress;
    s.idleTimeoutSeconds = site.calendarServerTimeoutSeconds;
    s.maxRequestBytes = site.calendarServerMaxRequestBytes;
    s.database = {
        {QStringLiteral("Database"), site.databaseName},
        {QStringLiteral("User_Name"), site.calendarServerDatabaseUser},
        {QStringLiteral("Password"), site.calendarServerDatabasePassword},
        {QStringLiteral("Server"), site.calendarServerDatabase},
        {QStringLiteral("CharacterSet"), QStringLiteral("UTF8")},
        {QStringLiteral("DriverID"), QStringLiteral("PG")},
    };
    // The database is tried once at the start, so that a wrong password shows at once in
    // the service's status instead of as 503s later.
    {
        PgConnection probe;
        probe.setParams(s.database);
        try {
            probe.open();
            probe.query(QStringLiteral("SELECT cal_site_id FROM calendario_site"));
        } catch (const DbError &e) {
            Say(stderr, QStringLiteral("zimbeta calendar-server: sem banco de dados: %1")
                            .arg(e.message().trimmed()));
            return ReportDatabaseError;
        }
    }
    // SIGTERM and SIGINT are waited for here; every thread started from now on has them
    // blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    CalendarServer server;
    QString error;
    if (!server.start(s, &error)) {
        Say(stderr, QStringLiteral("zimbeta calendar-server: ") + error);
        return ReportWriteError;
    }
    Say(stderr, QStringLiteral("zimbeta calendar-server: servindo em %1 porta %2")
                    .arg(s.address)
                    .arg(server.port()));
    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return ReportOk;
}
