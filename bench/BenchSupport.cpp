#include "BenchSupport.h"

#include "support/TestDatabase.h"

#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

bool SeedDatabase(const TestDatabase &db, const QStringList &variables)
{
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), db.password());
    psql.setProcessEnvironment(env);
    psql.setProcessChannelMode(QProcess::ForwardedChannels);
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
    return psql.waitForFinished(-1) && psql.exitStatus() == QProcess::NormalExit &&
           psql.exitCode() == 0;
}

void RawLibpqRun(benchmark::State &state, const TestDatabase &db, const QString &sql,
                 const QList<Value> &params)
{
    const QByteArray text = sql.toUtf8();
    QByteArrayList storage;
    QList<const char *> values;
    for (const Value &v : params)
        storage << v.value_or(QString()).toUtf8();
    for (const QByteArray &b : storage)
        values << b.constData();
    std::unique_ptr<PGconn, PgConnCloser> conn(db.connect());
    int rows = 0;
    for (auto _ : state) {
        PGresult *r = PQexecParams(conn.get(), text.constData(), int(values.size()), nullptr,
                                   values.constData(), nullptr, nullptr, 0);
        rows = PQntuples(r);
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < PQnfields(r); ++col)
                benchmark::DoNotOptimize(PQgetvalue(r, row, col));
        PQclear(r);
    }
    state.counters["rows"] = rows;
}

long ResidentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

bool SeededWithAppointments(const TestDatabase &db, const char *bench)
{
    if (!db.available()) {
        fprintf(stderr, "%s: %s\n", bench, qPrintable(db.error()));
        return false;
    }
    const QString appointments =
        qEnvironmentVariable("ZIMBETA_BENCH_APPOINTMENTS", QStringLiteral("1000000"));
    if (!SeedDatabase(db, {QStringLiteral("appointments=") + appointments})) {
        fprintf(stderr, "%s: bench/seed.sql failed\n", bench);
        return false;
    }
    return true;
}
