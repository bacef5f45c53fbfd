/*
 * Opens database connections for commands that run without a display, and reads the dates given to
 * them as options. Two loops are nested in the connecting: for one server the site's passwords are
 * tried in turn, and ConnectQuietly repeats that over the server list until one opens.
 * ConnectForReading puts the report servers in front of this and falls back to it, leaving in
 * ReadSource what SayReadSource later prints. Failures come back as text or as an optional error,
 * and the first one met is the one reported.
 */
#include "CommandSupport.h"

#include "data/ConnectProcedure.h"
#include "foundation/SiteSettings.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"

#include <QStringList>

#include <functional>
#include <optional>

void Say(FILE *to, const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), to);
    // Output sent to a pipe or file is buffered in blocks; without the flush a line could show up
    // long after the event it tells of.
    std::fflush(to);
}

namespace {

// Opens the connection with the parameters made for each of the site's passwords in turn,
// going on to the next one only when the server refused the password. Nothing on
// success, else the first failure.
std::optional<DbError>
openWithSitePasswords(PgConnection &connection,
                      const std::function<PgConnection::Params(const QString &)> &paramsFor)
{
    const SiteSettings &site = SiteSettings::current();
    QStringList passwords = {site.defaultPassword, site.alternatePassword};
    passwords.removeAll(QString());
    // When both settings hold the same password, the server is asked once instead of refusing it
    // twice.
    passwords.removeDuplicates();
    std::optional<DbError> first;
    for (const QString &password : passwords) {
        connection.close();
        connection.setParams(paramsFor(password));
        try {
            connection.open();
            return std::nullopt;
        } catch (const DbError &e) {
            // 28P01 is PostgreSQL's code for a wrong password, which identifies the refusal even
            // when the message text is translated.
            if (!first)
                first = e;
            // Only a refused password is worth the other password.
            if (!(e.message().contains(u"password") || e.sqlState() == u"28P01"))
                break;
        }
    }
    return first;
}

} // namespace

QString ConnectQuietly(PgConnection &connection)
{
    const SiteSettings &site = SiteSettings::current();
    QStringList servers;
    if (!site.databaseHosts.isEmpty()) {
        servers << site.databaseHosts; // the site's list stands for the workstation's servers
    } else {
        // PrefConect only decides which of the two goes first. With "a" in both fields the list is
        // just "a", so a dead server is not waited for twice.
        for (const QString &s : vgDados.PrefConect == 1
                                    ? QStringList{vgDados.ServPostgres, vgDados.ServPostgresNet}
                                    : QStringList{vgDados.ServPostgresNet, vgDados.ServPostgres})
            if (!Trim(s).isEmpty() && !servers.contains(Trim(s)))
                servers << Trim(s);
    }
    if (servers.isEmpty())
        return QStringLiteral("nenhum servidor configurado no Config.ini");
    QString first;
    for (const QString &server : servers) {
        const std::optional<DbError> failed =
            openWithSitePasswords(connection, [&](const QString &password) {
                return MainConnectionParams(server, password);
            });
        if (!failed)
            return {};
        // Later servers are still tried after any kind of failure, but only the first server's
        // reason is kept for the caller.
        if (first.isEmpty())
            first = server + QStringLiteral(":") + ConnectFailureReason(*failed) +
                    QStringLiteral(" (") + failed->message().trimmed() + u')';
    }
    return first;
}

QString ConnectForReading(PgConnection &connection, ReadSource &source)
{
    // Cleared first, so that a reused `source` carries nothing over from an earlier connection.
    source = {};
    QString standbyFailure;
    if (!SiteSettings::current().reportHosts.isEmpty()) {
        const std::optional<DbError> failed =
            openWithSitePasswords(connection, [](const QString &password) {
                return ReportConnectionParams(MainConnectionParams(vgDados.ServPostgres, password));
            });
        if (!failed) {
            try {
                // A report server that accepts the login but fails this step counts as not
                // answering: the connection is closed and the main servers are tried.
                source = DescribeReadSource(connection);
                return {};
            } catch (const DbError &e) {
                connection.close();
                standbyFailure = e.message().section(u'\n', 0, 0).trimmed();
            }
        } else {
            standbyFailure = failed->message().section(u'\n', 0, 0).trimmed();
        }
    }
    if (const QString failure = ConnectQuietly(connection); !failure.isEmpty())
        return failure;
    // On the read-write servers: nothing is behind.
    source.server = connection.serverReached();
    // Empty when no report servers are configured, and then SayReadSource prints no fallback line.
    source.fallback = standbyFailure;
    return {};
}

void SayReadSource(const QString &command, const ReadSource &source)
{
    if (!source.fallback.isEmpty())
        Say(stderr, QStringLiteral("%1: servidores de relatório sem resposta (%2); "
                                   "lido no servidor principal")
                        .arg(command, source.fallback));
    if (source.dataUntil)
        Say(stderr, command + QStringLiteral(": ") + source.dataAgeText());
}

bool ReadCommandDate(const QString &text, TDateTime &date)
{
    return IsData(text) && TryStrToDate(Trim(text), date);
}

TDateTime EarliestCommandDate()
{
    // The day after the "no date" day, as in the period dialogs.
    return EncodeDate(1899, 12, 31);
}

bool ReadCommandDateOption(const QCommandLineParser &parser, const QCommandLineOption &option,
                           QDate &date, QString &error)
{
    // An option not given is no error: `date` keeps the caller's value, which can serve as the
    // default.
    if (!parser.isSet(option))
        return true;
    TDateTime read = 0;
    if (!ReadCommandDate(parser.value(option), read)) {
        error = QStringLiteral("data inválida; use dd/mm/aaaa");
        return false;
    }
    // 30/12/1899 reads as 0 and is refused; 31/12/1899 reads as 1 and is accepted.
    if (read < EarliestCommandDate()) {
        error = QStringLiteral("--%1 %2: a data mais antiga aceita é %3")
                    .arg(option.names().first(), Trim(parser.value(option)),
                         DateToStr(EarliestCommandDate()));
        return false;
    }
    // Written only after both checks, so a refused option leaves `date` as it was.
    date = ToQDate(read);
    return true;
}
