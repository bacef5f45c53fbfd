#include "CalendarBuilder.h"

#include <libical/ical.h>

#include <QHash>
#include <QMutex>

namespace {

// libical's zone cache is shared by the whole process; loading a zone fills it.
QMutex zoneMutex;

icaltimezone *builtinZone(const QString &name)
{
    if (name.isEmpty() || name.size() > 64)
        return nullptr;
    QMutexLocker lock(&zoneMutex);
    return icaltimezone_get_builtin_timezone(name.toUtf8().constData());
}

struct Text {
    char *p = nullptr;
    ~Text() { icalmemory_free_buffer(p); }
};

QByteArray serialised(icalcomponent *c)
{
    Text t{icalcomponent_as_ical_string_r(c)};
    return t.p ? QByteArray(t.p) : QByteArray();
}

// "yyyyMMddTHHmmss", with a final Z for UTC: the forms the export reads from the server,
// taken digit by digit (a million of them go through here); anything else is libical's.
icaltimetype timeOf(const QString &text)
{
    const qsizetype n = text.size();
    if ((n == 15 || (n == 16 && text.at(15) == u'Z')) && text.at(8) == u'T') {
        int digits[14];
        int k = 0;
        for (qsizetype i = 0; i < 15 && k < 14; ++i) {
            if (i == 8)
                continue;
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                break;
            digits[k++] = c - u'0';
        }
        if (k == 14) {
            const auto number = [&](int from, int count) {
                int v = 0;
                for (int i = from; i < from + count; ++i)
                    v = v * 10 + digits[i];
                return v;
            };
            icaltimetype t = icaltime_null_time();
            t.year = number(0, 4);
            t.month = number(4, 2);
            t.day = number(6, 2);
            t.hour = number(8, 2);
            t.minute = number(10, 2);
            t.second = number(12, 2);
            if (n == 16)
                t.zone = icaltimezone_get_utc_timezone();
            return t;
        }
    }
    return icaltime_from_string(text.toLatin1().constData());
}

void addText(icalcomponent *c, icalproperty *(*make)(const char *), const QString &text)
{
    if (!text.isEmpty())
        icalcomponent_add_property(c, make(text.toUtf8().constData()));
}

} // namespace

struct CalendarWriter::Zone {
    QByteArray tzid;
    icaltimetype stamp;
};

bool IsKnownTimeZone(const QString &name)
{
    return builtinZone(name) != nullptr;
}

CalendarWriter::CalendarWriter(const CalendarSite &site, const QDateTime &stamp,
                               const QString &name)
    : m_siteId(site.siteId)
    , m_stamp(stamp.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1())
{
    icaltimezone *zone = builtinZone(site.timeZone);
    if (!zone)
        return;
    icalcomponent *calendar = icalcomponent_new_vcalendar();
    icalcomponent_add_property(calendar, icalproperty_new_prodid("-//Zimbeta//Agenda//PT"));
    icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar, icalproperty_new_calscale("GREGORIAN"));
    if (!name.isEmpty()) {
        // The name phone and desktop calendars give a subscribed calendar.
        icalproperty *p = icalproperty_new_x(name.toUtf8().constData());
        icalproperty_set_x_name(p, "X-WR-CALNAME");
        icalcomponent_add_property(calendar, p);
    }
    // The zone's text is made once per zone: every feed answer starts with it.
    QByteArray zoneText;
    {
        static QHash<QString, QByteArray> made;
        QMutexLocker lock(&zoneMutex);
        auto it = made.constFind(site.timeZone);
        if (it == made.cend()) {
            icalcomponent *vtimezone = icalcomponent_new_clone(icaltimezone_get_component(zone));
            // The zone's whole history since the nineteenth century is long and of no use
            // to a schedule: the rules from 1970 on hold every appointment the program can
            // have.
            icaltimezone_truncate_vtimezone(vtimezone, icaltime_from_string("19700101T000000"),
                                            icaltime_null_time(), 0);
            // libical names the zones it reads from the system "/freeassociation.
            // sourceforge.net/America/Sao_Paulo"; calendars recognise the plain IANA name,
            // and some map only that one to their own zone.
            const QByteArray tzid = site.timeZone.toUtf8();
            if (icalproperty *p = icalcomponent_get_first_property(vtimezone, ICAL_TZID_PROPERTY))
                icalproperty_set_tzid(p, tzid.constData());
            it = made.insert(site.timeZone, serialised(vtimezone));
            icalcomponent_free(vtimezone);
        }
        zoneText = *it;
    }
    m_zone = std::make_unique<Zone>();
    m_zone->tzid = site.timeZone.toUtf8();
    m_zone->stamp = timeOf(QString::fromLatin1(m_stamp));

    const QByteArray whole = serialised(calendar);
    icalcomponent_free(calendar);
    static const QByteArray endLine = "END:VCALENDAR\r\n";
    if (!whole.endsWith(endLine)) {
        m_zone.reset();
        return;
    }
    m_head = whole.left(whole.size() - endLine.size()) + zoneText;
    m_end = endLine;
}

CalendarWriter::~CalendarWriter() = default;

bool CalendarWriter::isValid() const
{
    return m_zone != nullptr;
}

QString CalendarWriter::uid(int appointment, const QString &siteId)
{
    return QStringLiteral("zimbeta-%1@%2").arg(appointment).arg(siteId);
}

bool CalendarWriter::appendEvent(const CalendarEvent &e, QByteArray &to) const
{
    if (!m_zone || e.start.isEmpty() || e.end.isEmpty())
        return false;
    icalcomponent *event = icalcomponent_new_vevent();
    addText(event, icalproperty_new_uid, uid(e.id, m_siteId));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(m_zone->stamp));
    const auto local = [&](icalproperty *p) {
        icalproperty_add_parameter(p, icalparameter_new_tzid(m_zone->tzid.constData()));
        icalcomponent_add_property(event, p);
    };
    local(icalproperty_new_dtstart(timeOf(e.start)));
    local(icalproperty_new_dtend(timeOf(e.end)));
    addText(event, icalproperty_new_summary, e.summary);
    addText(event, icalproperty_new_location, e.location);
    addText(event, icalproperty_new_description, e.description);
    addText(event, icalproperty_new_categories, e.category);
    icalcomponent_add_property(event, icalproperty_new_status(e.cancelled ? ICAL_STATUS_CANCELLED
                                                                          : ICAL_STATUS_CONFIRMED));
    icalcomponent_add_property(event, icalproperty_new_sequence(e.sequence));
    if (!e.lastModifiedUtc.isEmpty())
        icalcomponent_add_property(event, icalproperty_new_lastmodified(timeOf(e.lastModifiedUtc)));
    {
        const Text t{icalcomponent_as_ical_string_r(event)};
        if (t.p)
            to.append(t.p);
    }
    icalcomponent_free(event);
    return true;
}
