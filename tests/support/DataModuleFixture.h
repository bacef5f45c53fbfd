#pragma once

// Points the session and the data module at a test database: the main connection's
// parameters as the connect procedure would build them, the site's database name, and
// the addresses in vgDados.

#include "TestDatabase.h"
#include "data/uMDServidor.h"

#include <QByteArray>

#include <memory>

class DataModuleFixture {
public:
    // Creates the data module (when missing) and sets it up for the database.
    explicit DataModuleFixture(const TestDatabase &db);
    ~DataModuleFixture();

    static PgConnection::Params paramsFor(const QString &server, const QString &database,
                                          const QString &password);
    // The site settings name the test database and its password, as a site's
    // zimbeta.conf would (for tests that let the login connect by itself).
    static void pointSiteAt(const TestDatabase &db);
    // A workstation's Config.ini whose preferred server (the local one) is the test
    // database.
    static void writeConfigFor(const QString &path, const TestDatabase &db);
};

// A fresh test database with the data module pointed at it, for one test program.
struct DataModuleDatabase {
    TestDatabase db;
    std::unique_ptr<DataModuleFixture> fixture;
    // Empty when ready, else what went wrong.
    QString setUp()
    {
        if (!db.available())
            return db.error();
        fixture = std::make_unique<DataModuleFixture>(db);
        return {};
    }
    // A new data module for the next test, the last one closed first.
    void freshFixture()
    {
        fixture.reset();
        fixture = std::make_unique<DataModuleFixture>(db);
    }
};
