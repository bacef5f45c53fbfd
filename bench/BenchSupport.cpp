/*
 * Prepares a seeded database for the benchmarks and times a statement through blocking libpq as
 * their baseline. SeededWithAppointments checks that the database is available before psql gets
 * the seed script. RawLibpqRun tries the prepared and the unprepared way in turn on its own
 * connection, then hands the benchmark loop the faster one. ResidentKiB takes the process's memory
 * from Linux's /proc.
 */
#include "BenchSupport.h"

#include "support/TestDatabase.h"

#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

bool SeedDatabase(const TestDatabase &db, const QStringList &variables)
{
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // libpq reads the password from the environment, which keeps it out of the argument list.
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

namespace {

using Clock = std::chrono::steady_clock;

// One run of the statement the plain libpq way, every value of the result touched and
// none converted; returns the rows.
int rawRun(PGconn *conn, bool prepared, const QByteArray &sql, const QList<const char *> &values)
{
    // The name "raw" must already be prepared on this connection. Null lengths and formats send
    // the values as zero-terminated text, and the last 0 asks for text results.
    PGresult *r = prepared ? PQexecPrepared(conn, "raw", int(values.size()), values.constData(),
                                            nullptr, nullptr, 0)
                           : PQexecParams(conn, sql.constData(), int(values.size()), nullptr,
                                          values.constData(), nullptr, nullptr, 0);
    const int rows = PQntuples(r);
    const int fields = PQnfields(r);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < fields; ++col)
            benchmark::DoNotOptimize(PQgetvalue(r, row, col));
    PQclear(r);
    return rows;
}

} // namespace

void RawLibpqRun(benchmark::State &state, const TestDatabase &db, const QString &sql,
                 const QList<Value> &params)
{
    const QByteArray text = sql.toUtf8();
    QByteArrayList storage;
    QList<const char *> values;
    for (const Value &v : params)
        storage << v.value_or(QString()).toUtf8();
    // These pointers lead into the byte arrays of storage, which must stay alive and unchanged
    // through every run below.
    for (const QByteArray &b : storage)
        values << b.constData();
    std::unique_ptr<PGconn, PgConnCloser> conn(db.connect());
    PQclear(PQprepare(conn.get(), "raw", text.constData(), int(values.size()), nullptr));
    // The best plain libpq does here: prepared once or sent with its parameters each time,
    // whichever is faster now, measured on the warmed connection, a few of each in turn.
    double seconds[2] = {0, 0};
    // Six rounds, of which the last five count for each way; taking turns spreads any drift of the
    // machine over both.
    for (int round = 0; round < 6; ++round)
        for (const bool prepared : {false, true}) {
            const auto start = Clock::now();
            rawRun(conn.get(), prepared, text, values);
            if (round > 0) // the first fills the caches
                seconds[prepared] += std::chrono::duration<double>(Clock::now() - start).count();
        }
    // Index 0 holds the time sent with parameters, index 1 the prepared time: 0.012 s against
    // 0.010 s picks prepared, and a tie stays with PQexecParams.
    const bool prepared = seconds[1] < seconds[0];
    int rows = 0;
    // Only this loop is measured; connecting, preparing and the trial rounds stay outside it.
    for (auto _ : state)
        rows = rawRun(conn.get(), prepared, text, values);
    state.counters["rows"] = rows;
    state.counters["prepared"] = prepared;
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
