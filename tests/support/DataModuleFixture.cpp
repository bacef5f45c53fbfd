/*
 * Ties the data module's lifetime to a fixture object and points it at a test database. The
 * constructor sets the database name in the environment, reloads the settings, creates the module
 * and gives both its connections the same parameters; the destructor takes the module down and
 * removes the name. The other functions prepare the same target through the environment or a
 * config file instead.
 */
#include "DataModuleFixture.h"

#include "foundation/IniDocument.h"
#include "foundation/SiteSettings.h"
#include "foundation/uGlobalVars.h"

DataModuleFixture::DataModuleFixture(const TestDatabase &db)
{
    qputenv("ZIMBETA_DB_NAME", db.name().toUtf8());
    // The reload comes after the variable is set and before the module is created, so the module
    // starts with the test database's name in the settings.
    SiteSettings::reload();
    CreateMDServidor();
    const QString server = QStringLiteral("%1:%2").arg(db.host()).arg(db.port());
    vgDados.ServPostgres = server;
    // Both addresses lead to the test server, whichever of them gets used.
    vgDados.ServPostgresNet = server;
    vgDados.PassPostgres = db.password();
    const auto params = paramsFor(server, db.name(), db.password());
    MDServidor->SrvConnect1.setParams(params);
    MDServidor->fdcPulse.setParams(params);
}

DataModuleFixture::~DataModuleFixture()
{
    DestroyMDServidor();
    qunsetenv("ZIMBETA_DB_NAME");
    SiteSettings::reload();
}

PgConnection::Params DataModuleFixture::paramsFor(const QString &server, const QString &database,
                                                  const QString &password)
{
    return {{QStringLiteral("Database"), database},
            {QStringLiteral("User_Name"), QStringLiteral("postgres")},
            {QStringLiteral("Password"), password},
            {QStringLiteral("Server"), server},
            {QStringLiteral("CharacterSet"), QStringLiteral("UTF8")},
            {QStringLiteral("DriverID"), QStringLiteral("PG")}};
}

void DataModuleFixture::pointSiteAt(const TestDatabase &db)
{
    qputenv("ZIMBETA_DB_NAME", db.name().toUtf8());
    qputenv("ZIMBETA_DB_PASSWORD", db.password().toUtf8());
    SiteSettings::reload();
}

void DataModuleFixture::writeConfigFor(const QString &path, const TestDatabase &db)
{
    // Starts from an empty document, so just the address and the preference are set, and the
    // password has to come from elsewhere, such as pointSiteAt().
    IniDocument ini;
    ini.setValue("DataLink", "PostgresSRV", QStringLiteral("%1:%2").arg(db.host()).arg(db.port()));
    ini.setValue("DataLink", "PrefConect", "1");
    SaveIniFile(path, ini);
}
