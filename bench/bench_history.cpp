// What the history costs at the scale of years of data (bench/seed.sql: 1,000,000
// appointments, ZIMBETA_BENCH_APPOINTMENTS for another count):
//
// - a save: 10,000 single-row updates of appointments through PgConnection (the panel's
//   mark, each its own transaction as the program sends it), with the history trigger on
//   and with it off, the two alternating when run with
//     --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//   Compare the medians: with history at most 1.15 times the time without.
// - "the history of record N", the reader's query, once the history holds a realistic
//   share of changes (ZIMBETA_BENCH_HISTORY rows replayed through the triggers, 1,000,000
//   by default: a move of half the appointments and a mark of the other half, then
//   whatever is left in alternating moves); target at most 1 ms.
//
// The database is the bench's own copy of the seed on the test cluster:
//   scripts/with-test-cluster build/bench/bench_history --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true   (on one line)

#include "BenchSupport.h"
#include "appointments/AgendaQueries.h"
#include "data/PgConnection.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

TestDatabase *database = nullptr;
PGconn *owner = nullptr;
// Appointments done ('2') spread over the whole table; each is marked once, so that
// every update changes its row (an update that changes nothing writes no history).
QStringList doneIds;
qsizetype nextId = 0;
int maxKey = 1;

PgConnection::Params params()
{
    return DataModuleFixture::paramsFor(
        QStringLiteral("%1:%2").arg(database->host()).arg(database->port()), database->name(),
        database->password());
}

void mark(benchmark::State &state, bool history)
{
    TestDatabase::query(owner, history ? QStringLiteral("ALTER TABLE zimbeta ENABLE TRIGGER "
                                                        "zimbeta_historico")
                                       : QStringLiteral("ALTER TABLE zimbeta DISABLE TRIGGER "
                                                        "zimbeta_historico"));
    PgConnection c;
    c.setParams(params());
    c.setProgramUser(QStringLiteral("1:ADMIN"));
    c.open();
    c.exec(QStringLiteral("SELECT 1")); // the user stated, outside the timed part
    for (auto _ : state) {
        if (nextId >= doneIds.size()) {
            state.SkipWithError("out of appointments to mark");
            break;
        }
        const SqlStatement s = AgendaMark(doneIds.at(nextId++), QStringLiteral("3"));
        const PgResult r = c.exec(s.sql, s.params);
        if (r.affectedRows != 1) {
            state.SkipWithError("an appointment was not marked");
            break;
        }
    }
    TestDatabase::query(owner, QStringLiteral("ALTER TABLE zimbeta ENABLE TRIGGER "
                                              "zimbeta_historico"));
}

void BM_Mark_WithHistory(benchmark::State &s)
{
    mark(s, true);
}
void BM_Mark_WithoutHistory(benchmark::State &s)
{
    mark(s, false);
}

// What the reader side sends for one record's timeline.
void BM_HistoryOfRecord(benchmark::State &state)
{
    PgConnection c;
    c.setParams(params());
    c.open();
    const QString sql = QStringLiteral(
        "SELECT his_id, his_momento, his_operacao, his_alteracoes, his_usuario_id, "
        "his_usuario, his_estacao, his_papel FROM historico "
        "WHERE his_tabela = $1 AND his_chave = $2 ORDER BY his_momento DESC, his_id DESC");
    QRandomGenerator random(25);
    qint64 rows = 0, runs = 0;
    for (auto _ : state) {
        const QString key = QString::number(1 + random.bounded(maxKey));
        const PgResult r = c.exec(sql, {QStringLiteral("zimbeta"), key});
        for (int row = 0; row < r.rows.size(); ++row)
            benchmark::DoNotOptimize(r.rows.value(row, 3));
        rows += r.rows.size();
        ++runs;
    }
    state.counters["rows"] = runs ? double(rows) / double(runs) : 0;
}

BENCHMARK(BM_Mark_WithHistory)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mark_WithoutHistory)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryOfRecord)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// Changes replayed through the triggers until the history holds `wanted` rows.
bool replayHistory(qint64 wanted)
{
    const auto count = [] {
        return TestDatabase::query(owner, QStringLiteral("SELECT count(*) FROM historico"))
            .value(0)
            .value(0)
            .value_or(QStringLiteral("0"))
            .toLongLong();
    };
    const QStringList passes{
        QStringLiteral("UPDATE zimbeta SET zim_hrini = zim_hrini + interval '1 day', "
                       "zim_hrfin = zim_hrfin + interval '1 day' WHERE zim_id % 2 = 0"),
        QStringLiteral("UPDATE zimbeta SET zim_st = CASE zim_st WHEN '4' THEN '0' ELSE '4' END "
                       "WHERE zim_id % 2 = 1"),
    };
    for (int pass = 0; count() < wanted && pass < 20; ++pass) {
        fprintf(stderr, "bench_history: replaying changes (%lld history rows)\n", count());
        TestDatabase::query(owner, passes.at(pass % passes.size()));
    }
    TestDatabase::query(owner, QStringLiteral("VACUUM (ANALYZE) zimbeta"));
    TestDatabase::query(owner, QStringLiteral("VACUUM (ANALYZE) historico"));
    fprintf(stderr, "bench_history: %lld history rows\n", count());
    return count() >= wanted;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestDatabase db;
    if (!SeededWithAppointments(db, "bench_history"))
        return 1;
    database = &db;
    std::unique_ptr<PGconn, PgConnCloser> admin(db.connect());
    owner = admin.get();
    try {
        const qint64 wanted =
            qEnvironmentVariable("ZIMBETA_BENCH_HISTORY", QStringLiteral("1000000")).toLongLong();
        if (!replayHistory(wanted)) {
            fprintf(stderr, "bench_history: the history did not reach %lld rows\n", wanted);
            return 1;
        }
        maxKey = TestDatabase::query(owner, QStringLiteral("SELECT max(zim_id) FROM zimbeta"))
                     .value(0)
                     .value(0)
                     .value_or(QStringLiteral("1"))
                     .toInt();
        for (const auto &row : TestDatabase::query(
                 owner, QStringLiteral("SELECT zim_id FROM zimbeta WHERE zim_st = '2' "
                                       "ORDER BY (zim_id::bigint * 7919) % 1000003 LIMIT 200000")))
            doneIds << row.value(0).value_or(QString());
    } catch (const std::exception &e) {
        fprintf(stderr, "bench_history: %s\n", e.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
