/*
 * Runs the psql client as a child process to load the benchmark seed script, and reports success
 * only when psql ended normally with exit code 0.
 */
#include "BenchSeed.h"

#include "support/TestDatabase.h"

#include <QProcess>

bool SeedDatabase(const TestDatabase &db, const QStringList &variables)
{
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), db.password());
    psql.setProcessEnvironment(env);
    psql.setProcessChannelMode(QProcess::ForwardedChannels);
    // Without ON_ERROR_STOP psql would carry on past a failed statement and still exit with 0.
    QStringList args{QStringLiteral("-h"),
                     db.host(),
                     QStringLiteral("-p"),
                     QString::number(db.port()),
                     QStringLiteral("-U"),
                     db.user(),
                     QStringLiteral("-d"),
                     db.name(),
                     QStringLiteral("-q"),
                     QStringLiteral("-v"),
                     QStringLiteral("ON_ERROR_STOP=1")};
    for (const QString &v : variables)
        args << QStringLiteral("-v") << v;
    args << QStringLiteral("-f") << QStringLiteral(ZIMBETA_SOURCE_DIR "/bench/seed.sql");
    psql.start(QStringLiteral("psql"), args);
    // -1 waits without a time limit, as a large seed can outlast the default 30 seconds; a psql
    // that cannot start makes the wait return false.
    return psql.waitForFinished(-1) && psql.exitStatus() == QProcess::NormalExit &&
           psql.exitCode() == 0;
}
