#include "CommandSupport.h"

#include "data/ConnectProcedure.h"
#include "foundation/SiteSettings.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"

#include <QStringList>

void Say(FILE *to, const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), to);
    std::fflush(to);
}

QString ConnectQuietly(PgConnection &connection)
{
    const SiteSettings &site = SiteSettings::current();
    QStringList servers;
    if (!site.databaseHosts.isEmpty())
        servers << site.databaseHosts; // the site's list stands for the workstation's servers
    for (const QString &s : vgDados.PrefConect == 1
                                ? QStringList{vgDados.ServPostgres, vgDados.ServPostgresNet}
                                : QStringList{vgDados.ServPostgresNet, vgDados.ServPostgres})
        if (!Trim(s).isEmpty() && !servers.contains(Trim(s)))
            servers << Trim(s);
    if (!site.databaseHosts.isEmpty())
        servers = servers.mid(0, 1);
    if (servers.isEmpty())
        return QStringLiteral("nenhum servidor configurado no Config.ini");
    QStringList passwords = {site.defaultPassword, site.alternatePassword};
    passwords.removeAll(QString());
    passwords.removeDuplicates();
    QString first;
    for (const QString &server : servers) {
        for (const QString &password : passwords) {
            connection.close();
            connection.setParams(MainConnectionParams(server, password));
            try {
                connection.open();
                return {};
            } catch (const DbError &e) {
                if (first.isEmpty())
                    first = server + QStringLiteral(":") + ConnectFailureReason(e) +
                            QStringLiteral(" (") + e.message().trimmed() + u')';
                // Only a refused password is worth the other password.
                if (!(e.message().contains(u"password") || e.sqlState() == u"28P01"))
                    break;
            }
        }
    }
    return first;
}

QString ConnectForReading(PgConnection &connection, ReadSource &source)
{
    const SiteSettings &site = SiteSettings::current();
    source = {};
    QString standbyFailure;
    if (!site.reportHosts.isEmpty()) {
        QStringList passwords = {site.defaultPassword, site.alternatePassword};
        passwords.removeAll(QString());
        passwords.removeDuplicates();
        for (const QString &password : passwords) {
            connection.close();
            connection.setParams(
                ReportConnectionParams(MainConnectionParams(vgDados.ServPostgres, password)));
            try {
                connection.open();
                source = DescribeReadSource(connection);
                return {};
            } catch (const DbError &e) {
                connection.close();
                if (standbyFailure.isEmpty())
                    standbyFailure = e.message().section(u'\n', 0, 0).trimmed();
                if (!(e.message().contains(u"password") || e.sqlState() == u"28P01"))
                    break;
            }
        }
    }
    if (const QString failure = ConnectQuietly(connection); !failure.isEmpty())
        return failure;
    try {
        source = DescribeReadSource(connection);
    } catch (const DbError &e) {
        return e.message().trimmed();
    }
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
    if (!parser.isSet(option))
        return true;
    TDateTime read = 0;
    if (!ReadCommandDate(parser.value(option), read)) {
        error = QStringLiteral("data inválida; use dd/mm/aaaa");
        return false;
    }
    if (read < EarliestCommandDate()) {
        error = QStringLiteral("--%1 %2: a data mais antiga aceita é %3")
                    .arg(option.names().first(), Trim(parser.value(option)),
                         DateToStr(EarliestCommandDate()));
        return false;
    }
    date = ToQDate(read);
    return true;
}
