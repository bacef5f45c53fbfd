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
    for (const QString &s : vgDados.PrefConect == 1
                                ? QStringList{vgDados.ServPostgres, vgDados.ServPostgresNet}
                                : QStringList{vgDados.ServPostgresNet, vgDados.ServPostgres})
        if (!Trim(s).isEmpty() && !servers.contains(Trim(s)))
            servers << Trim(s);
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
