// One statement through PgConnection::exec (sent without blocking, awaited on the socket
// with a deadline; values converted to the program's text forms when read) against the
// same statement through plain libpq (BenchSupport.h), which reads nothing back but the
// raw values. And the same 1,000 rows with every value read: the program's forms against
// plain libpq's values made into Qt strings, the least a Qt program does with them.

#include "BenchSupport.h"
#include "data/PgConnection.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

TestDatabase *database = nullptr;

const char *const smallQuery = "SELECT $1::int + 1, 'texto'::varchar(20), now()::timestamp";
const char *const rowsQuery = "SELECT g, 'cliente ' || g, DATE '2026-12-14' + g "
                              "FROM generate_series(1, $1::int) AS g";

void rawLibpq(benchmark::State &state, const char *sql, const char *param)
{
    RawLibpqRun(state, *database, QString::fromLatin1(sql), {QString::fromLatin1(param)});
}

void program(benchmark::State &state, const char *sql, const char *param)
{
    PgConnection c;
    c.setParams(DataModuleFixture::paramsFor(
        QStringLiteral("%1:%2").arg(database->host()).arg(database->port()), database->name(),
        database->password()));
    c.open();
    const QList<Value> params{QString::fromLatin1(param)};
    for (auto _ : state)
        benchmark::DoNotOptimize(c.exec(QString::fromLatin1(sql), params));
}

void BM_OneRow_RawLibpq(benchmark::State &s)
{
    rawLibpq(s, smallQuery, "41");
}
void BM_OneRow_PgConnection(benchmark::State &s)
{
    program(s, smallQuery, "41");
}
void BM_1000Rows_RawLibpq(benchmark::State &s)
{
    rawLibpq(s, rowsQuery, "1000");
}
void BM_1000Rows_PgConnection(benchmark::State &s)
{
    program(s, rowsQuery, "1000");
}

void BM_1000RowsReadAll_RawLibpq(benchmark::State &state)
{
    std::unique_ptr<PGconn, PgConnCloser> conn(database->connect());
    PQclear(PQprepare(conn.get(), "rows", rowsQuery, 1, nullptr));
    const char *values[] = {"1000"};
    for (auto _ : state) {
        PGresult *r = PQexecPrepared(conn.get(), "rows", 1, values, nullptr, nullptr, 0);
        for (int row = 0; row < PQntuples(r); ++row)
            for (int col = 0; col < PQnfields(r); ++col)
                benchmark::DoNotOptimize(
                    QString::fromUtf8(PQgetvalue(r, row, col), PQgetlength(r, row, col)));
        PQclear(r);
    }
}
void BM_1000RowsReadAll_PgConnection(benchmark::State &state)
{
    PgConnection c;
    c.setParams(DataModuleFixture::paramsFor(
        QStringLiteral("%1:%2").arg(database->host()).arg(database->port()), database->name(),
        database->password()));
    c.open();
    const QList<Value> params{QStringLiteral("1000")};
    const QString sql = QString::fromLatin1(rowsQuery);
    for (auto _ : state) {
        const PgResult r = c.exec(sql, params);
        for (int row = 0; row < r.rows.size(); ++row)
            for (int col = 0; col < r.fields.size(); ++col)
                benchmark::DoNotOptimize(r.rows.value(row, col));
    }
}

BENCHMARK(BM_OneRow_RawLibpq);
BENCHMARK(BM_OneRow_PgConnection);
BENCHMARK(BM_1000Rows_RawLibpq);
BENCHMARK(BM_1000Rows_PgConnection);
BENCHMARK(BM_1000RowsReadAll_RawLibpq);
BENCHMARK(BM_1000RowsReadAll_PgConnection);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestDatabase db;
    if (!db.available()) {
        fprintf(stderr, "bench_statements: %s\n", qPrintable(db.error()));
        return 1;
    }
    database = &db;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
