// The wall board at the scale of years of history (bench/seed.sql: 1,000,000
// appointments, of which a few thousand are still open):
// - the open-appointments load of a reload (the statement, the copy into the board's table
//   and the board's entries and texts read from it) against the raw libpq time of the same
//   statement;
// - the time from the commit of a change on one connection to the start of the reload seen
//   by a running pulse worker, over many changes, when the worker listens for the
//   database's notifications and when it only polls the counter (the production periods:
//   0.5 s heartbeat and 5 s between polls). Each change comes at a random moment of the
//   poll cycle. ZIMBETA_BENCH_CHANGES sets the number of changes (200);
//   ZIMBETA_BENCH_LATENCY=notifications or =polling measures only one of the two.

#include "BenchSupport.h"
#include "dashboard/DashboardWorkers.h"
#include "data/uMDServidor.h"
#include "foundation/Timing.h"
#include "foundation/uSounds.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

TestDatabase *database = nullptr;

void BM_OpenAppointments_RawLibpq(benchmark::State &state)
{
    const SqlStatement s = OpenAppointmentsStatement(BoardOrder::Latest, QDateTime());
    RawLibpqRun(state, *database, s.sql, s.params);
}

void BM_OpenAppointments_Program(benchmark::State &state)
{
    SharedQuery &q = MDServidor->QryPulse;
    MemTable &board = MDServidor->cdsDashBoard;
    int rows = 0;
    for (auto _ : state) {
        LoadOpenAppointments(q, board);
        const BoardContent c = ReadBoard(board);
        rows = int(c.entries.size()) - 1;
        benchmark::DoNotOptimize(c.rows.size());
    }
    state.counters["rows"] = rows;
}

BENCHMARK(BM_OpenAppointments_RawLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAppointments_Program)->Unit(benchmark::kMillisecond);

// Notes when the board starts reloading and when it is quiet again.
class TimingView : public PulseView {
public:
    void Flag() override {}
    void PulseFlag2() override
    {
        reloadStarted = Clock::now();
        ++reloads;
        quiet = false;
    }
    void PulseFlag() override { quiet = true; }
    void LimpaLabels() override {}
    void showBoardRow(int, const BoardRowTexts &) override {}
    void showInVisitRow(int, const InVisitTexts &) override {}

    Clock::time_point reloadStarted;
    int reloads = 0;
    bool quiet = false;
};

// Serves the worker's synchronised steps (this is its user-interface thread) until the
// condition holds.
template <typename Condition>
void serveUntil(Condition done)
{
    while (!done()) {
        QCoreApplication::processEvents();
        QThread::usleep(100);
    }
}

void serveFor(std::chrono::milliseconds span)
{
    const auto until = Clock::now() + span;
    serveUntil([&] { return Clock::now() >= until; });
}

struct Latencies {
    double p50 = 0, p95 = 0, mean = 0, max = 0;
};

Latencies changeToReload(bool listening, int changes)
{
    PgConnection conn;
    conn.setParams(MDServidor->SrvConnect1.params());
    SharedQuery qry(conn);
    MemTable table;
    TimingView view;
    thPulse pulse(view, qry, table);
    pulse.setListening(listening);
    pulse.start();
    serveUntil([&] { return view.reloads >= 1 && view.quiet; });

    std::unique_ptr<PGconn, PgConnCloser> writer(database->connect());
    QRandomGenerator random(20261214);
    const int cycleMs = Timing().pulseHeartbeatMs + Timing().pulseQuietMs;
    QList<double> ms;
    for (int i = 0; i < changes; ++i) {
        // A change at any moment of the poll cycle.
        serveFor(std::chrono::milliseconds(random.bounded(cycleMs)));
        const int before = view.reloads;
        const auto committed = Clock::now();
        TestDatabase::query(writer.get(),
                            "UPDATE zimbeta SET zim_descricao = zim_descricao WHERE zim_id = $1",
                            {QString::number(1 + random.bounded(1000000))});
        serveUntil([&] { return view.reloads > before; });
        ms << std::chrono::duration<double, std::milli>(view.reloadStarted - committed).count();
        serveUntil([&] { return view.quiet; });
    }
    pulse.requestStopNow();
    pulse.waitServing();

    std::sort(ms.begin(), ms.end());
    Latencies l;
    l.p50 = ms.at(ms.size() / 2);
    l.p95 = ms.at(std::min<qsizetype>(ms.size() - 1, ms.size() * 95 / 100));
    l.max = ms.last();
    for (double v : ms)
        l.mean += v / ms.size();
    return l;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestDatabase db;
    if (!SeededWithAppointments(db, "bench_dashboard"))
        return 1;
    database = &db;
    ScopedConfigFile config;
    SetToneSink(std::make_shared<NullToneSink>());
    auto fixture = std::make_unique<DataModuleFixture>(db);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The board fills at once here: the latency ends where the reload starts.
    timing().boardRowMs = 0;
    timing().boardInVisitMs = 0;
    const int changes = qEnvironmentVariableIntValue("ZIMBETA_BENCH_CHANGES") > 0
                            ? qEnvironmentVariableIntValue("ZIMBETA_BENCH_CHANGES")
                            : 200;
    const QString only = qEnvironmentVariable("ZIMBETA_BENCH_LATENCY");
    for (bool listening : {true, false}) {
        if (!only.isEmpty() && only != (listening ? u"notifications" : u"polling"))
            continue;
        const Latencies l = changeToReload(listening, changes);
        printf("change to reload start, %s, %d changes: p50 %.1f ms, p95 %.1f ms, mean %.1f ms, "
               "max %.1f ms\n",
               listening ? "notifications" : "polling only", changes, l.p50, l.p95, l.mean, l.max);
        fflush(stdout);
    }
    fixture.reset();
    return 0;
}
