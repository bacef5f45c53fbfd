#pragma once

// iCalendar (RFC 5545) text of appointments, built with libical: folding, CRLF, escaping
// and UTF-8 are the library's. A calendar is written in three parts (head, one event at a
// time, end) so that a file of a million events never holds more than one in memory.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

// One appointment as a calendar shows it. Times are wall-clock times of the site's zone,
// "yyyyMMddTHHmmss"; `lastModifiedUtc` is "yyyyMMddTHHmmssZ" or empty.
struct CalendarEvent {
    int id = 0;
    QString start;
    QString end;
    QString summary;
    QString location;
    QString description;
    QString category;
    bool cancelled = false;
    int sequence = 0;
    QString lastModifiedUtc;
};

// The site's part of every calendar: the id that makes UIDs unique among sites and the
// zone the stored wall-clock times belong to (an IANA name such as America/Sao_Paulo).
struct CalendarSite {
    QString siteId;
    QString timeZone;
};

class CalendarWriter {
public:
    // `stamp` is the export's moment (DTSTAMP of every event). isValid() is false when
    // the zone is unknown to the system's zone database.
    CalendarWriter(const CalendarSite &site, const QDateTime &stamp, const QString &name = {});
    ~CalendarWriter();
    CalendarWriter(const CalendarWriter &) = delete;
    CalendarWriter &operator=(const CalendarWriter &) = delete;

    bool isValid() const;
    // BEGIN:VCALENDAR, the calendar's properties and the zone's VTIMEZONE.
    QByteArray head() const { return m_head; }
    // An event, added at the end of `to`; false, nothing added, for an event without a
    // start or an end.
    bool appendEvent(const CalendarEvent &e, QByteArray &to) const;
    // END:VCALENDAR.
    QByteArray end() const { return m_end; }

    // "zimbeta-<id>@<site id>": the same appointment has the same UID in every export,
    // from every workstation and from the feed, for ever.
    static QString uid(int appointment, const QString &siteId);

private:
    struct Zone;
    std::unique_ptr<Zone> m_zone;
    QString m_siteId;
    QByteArray m_stamp;
    QByteArray m_head, m_end;
};

// True when `name` is a zone the calendars can carry.
bool IsKnownTimeZone(const QString &name);
