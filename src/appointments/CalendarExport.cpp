#include "CalendarExport.h"

#include "foundation/RtfCodec.h"
#include "foundation/SafeFile.h"
#include "foundation/SiteSettings.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

namespace {

enum Column {
    cId,
    cStart,
    cEnd,
    cClient,
    cDescription,
    cType,
    cNotes,
    cState,
    cAddress,
    cCity,
    cPhone1, // to cPhone1 + 3
    cSequence = cPhone1 + 4,
    cLastModified,
};

QString text(const PgRawResult &r, int row, int column)
{
    return r.serverText(row, column).value_or(QString());
}

// A timestamp as the server sends it, "2026-12-14 09:30:00[.fraction]", to the second.
std::optional<QDateTime> timestampOf(const QString &server)
{
    // Years of four digits only (AD; a calendar has no other).
    if (server.size() < 19 || server.at(4) != u'-' || server.at(10) != u' ' ||
        server.endsWith(QStringLiteral(" BC")))
        return std::nullopt;
    const auto number = [&](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = server.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    const QDate day(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    // Wall-clock times: their arithmetic knows no zone.
    return QDateTime(day, time, Qt::UTC);
}

// "yyyyMMddTHHmmss", digit by digit.
QString icalTime(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    char16_t text[15];
    const auto put = [&](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char16_t(u'0' + value % 10);
    };
    put(0, d.year(), 4);
    put(4, d.month(), 2);
    put(6, d.day(), 2);
    text[8] = u'T';
    put(9, h.hour(), 2);
    put(11, h.minute(), 2);
    put(13, h.second(), 2);
    return QString(reinterpret_cast<const QChar *>(text), 15);
}

// "1 - Instalação" is listed as "Instalação".
QString withoutCode(const QString &entry)
{
    const qsizetype dash = entry.indexOf(QStringLiteral(" - "));
    return dash < 0 ? entry : entry.mid(dash + 3);
}

} // namespace

QString CalendarMissingText()
{
    return QStringLiteral(
        "o banco de dados não tem a tabela dos calendários (calendario_site).\n"
        "O dono do banco a cria rodando o calendar.sql que acompanha o programa, por exemplo:\n"
        "    psql -d zimbeta -f /usr/share/zimbeta/calendar.sql");
}

CalendarSite LoadCalendarSite(PgConnection &connection)
{
    const SiteSettings &settings = SiteSettings::current();
    CalendarSite site{settings.calendarSiteId, settings.calendarTimeZone};
    if (site.siteId.isEmpty()) {
        const PgRawResult r =
            connection.query(QStringLiteral("SELECT cal_site_id FROM calendario_site"));
        if (r.rowCount() != 1 || !r.serverText(0, 0))
            throw DbError(QStringLiteral("P0002"),
                          QStringLiteral("calendario_site não tem o id do local"));
        site.siteId = *r.serverText(0, 0);
    }
    return site;
}

SqlStatement CalendarPageStatement(const AgendaFilter &filter,
                                   const std::optional<std::pair<QString, int>> &after, int limit)
{
    SqlStatement s;
    QStringList edge{QStringLiteral("ZIM_HRINI IS NOT NULL")};
    if (after) {
        s.params << after->first << QString::number(after->second);
        edge << QStringLiteral("(ZIM_HRINI, ZIM_ID) > ($1::timestamp, $2::integer)");
    }
    const QString where = AgendaConditions(filter, s.params, edge);
    if (limit > 0)
        s.params << QString::number(limit);
    // Start and end go as the server keeps them and are written out here (CalendarEventFrom),
    // which costs the server less than formatting them.
    // SEQUENCE is the number of times the appointment was changed: it only grows, so a
    // calendar takes every moved or cancelled version over the one it had.
    s.sql =
        QStringLiteral("SELECT ZIM_ID, ZIM_HRINI, ZIM_HRFIN, "
                       "coalesce(nullif(btrim(ZIM_CLINOME), ''), btrim(CLI_FANTASIA)), "
                       "btrim(ZIM_DESCRICAO), ZIM_TIPO, ZIM_OBSABERTURA, ZIM_ST, "
                       "btrim(CLI_ENDERECO), btrim(CLI_CIDADE), btrim(CLI_TEL1), btrim(CLI_TEL2), "
                       "btrim(CLI_TEL3), btrim(CLI_TEL4), coalesce(h.alteracoes, 0), "
                       "to_char(h.ultima AT TIME ZONE 'UTC', 'YYYYMMDD\"T\"HH24MISS\"Z\"') "
                       "FROM ZIMBETA LEFT JOIN CLIENTES ON CLI_ID = ZIM_IDCLIENTE "
                       "LEFT JOIN LATERAL (SELECT count(*) FILTER (WHERE his_operacao = 'U') AS "
                       "alteracoes, max(his_momento) AS ultima FROM historico "
                       "WHERE his_tabela = 'zimbeta' AND his_chave = ZIM_ID) h ON true") +
        where + QStringLiteral(" ORDER BY ZIM_HRINI, ZIM_ID") +
        (limit > 0 ? QStringLiteral(" LIMIT $%1::integer").arg(s.params.size()) : QString());
    return s;
}

CalendarEvent CalendarEventFrom(const PgRawResult &page, int row)
{
    CalendarEvent e;
    e.id = text(page, row, cId).toInt();
    // An appointment without an end, or one whose end is not after its start, lasts the
    // editor's default: a calendar refuses an event that ends before it begins.
    const std::optional<QDateTime> start = timestampOf(text(page, row, cStart));
    const std::optional<QDateTime> end = timestampOf(text(page, row, cEnd));
    if (start) {
        e.start = icalTime(*start);
        e.end = icalTime(end && *end > *start ? *end : start->addSecs(DefaultDurationMinutes * 60));
    }
    const QString client = text(page, row, cClient);
    const QString what = text(page, row, cDescription);
    e.summary = client.isEmpty() ? what
                : what.isEmpty() ? client
                                 : client + QStringLiteral(" – ") + what;
    QStringList place;
    for (const int c : {cAddress, cCity})
        if (const QString t = text(page, row, c); !t.isEmpty())
            place << t;
    e.location = place.join(QStringLiteral(", "));
    QStringList phones;
    for (int c = cPhone1; c < cPhone1 + 4; ++c)
        if (const QString t = text(page, row, c); !t.isEmpty())
            phones << t;
    QStringList parts;
    if (const QString notes = RtfToPlainText(text(page, row, cNotes)).trimmed(); !notes.isEmpty())
        parts << notes + u'\n';
    if (!phones.isEmpty())
        parts << QStringLiteral("Telefones: ") + phones.join(QStringLiteral(", "));
    parts << QStringLiteral("Agendamento nº %1").arg(e.id);
    e.description = parts.join(u'\n');
    if (const QString type = text(page, row, cType); !Trim(type).isEmpty())
        e.category = withoutCode(vgLstTipoAgenda.describe(type));
    // Done ones stay confirmed: they happened.
    e.cancelled = text(page, row, cState).trimmed() == u"5";
    e.sequence = text(page, row, cSequence).toInt();
    e.lastModifiedUtc = text(page, row, cLastModified);
    return e;
}

namespace {

const QString cursorName = QStringLiteral("agenda_calendario");
// Below this, a part's thread costs more than it saves.
constexpr int minRowsPerPart = 100;

// The rest of a long export after its first page: one statement read through a cursor, so
// that the server plans it once and keeps its place instead of finding it again for every
// page, each page fetched on a thread of its own as soon as the one
// before it came: the server reads the next page while this side writes the last. At
// most two pages wait here, whatever the number of rows.
class PageFetcher {
public:
    PageFetcher(PgConnection &connection, const SqlStatement &rest)
        : m_connection(connection)
        , m_rest(rest)
        , m_thread([this] { run(); })
    {
    }
    ~PageFetcher()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The next page, empty after the last one; throws what the server said.
    PgRawResult next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_pages.empty() || m_done; });
        if (!m_pages.empty()) {
            PgRawResult page = std::move(m_pages.front());
            m_pages.pop_front();
            m_changed.notify_all();
            return page;
        }
        if (m_error)
            std::rethrow_exception(m_error);
        return {};
    }

private:
    void run()
    {
        try {
            m_connection.query(QStringLiteral("BEGIN READ ONLY"));
            m_connection.query(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR ").arg(cursorName) +
                                   m_rest.sql,
                               m_rest.params);
            const QString fetch =
                QStringLiteral("FETCH FORWARD %1 FROM %2").arg(CalendarPageRows).arg(cursorName);
            for (;;) {
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [&] { return m_pages.empty() || m_stop; });
                    if (m_stop)
                        break;
                }
                PgRawResult page = m_connection.query(fetch);
                const int rows = page.rowCount();
                std::lock_guard lock(m_mutex);
                if (rows > 0)
                    m_pages.push_back(std::move(page));
                m_changed.notify_all();
                if (rows < CalendarPageRows)
                    break;
            }
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_error = std::current_exception();
        }
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }

    PgConnection &m_connection;
    const SqlStatement &m_rest;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<PgRawResult> m_pages;
    std::exception_ptr m_error;
    bool m_stop = false, m_done = false;
    std::thread m_thread;
};

// Ends the cursor's transaction however the export ends; a connection that cannot is
// closed, so that no later statement runs inside it.
struct CursorTransaction {
    PgConnection &connection;
    ~CursorTransaction()
    {
        if (!connection.isOpen())
            return;
        try {
            connection.query(QStringLiteral("ROLLBACK"));
        } catch (const DbError &) {
            connection.close();
        }
    }
};

} // namespace

CalendarExportResult ExportCalendar(PgConnection &connection, const AgendaFilter &filter,
                                    const CalendarWriter &writer, QIODevice &out,
                                    const std::function<bool(qint64)> &keepGoing)
{
    CalendarExportResult result;
    const auto write = [&](const QByteArray &bytes) {
        if (out.write(bytes) == bytes.size())
            return true;
        result.status = CalendarExportResult::Status::WriteFailed;
        result.error = out.errorString();
        return false;
    };
    if (!write(writer.head()))
        return result;
    // A page's text, its room kept from page to page; the events of a page may be built in
    // parts side by side, one per core (up to four), and written in their order.
    std::vector<QByteArray> parts(std::clamp(QThread::idealThreadCount(), 1, 4));
    // A start the calendar cannot carry (before the year 1 or after 9999) leaves its
    // appointment out.
    std::vector<int> built(parts.size());
    const auto build = [&](const PgRawResult &page, int from, int to, int part) {
        parts[part].resize(0);
        built[part] = 0;
        for (int row = from; row < to; ++row)
            built[part] += writer.appendEvent(CalendarEventFrom(page, row), parts[part]);
    };
    // Only a calendar of one page is built so: while the server reads the next page of a
    // longer one, a core of this side's own keeps up with it, and more would take the
    // server's.
    const auto writePage = [&](const PgRawResult &page, bool inParts) {
        const int rows = page.rowCount();
        const int used = inParts ? std::clamp(rows / minRowsPerPart, 1, int(parts.size())) : 1;
        std::vector<std::future<void>> others;
        for (int i = 1; i < used; ++i)
            others.push_back(std::async(std::launch::async, build, std::cref(page),
                                        rows * i / used, rows * (i + 1) / used, i));
        build(page, 0, rows / used, 0);
        for (std::future<void> &f : others)
            f.get();
        for (int i = 0; i < used; ++i) {
            if (!write(parts[i]))
                return false;
            result.events += built[i];
        }
        return true;
    };
    // A short calendar is one page: one statement, no thread, no transaction. A longer one
    // is written from its first page while the server reads the rest.
    const SqlStatement s = CalendarPageStatement(filter, std::nullopt, CalendarFirstPageRows);
    const PgRawResult first = connection.query(s.sql, s.params);
    const int rows = first.rowCount();
    if (rows == CalendarFirstPageRows) {
        const SqlStatement rest = CalendarPageStatement(
            filter, std::pair{text(first, rows - 1, cStart), text(first, rows - 1, cId).toInt()},
            0);
        const CursorTransaction transaction{connection};
        std::optional<PageFetcher> fetcher;
        fetcher.emplace(connection, rest);
        if (!writePage(first, false))
            return result;
        for (;;) {
            if (keepGoing && !keepGoing(result.events)) {
                // The page on its way is stopped where it is; the connection is closed, as
                // the server may hear the cancel only at a later statement.
                connection.cancelRunning();
                fetcher.reset();
                connection.close();
                result.status = CalendarExportResult::Status::Cancelled;
                return result;
            }
            const PgRawResult page = fetcher->next();
            if (page.rowCount() == 0)
                break;
            if (!writePage(page, false))
                return result;
        }
    } else if (!writePage(first, true)) {
        return result;
    }
    if (!write(writer.end()))
        return result;
    if (keepGoing)
        keepGoing(result.events);
    return result;
}

CalendarFileExport::CalendarFileExport(const PgConnection::Params &params,
                                       const AgendaFilter &filter, const QString &path,
                                       const QDateTime &stamp, QObject *parent)
    : QThread(parent)
    , m_filter(filter)
    , m_path(path)
    , m_stamp(stamp)
{
    m_connection.setParams(params);
}

CalendarFileExport::~CalendarFileExport()
{
    cancel();
    wait();
}

void CalendarFileExport::cancel()
{
    m_cancel = true;
    m_connection.cancelRunning();
}

void CalendarFileExport::run()
{
    SafeFileWriter file(m_path);
    const auto fail = [&](const QString &why) {
        file.cancel();
        m_failure = why;
        m_status = m_cancel ? Status::Cancelled : Status::Failed;
    };
    try {
        m_connection.open();
        const CalendarSite site = LoadCalendarSite(m_connection);
        const CalendarWriter writer(site, m_stamp, QStringLiteral("Zimbeta"));
        if (!writer.isValid())
            return fail(UnknownTimeZoneText(site.timeZone));
        SqlStatement count;
        count.sql =
            QStringLiteral("SELECT count(*) FROM ZIMBETA") +
            AgendaConditions(m_filter, count.params, {QStringLiteral("ZIM_HRINI IS NOT NULL")});
        const PgRawResult counted = m_connection.query(count.sql, count.params);
        m_total = counted.serverText(0, 0).value_or(QString()).toLongLong();
        if (m_cancel)
            return fail({});
        QString error;
        if (!file.open(&error))
            return fail(QStringLiteral("Não foi possível salvar %1: %2").arg(m_path, error));
        const CalendarExportResult r =
            ExportCalendar(m_connection, m_filter, writer, file.device(), [this](qint64 n) {
                m_written = n;
                return !m_cancel;
            });
        if (r.status == CalendarExportResult::Status::Cancelled)
            return fail({});
        if (r.status == CalendarExportResult::Status::WriteFailed)
            return fail(QStringLiteral("Não foi possível salvar %1: %2").arg(m_path, r.error));
        if (m_cancel)
            return fail({});
        if (!file.commit(&error))
            return fail(QStringLiteral("Não foi possível salvar %1: %2").arg(m_path, error));
        m_written = r.events;
        m_status = Status::Done;
    } catch (const DbError &e) {
        if (m_cancel)
            return fail({});
        fail(e.sqlState() == CalendarMissingState && !e.message().contains(u"historico")
                 ? CalendarMissingText()
                 : QStringLiteral("Erro do banco de dados: %1").arg(e.message()));
    }
    m_connection.close();
}

QString UnknownTimeZoneText(const QString &zone)
{
    return QStringLiteral("o fuso horário \"%1\" não existe no banco de fusos do sistema "
                          "(zimbeta.conf [Calendar] TimeZone)")
        .arg(zone);
}
