#pragma once

// The appointments of a filter as an iCalendar file, streamed: read a page at a time in
// start order (the first page on its own, the rest through a cursor) and written page by
// page, so that the whole table goes out with the memory of two pages.

#include "AgendaQueries.h"
#include "CalendarBuilder.h"
#include "data/PgConnection.h"

#include <QIODevice>
#include <QThread>

#include <atomic>

#include <functional>
#include <optional>

// The site's calendar settings: the UID's site id (the site setting, else the one the
// database generated) and the zone. Throws DbError; a database without db/calendar.sql
// fails with CalendarMissingState.
CalendarSite LoadCalendarSite(PgConnection &connection);
inline const QString CalendarMissingState = QStringLiteral("42P01");
// What to tell when the calendar table is missing.
QString CalendarMissingText();
// What to tell when the zone setting names no zone the system knows.
QString UnknownTimeZoneText(const QString &zone);

// A page of the filter's appointments that have a start, in start order, after the
// appointment with `after`'s start (the server's text) and number; every one of them when
// `limit` is 0. The history's count of changes and last change come with each row.
SqlStatement CalendarPageStatement(const AgendaFilter &filter,
                                   const std::optional<std::pair<QString, int>> &after, int limit);
// Row `row` of such a page as an event.
CalendarEvent CalendarEventFrom(const PgRawResult &page, int row);

struct CalendarExportResult {
    enum class Status { Done, Cancelled, WriteFailed };
    Status status = Status::Done;
    qint64 events = 0;
    QString error; // why the writing failed
};

// Rows asked of the server in the first statement, and at a time after it.
constexpr int CalendarFirstPageRows = 2000;
constexpr int CalendarPageRows = 2000;

// Writes the calendar of the filter's appointments to `out`. `keepGoing` hears the number
// of events written after each page and stops the export by answering false. Throws
// DbError when a statement fails. A long export reads inside a transaction of its own:
// `connection` must not be in one; a stopped one closes it.
CalendarExportResult ExportCalendar(PgConnection &connection, const AgendaFilter &filter,
                                    const CalendarWriter &writer, QIODevice &out,
                                    const std::function<bool(qint64)> &keepGoing = {});

// An export to a file on a thread and a connection of its own, for a window that shows its
// progress and lets the user stop it. The file is written whole or not at all.
class CalendarFileExport : public QThread {
    Q_OBJECT
public:
    enum class Status { Running, Done, Cancelled, Failed };

    CalendarFileExport(const PgConnection::Params &params, const AgendaFilter &filter,
                       const QString &path, const QDateTime &stamp, QObject *parent = nullptr);
    ~CalendarFileExport() override;

    // From any thread: stops the export at the next page, or the statement under way. A
    // statement that had not started yet when this came is not reached by it: a caller
    // that waits for the end asks again until then.
    void cancel();

    // Appointments to write (-1 until counted) and written so far; from any thread.
    qint64 total() const { return m_total; }
    qint64 written() const { return m_written; }
    // Once finished.
    Status status() const { return m_status; }
    // Why it failed, in the user's words.
    const QString &failure() const { return m_failure; }

protected:
    void run() override;

private:
    PgConnection m_connection;
    AgendaFilter m_filter;
    QString m_path;
    QDateTime m_stamp;
    std::atomic<bool> m_cancel{false};
    std::atomic<qint64> m_total{-1}, m_written{0};
    std::atomic<Status> m_status{Status::Running};
    QString m_failure;
};
