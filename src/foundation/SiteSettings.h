#pragma once

// Read-only site settings (zimbeta.conf): the built-in defaults a site may change. The
// file is looked up in ZIMBETA_CONF, beside the program, then in /etc/zimbeta/; the
// first one found is used. Environment variables ZIMBETA_* override single entries.

#include <QString>
#include <QStringList>

struct SiteSettings {
    QString databaseName = QStringLiteral("zimbeta");
    int databasePort = 5432; // when the server address carries no port
    // The account every connection of the program logs in with; a blank one keeps this.
    QString databaseUser = QStringLiteral("postgres");
    QString defaultPassword = QStringLiteral("270k46");
    QString alternatePassword = QStringLiteral("ravelmint");
    QString suggestedServer = QStringLiteral("192.168.1.100");
    int connectTimeoutSeconds = 10;
    // The members of a replication set, "db1:5432,db2:5432" (a port per host, or the one
    // above): the workstations' read-write connections go to whichever accepts writes.
    // Empty: each workstation's own servers (Config.ini), as with a single server.
    QString databaseHosts;
    // Where the reports, the report and history commands and the calendar feed read: the
    // same form, a standby preferred; the primary when none of them answers. Empty: they
    // read where everything else does.
    QString reportHosts;
    // A standby further behind than this says up to when its data goes.
    int reportMaxLagSeconds = 30;
    // How long one statement may take before it is cancelled and the connection counts
    // as lost: a server that stops answering never freezes the program for longer.
    int statementTimeoutSeconds = 30;
    QString releaseFolder = QStringLiteral("/mnt/releases/zimbeta/");
    QString updatePublicKey; // minisign public key; empty: no build is ever installed
    // How long the update check may go without moving on (a release folder on a network
    // mount that stopped answering) before the login stops waiting for it.
    int updateTimeoutSeconds = 10;
    // The largest published build the update check copies, in megabytes (1 to 4096): a
    // release folder holding something far larger (or endless) would otherwise fill the
    // program's disk.
    int updateMaxSizeMB = 512;
    QString makerPhone;
    QString splashFolder = QStringLiteral("/usr/local/share/zimbeta/splashs");
    // The site's part of every calendar UID (zimbeta-<appointment>@<site id>). Empty: the
    // id the database generated when it was made, which every workstation and the feed
    // read alike. Letters, digits, '.' and '-' only, at most 64.
    QString calendarSiteId;
    // The zone of the stored appointment times, as the calendars are told (IANA name).
    QString calendarTimeZone = QStringLiteral("America/Sao_Paulo");
    // Where phones reach the calendar feed: the start of every link the user register
    // gives out (http or https, up to 200 characters).
    QString calendarFeedUrl = QStringLiteral("http://127.0.0.1:8088");
    // zimbeta calendar-server: where it listens (an IP address; the loopback unless the
    // site opens it), the database server and the feed's read-only role it connects with,
    // and its bounds: connections at a time in all and per client address, seconds a
    // client may stay silent, bytes of a request's line and headers.
    QString calendarServerAddress = QStringLiteral("127.0.0.1");
    int calendarServerPort = 8088;
    QString calendarServerDatabase = QStringLiteral("127.0.0.1");
    QString calendarServerDatabaseUser = QStringLiteral("zimbeta_feed");
    QString calendarServerDatabasePassword;
    int calendarServerMaxConnections = 64;
    int calendarServerMaxPerAddress = 8;
    int calendarServerTimeoutSeconds = 10;
    int calendarServerMaxRequestBytes = 16384;

    // Entries refused (a number that is no number, or out of its range), each said with
    // where it came from, its range and the value kept instead; empty when all were taken.
    QStringList problems;

    // The hosts of the list, in its order, each as given ("db1:5432"); empty for none.
    static QStringList hostList(const QString &list);

    // The company line, with " - ( " phone " )" when the phone is set.
    QString banner() const;

    bool operator==(const SiteSettings &) const = default;

    // The file that would be read, or empty when there is none.
    static QString locate();
    // Defaults, then the file, then the environment.
    static SiteSettings load();
    // Loaded once, on first use.
    static const SiteSettings &current();
    // Reloads current() (tests change the environment between cases).
    static void reload();
};
