#include "ConnectProcedure.h"

#include "foundation/SiteSettings.h"
#include "foundation/Worker.h"
#include "foundation/uConfigIni.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "uMDServidor.h"

namespace {

// One attempt: open the main connection, then save the settings. A database error
// comes back as DbError; anything else (a settings file that cannot be written) too,
// as its own exception.
void attempt()
{
    MDServidor->SrvConnect1.open();
    // The session records are the windows' own: the save reads them on their thread.
    Worker::synchronize([] { GravDadosINI(); });
}

} // namespace

QString ConnectFailureReason(const DbError &error)
{
    // The client library and the server give their reasons as text only (and in the
    // server's language); these are the English and Portuguese forms.
    const QString m = error.message().toLower();
    const auto any = [&m](std::initializer_list<const char *> words) {
        for (const char *w : words)
            if (m.contains(QString::fromUtf8(w)))
                return true;
        return false;
    };
    if (any({"password", "senha"}))
        return QStringLiteral(" Senha recusada");
    if (any({"database", "banco de dados"}) && any({"does not exist", "não existe"}))
        return QStringLiteral(" Banco inexistente");
    if (any({"could not connect", "connection refused", "could not translate", "timeout expired",
             "no route", "network is unreachable", "no server address", "conexão recusada",
             "não pôde conectar", "não foi possível conectar"}))
        return QStringLiteral(" Servidor inacessível");
    return QStringLiteral(" Falha na conexão");
}

PgConnection::Params MainConnectionParams(const QString &server, const QString &password)
{
    const SiteSettings &site = SiteSettings::current();
    PgConnection::Params params = {
        {QStringLiteral("Database"), site.databaseName},
        {QStringLiteral("User_Name"), site.databaseUser},
        {QStringLiteral("Password"), password},
        {QStringLiteral("Server"), site.databaseHosts.isEmpty() ? server : site.databaseHosts},
        {QStringLiteral("CharacterSet"), QStringLiteral("UTF8")},
        {QStringLiteral("DriverID"), QStringLiteral("PG")},
    };
    // Of a replication set, only the primary takes the program's writes.
    if (!site.databaseHosts.isEmpty())
        params.append({QStringLiteral("TargetSessionAttrs"), QStringLiteral("read-write")});
    return params;
}

PgConnection::Params ReportConnectionParams(const PgConnection::Params &primary)
{
    const SiteSettings &site = SiteSettings::current();
    PgConnection::Params params;
    for (const auto &p : primary)
        if (p.first.compare(QStringLiteral("TargetSessionAttrs"), Qt::CaseInsensitive) != 0)
            params.append(p);
    if (site.reportHosts.isEmpty())
        return {};
    for (auto &p : params)
        if (p.first.compare(QStringLiteral("Server"), Qt::CaseInsensitive) == 0)
            p.second = site.reportHosts;
    params.append({QStringLiteral("TargetSessionAttrs"), QStringLiteral("prefer-standby")});
    return params;
}

bool RunConnectProcedure(ConnectUserInterface &ui, const std::function<bool()> &keepGoing)
{
    const SiteSettings &site = SiteSettings::current();
    PgConnection &main = MDServidor->SrvConnect1;
    while (!main.isOpen()) {
        if (keepGoing ? !keepGoing() : vgSair.load())
            return false;
        ui.progress(1, QStringLiteral(" Conectando Servidor"));

        if (site.databaseHosts.isEmpty() && Trim(vgDados.ServPostgres).isEmpty()) {
            const auto answer = ui.askServerAddress(site.suggestedServer);
            vgDados.ServPostgres = answer.value_or(site.suggestedServer).toLower();
        }
        if (vgDados.PassPostgres.isEmpty())
            vgDados.PassPostgres = site.defaultPassword;

        main.close();
        main.setParams(MainConnectionParams(vgDados.PrefConect == 1 ? vgDados.ServPostgres
                                                                    : vgDados.ServPostgresNet,
                                            vgDados.PassPostgres));
        MDServidor->fdcPulse.close();
        MDServidor->fdcPulse.setParams(main.params());

        try {
            attempt();
            break;
        } catch (const std::exception &) {
            // the second attempt, on the other server, follows
        }

        // The swap lasts for this pass only: the next one builds the parameters anew. A
        // site's list of servers is the same for both: the second attempt tries it again.
        if (site.databaseHosts.isEmpty())
            main.setParam(QStringLiteral("Server"),
                          main.param(QStringLiteral("Server")) == vgDados.ServPostgresNet
                              ? vgDados.ServPostgres
                              : vgDados.ServPostgresNet);
        try {
            attempt();
            break;
        } catch (const DbError &e) {
            ui.reportFailure(ConnectFailureReason(e), e.message());
            // "password authentication failed for user \"...\"": the other password may do.
            if (e.message().contains(u'"' + site.databaseUser + u'"') &&
                e.message().contains(u"password"))
                vgDados.PassPostgres = vgDados.PassPostgres == site.alternatePassword
                                           ? site.defaultPassword
                                           : site.alternatePassword;
            else
                ui.openParameters();
        }
    }
    ui.progress(9, QStringLiteral(" Linked On"));
    return true;
}
