#include "SiteSettings.h"

#include "IniDocument.h"
#include "uFunc.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <memory>

namespace {

struct Entry {
    const char *section;
    const char *key;
    const char *environment;
    QString SiteSettings::*text = nullptr;
    int SiteSettings::*number = nullptr;
    bool blankKeepsDefault = false;
    // The range of a number, and what it counts.
    int minimum = 1;
    int maximum = 0;
    const char *unit = "";
    // A text taken only when this accepts it; `what` says what it must be.
    bool (*accepts)(const QString &) = nullptr;
    const char *what = "";
};

bool isSiteId(const QString &text)
{
    if (text.size() > 64)
        return false;
    for (const QChar c : text)
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'.' ||
              c == u'-'))
            return false;
    return true;
}

bool isFeedUrl(const QString &text)
{
    if (text.size() > 200 || !(text.startsWith(QStringLiteral("http://")) ||
                               text.startsWith(QStringLiteral("https://"))))
        return false;
    for (const QChar c : text)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    return true;
}

// An IANA name (Region/City): letters, digits and _ + - / only, no "..": the calendars
// check it against the zone database when they are made.
bool isZoneName(const QString &text)
{
    if (text.isEmpty() || text.size() > 64 || text.contains(QStringLiteral("..")) ||
        text.startsWith(u'/'))
        return false;
    for (const QChar c : text)
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' ||
              c == u'+' || c == u'-' || c == u'/'))
            return false;
    return true;
}

// A host list: up to 16 members, each a name or IPv4 address with an optional port, or
// an [IPv6] address with one; nothing that could carry another connection keyword.
bool isHostList(const QString &text)
{
    static const QRegularExpression member(QStringLiteral(
        "^(?:[A-Za-z0-9][A-Za-z0-9.-]{0,252}|\\[[0-9A-Fa-f:.]{2,45}\\])(?::(\\d{1,5}))?$"));
    if (text.isEmpty())
        return true; // no list
    const QStringList hosts = SiteSettings::hostList(text);
    if (hosts.isEmpty() || hosts.size() > 16)
        return false;
    for (const QString &h : hosts) {
        const auto m = member.match(h);
        if (!m.hasMatch())
            return false;
        if (m.hasCaptured(1) && (m.captured(1).toInt() < 1 || m.captured(1).toInt() > 65535))
            return false;
    }
    return true;
}

// The ranges are what the program can honour: a port is 16 bits; the connect time-out
// beyond an hour waits for nothing; a statement may be given up to a month (a site that
// wants "never" in practice), whose milliseconds still fit the deadline's arithmetic; a
// published build is some megabytes, and 4 GB is far beyond any.
const Entry entries[] = {
    {"Database", "Name", "ZIMBETA_DB_NAME", &SiteSettings::databaseName},
    {"Database", "Port", "ZIMBETA_DB_PORT", nullptr, &SiteSettings::databasePort, false, 1, 65535},
    {"Database", "User", "ZIMBETA_DB_USER", &SiteSettings::databaseUser, nullptr, true},
    {"Database", "DefaultPassword", "ZIMBETA_DB_PASSWORD", &SiteSettings::defaultPassword},
    {"Database", "AlternatePassword", "ZIMBETA_DB_ALT_PASSWORD", &SiteSettings::alternatePassword},
    {"Database", "SuggestedServer", "ZIMBETA_SUGGESTED_SERVER", &SiteSettings::suggestedServer},
    {"Database", "ConnectTimeout", "ZIMBETA_CONNECT_TIMEOUT", nullptr,
     &SiteSettings::connectTimeoutSeconds, false, 1, 3600, "segundos"},
    {"Database", "Hosts", "ZIMBETA_DB_HOSTS", &SiteSettings::databaseHosts, nullptr, false, 1, 0,
     "", isHostList, "uma lista como db1:5432,db2:5432"},
    {"Database", "ReportHosts", "ZIMBETA_DB_REPORT_HOSTS", &SiteSettings::reportHosts, nullptr,
     false, 1, 0, "", isHostList, "uma lista como db2:5432"},
    // A day behind is no longer a report of the present, but a site may say so.
    {"Database", "ReportMaxLag", "ZIMBETA_DB_REPORT_MAX_LAG", nullptr,
     &SiteSettings::reportMaxLagSeconds, false, 1, 86400, "segundos"},
    {"Database", "StatementTimeout", "ZIMBETA_STATEMENT_TIMEOUT", nullptr,
     &SiteSettings::statementTimeoutSeconds, false, 1, 31 * 24 * 3600, "segundos"},
    {"Update", "ReleaseFolder", "ZIMBETA_RELEASE_FOLDER", &SiteSettings::releaseFolder},
    {"Update", "PublicKey", "ZIMBETA_UPDATE_KEY", &SiteSettings::updatePublicKey},
    {"Update", "Timeout", "ZIMBETA_UPDATE_TIMEOUT", nullptr, &SiteSettings::updateTimeoutSeconds,
     false, 1, 3600, "segundos"},
    {"Update", "MaxSize", "ZIMBETA_UPDATE_MAX_SIZE", nullptr, &SiteSettings::updateMaxSizeMB, false,
     1, 4096, "MB"},
    {"Display", "MakerPhone", "ZIMBETA_MAKER_PHONE", &SiteSettings::makerPhone},
    {"Display", "SplashFolder", "ZIMBETA_SPLASH_FOLDER", &SiteSettings::splashFolder},
    {"Calendar", "SiteId", "ZIMBETA_CALENDAR_SITE_ID", &SiteSettings::calendarSiteId, nullptr,
     false, 1, 0, "", isSiteId, "letras, dígitos, '.' e '-', até 64"},
    {"Calendar", "TimeZone", "ZIMBETA_CALENDAR_TIMEZONE", &SiteSettings::calendarTimeZone, nullptr,
     true, 1, 0, "", isZoneName, "um fuso horário como America/Sao_Paulo"},
    {"Calendar", "FeedUrl", "ZIMBETA_CALENDAR_FEED_URL", &SiteSettings::calendarFeedUrl, nullptr,
     true, 1, 0, "", isFeedUrl, "um endereço http:// ou https://"},
    {"CalendarServer", "Address", "ZIMBETA_CALENDAR_SERVER_ADDRESS",
     &SiteSettings::calendarServerAddress, nullptr, true},
    {"CalendarServer", "Port", "ZIMBETA_CALENDAR_SERVER_PORT", nullptr,
     &SiteSettings::calendarServerPort, false, 1, 65535},
    {"CalendarServer", "Database", "ZIMBETA_CALENDAR_SERVER_DATABASE",
     &SiteSettings::calendarServerDatabase, nullptr, true},
    {"CalendarServer", "User", "ZIMBETA_CALENDAR_SERVER_USER",
     &SiteSettings::calendarServerDatabaseUser, nullptr, true},
    {"CalendarServer", "Password", "ZIMBETA_CALENDAR_SERVER_PASSWORD",
     &SiteSettings::calendarServerDatabasePassword},
    // A thread each: a few hundred is what a small server carries.
    {"CalendarServer", "MaxConnections", "ZIMBETA_CALENDAR_SERVER_MAX_CONNECTIONS", nullptr,
     &SiteSettings::calendarServerMaxConnections, false, 1, 1000},
    {"CalendarServer", "MaxConnectionsPerAddress", "ZIMBETA_CALENDAR_SERVER_MAX_PER_ADDRESS",
     nullptr, &SiteSettings::calendarServerMaxPerAddress, false, 1, 1000},
    {"CalendarServer", "Timeout", "ZIMBETA_CALENDAR_SERVER_TIMEOUT", nullptr,
     &SiteSettings::calendarServerTimeoutSeconds, false, 1, 300, "segundos"},
    // A request here is one line and a few headers: 1 KB would do; proxies add some.
    {"CalendarServer", "MaxRequestSize", "ZIMBETA_CALENDAR_SERVER_MAX_REQUEST", nullptr,
     &SiteSettings::calendarServerMaxRequestBytes, false, 4096, 1048576, "bytes"},
};

// `where` names the entry as the site wrote it: "zimbeta.conf [Database] Port" or the
// environment variable.
void apply(SiteSettings &s, const Entry &e, const QString &value, const QString &where)
{
    if (e.text) {
        // A blank user name would have the client library log in as the system user.
        if (e.blankKeepsDefault && value.trimmed().isEmpty())
            return;
        if (e.accepts && !e.accepts(value.trimmed())) {
            s.problems << QStringLiteral("%1=%2 recusado: deve ser %3; vale %4.")
                              .arg(where, value.trimmed(), QString::fromUtf8(e.what),
                                   (s.*(e.text)).isEmpty() ? QStringLiteral("o padrão")
                                                           : s.*(e.text));
            return;
        }
        s.*(e.text) = e.accepts ? value.trimmed() : value;
        return;
    }
    int number = 0;
    if (TryStrToInt(value.trimmed(), number) && number >= e.minimum && number <= e.maximum) {
        s.*(e.number) = number;
        return;
    }
    // Refused: the value already in force (the default, or the file's) stays, and the
    // site is told which entry, why, and what holds instead.
    QString range = QStringLiteral("de %1 a %2").arg(e.minimum).arg(e.maximum);
    if (*e.unit)
        range += QStringLiteral(" (%1)").arg(QString::fromLatin1(e.unit));
    s.problems << QStringLiteral("%1=%2 recusado: o valor vai %3; vale %4.")
                      .arg(where, value.trimmed(), range)
                      .arg(s.*(e.number));
}

QMutex currentMutex;
std::unique_ptr<SiteSettings> currentSettings;

} // namespace

QStringList SiteSettings::hostList(const QString &list)
{
    QStringList hosts;
    for (const QString &h : list.split(u',', Qt::SkipEmptyParts))
        if (!h.trimmed().isEmpty())
            hosts << h.trimmed();
    return hosts;
}

QString SiteSettings::banner() const
{
    const QString company = QStringLiteral("Norvi Informática - Sistemas Para Automação Comercial");
    if (makerPhone.trimmed().isEmpty())
        return company;
    return company + QStringLiteral(" - ( ") + makerPhone.trimmed() + QStringLiteral(" )");
}

QString SiteSettings::locate()
{
    QStringList candidates;
    const QString named = qEnvironmentVariable("ZIMBETA_CONF");
    if (!named.isEmpty())
        candidates << named;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/zimbeta.conf");
    candidates << QStringLiteral("/etc/zimbeta/zimbeta.conf");
    for (const QString &c : candidates)
        if (QFileInfo(c).isFile())
            return c;
    return {};
}

SiteSettings SiteSettings::load()
{
    SiteSettings s;
    const QString path = locate();
    IniDocument doc;
    try {
        if (!path.isEmpty())
            doc = LoadIniFile(path);
    } catch (const IniReadError &) {
        // The site file is only read, never written: one that cannot be read leaves the
        // built-in defaults, as a missing one does.
    }
    for (const Entry &e : entries) {
        if (const auto value =
                doc.value(QString::fromLatin1(e.section), QString::fromLatin1(e.key)))
            apply(s, e, *value,
                  QStringLiteral("%1 [%2] %3")
                      .arg(QFileInfo(path).fileName(), QString::fromLatin1(e.section),
                           QString::fromLatin1(e.key)));
        if (qEnvironmentVariableIsSet(e.environment))
            apply(s, e, qEnvironmentVariable(e.environment), QString::fromLatin1(e.environment));
    }
    return s;
}

const SiteSettings &SiteSettings::current()
{
    QMutexLocker lock(&currentMutex);
    if (!currentSettings)
        currentSettings = std::make_unique<SiteSettings>(load());
    return *currentSettings;
}

void SiteSettings::reload()
{
    QMutexLocker lock(&currentMutex);
    if (currentSettings)
        *currentSettings = load(); // keep references handed out so far valid
    else
        currentSettings = std::make_unique<SiteSettings>(load());
}
