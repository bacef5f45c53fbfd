// The wall board at the scale of years of history (bench/seed.sql: 1,000,000
// appointments, of which tens of thousands are left open: future visits and rescheduled
// ones pile up):
// - a reload's load (the statement, the copy into the board's table and the board's
//   entries and texts read from it) against the raw libpq time of the same statement,
//   and the same two for the statement boards ran before, which read every open
//   appointment;
// - the server's time for both statements (its own planning and execution figures);
// - the time from the commit of a change on one connection to the start of the reload and
//   to the board's rows ready, seen by a running pulse worker, over many changes, when the
//   worker listens for the database's notifications and when it only polls the counter
//   (the production periods: 0.5 s heartbeat and 5 s between polls). Each change comes at
//   a random moment of the poll cycle. ZIMBETA_BENCH_CHANGES sets the number of changes
//   (200); ZIMBETA_BENCH_LATENCY=notifications or =polling measures only one of the two;
// - the server processor time that ten boards cost with a change every second
//   (ZIMBETA_BENCH_LOAD_SECONDS, 30).

#include "BenchSupport.h"
#include "dashboard/DashboardWorkers.h"
#include "data/uMDServidor.h"
#include "foundation/Timing.h"
#include "foundation/uSounds.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

TestDatabase *database = nullptr;

// The statement boards ran before: every open appointment, to show ten.
const QString EveryOpenAppointment = QStringLiteral(
    "SELECT ZIM_ID, ZIM_HRINI, ZIM_HRFIN, ZIM_CLINOME, ZIM_DESCRICAO, ZIM_NOMEHABILIDADE, "
    "ZIM_TIPO, ZIM_ST FROM ZIMBETA "
    "WHERE (ZIM_ST NOT IN ('2','5')) OR "
    "(ZIM_ST = '5' AND CAST(ZIM_HRINI AS DATE) = CURRENT_DATE) "
    "ORDER BY ZIM_HRINI DESC, ZIM_ID DESC");

SqlStatement boardStatement()
{
    const QDateTime now = QDateTime::currentDateTime();
    return OpenAppointmentsStatement(BoardOrder::Latest, now, now.addMSecs(AlertHorizonMs));
}

void BM_Board_RawLibpq(benchmark::State &state)
{
    const SqlStatement s = boardStatement();
    RawLibpqRun(state, *database, s.sql, s.params);
}

// The board's table and what a reload reads from it, after the statement.
void fillAndRead(benchmark::State &state, SharedQuery &q, MemTable &board)
{
    FillBoardTable(q, board);
    const BoardContent c = ReadBoard(board);
    benchmark::DoNotOptimize(c.rows.size());
    state.counters["rows"] = int(c.entries.size()) - 1;
}

void BM_Board_Program(benchmark::State &state)
{
    SharedQuery &q = MDServidor->QryPulse;
    MemTable &board = MDServidor->cdsDashBoard;
    for (auto _ : state) {
        LoadOpenAppointments(q, board);
        const BoardContent c = ReadBoard(board);
        benchmark::DoNotOptimize(c.rows.size());
        state.counters["rows"] = int(c.entries.size()) - 1;
    }
}

void BM_EveryOpen_RawLibpq(benchmark::State &state)
{
    RawLibpqRun(state, *database, EveryOpenAppointment, {});
}

void BM_EveryOpen_Program(benchmark::State &state)
{
    SharedQuery &q = MDServidor->QryPulse;
    MemTable board;
    for (auto _ : state) {
        q.setSql(EveryOpenAppointment);
        q.open();
        fillAndRead(state, q, board);
    }
}

BENCHMARK(BM_Board_RawLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Board_Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryOpen_RawLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryOpen_Program)->Unit(benchmark::kMillisecond);

struct Latencies {
    double p50 = 0, p95 = 0, mean = 0, max = 0;
};

Latencies summary(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    Latencies l;
    if (ms.isEmpty())
        return l;
    l.p50 = ms.at(ms.size() / 2);
    l.p95 = ms.at(std::min<qsizetype>(ms.size() - 1, ms.size() * 95 / 100));
    l.max = ms.last();
    for (double v : ms)
        l.mean += v / ms.size();
    return l;
}

// The server's own planning and execution time of the statement, over many runs on one
// warmed connection.
Latencies serverTime(const QString &sql, const QList<Value> &params, int runs)
{
    std::unique_ptr<PGconn, PgConnCloser> conn(database->connect());
    QStringList values;
    for (const Value &v : params)
        values << v.value_or(QString());
    QList<double> ms;
    for (int i = 0; i < runs + 3; ++i) {
        const PgRows plan = TestDatabase::query(
            conn.get(), QStringLiteral("EXPLAIN (ANALYZE, TIMING OFF) ") + sql, values);
        double total = 0;
        for (const auto &line : plan) {
            const QString text = line.value(0).value_or(QString());
            for (const char *label : {"Planning Time: ", "Execution Time: "})
                if (text.contains(QLatin1String(label)))
                    total += text.section(QLatin1String(label), 1).section(u' ', 0, 0).toDouble();
        }
        if (i >= 3) // the first runs fill the caches
            ms << total;
    }
    return summary(ms);
}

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

struct ReloadLatencies {
    Latencies started, ready;
};

ReloadLatencies changeToReload(bool listening, int changes)
{
    PgConnection conn;
    conn.setParams(MDServidor->SrvConnect1.params());
    SharedQuery qry(conn);
    MemTable table;
    TimingView view;
    thPulse pulse(view, qry, table);
    pulse.setListening(listening);
    // The board's rows are in its table (before they are shown row by row).
    std::atomic<Clock::rep> loadedAt{0};
    pulse.setStageHook([&](thPulse::Stage stage) {
        if (stage == thPulse::Stage::Loaded)
            loadedAt = Clock::now().time_since_epoch().count();
    });
    pulse.start();
    serveUntil([&] { return view.reloads >= 1 && view.quiet; });

    std::unique_ptr<PGconn, PgConnCloser> writer(database->connect());
    QRandomGenerator random(20261214);
    const int cycleMs = Timing().pulseHeartbeatMs + Timing().pulseQuietMs;
    QList<double> started, ready;
    for (int i = 0; i < changes; ++i) {
        // A change at any moment of the poll cycle.
        serveFor(std::chrono::milliseconds(random.bounded(cycleMs)));
        const int before = view.reloads;
        loadedAt = 0;
        const auto committed = Clock::now();
        TestDatabase::query(writer.get(),
                            "UPDATE zimbeta SET zim_descricao = zim_descricao WHERE zim_id = $1",
                            {QString::number(1 + random.bounded(1000000))});
        serveUntil([&] { return view.reloads > before && loadedAt != 0; });
        started
            << std::chrono::duration<double, std::milli>(view.reloadStarted - committed).count();
        ready << std::chrono::duration<double, std::milli>(
                     Clock::time_point(Clock::duration(loadedAt.load())) - committed)
                     .count();
        serveUntil([&] { return view.quiet; });
    }
    pulse.requestStopNow();
    pulse.waitServing();
    return {summary(started), summary(ready)};
}

// Processor time (user and system) the server processes spent so far, in seconds.
double processorSeconds(const QList<int> &pids)
{
    double ticks = 0;
    for (int pid : pids) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The fields after the command name, which may hold blanks: state is the first.
        const QByteArray line = f.read(4096);
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            ticks += fields.at(11).toDouble() + fields.at(12).toDouble(); // utime, stime
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Ten boards, each on its own connection, and a change every second: the share of one
// processor core their server processes take.
void tenBoardsUnderLoad(int seconds)
{
    struct OneBoard {
        PgConnection conn;
        SharedQuery qry{conn};
        MemTable table;
        TimingView view;
        std::unique_ptr<thPulse> pulse;
    };
    std::vector<std::unique_ptr<OneBoard>> boards;
    for (int i = 0; i < 10; ++i) {
        auto b = std::make_unique<OneBoard>();
        b->conn.setParams(MDServidor->SrvConnect1.params());
        b->pulse = std::make_unique<thPulse>(b->view, b->qry, b->table);
        b->pulse->start();
        boards.push_back(std::move(b));
    }
    serveUntil([&] {
        for (const auto &b : boards)
            if (b->view.reloads < 1 || !b->view.quiet)
                return false;
        return true;
    });
    QList<int> pids;
    for (const auto &b : boards)
        pids << b->conn.backendPid();
    std::unique_ptr<PGconn, PgConnCloser> writer(database->connect());
    QRandomGenerator random(20261215);
    int reloadsBefore = 0;
    for (const auto &b : boards)
        reloadsBefore += b->view.reloads;
    const double cpuBefore = processorSeconds(pids);
    const auto start = Clock::now();
    for (int i = 0; i < seconds; ++i) {
        TestDatabase::query(writer.get(),
                            "UPDATE zimbeta SET zim_descricao = zim_descricao WHERE zim_id = $1",
                            {QString::number(1 + random.bounded(1000000))});
        serveUntil([&] { return Clock::now() >= start + std::chrono::seconds(i + 1); });
    }
    const double cpu = processorSeconds(pids) - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    int reloads = -reloadsBefore;
    for (const auto &b : boards)
        reloads += b->view.reloads;
    for (const auto &b : boards)
        b->pulse->requestStopNow();
    for (const auto &b : boards)
        b->pulse->waitServing();
    printf("ten boards, a change every second for %.0f s: %d reloads, server processes %.2f s "
           "of processor time, %.1f%% of one core\n",
           wall, reloads, cpu, 100.0 * cpu / wall);
    fflush(stdout);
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

    // The board fills at once here.
    timing().boardRowMs = 0;
    timing().boardInVisitMs = 0;
    const int changes = qEnvironmentVariableIntValue("ZIMBETA_BENCH_CHANGES") > 0
                            ? qEnvironmentVariableIntValue("ZIMBETA_BENCH_CHANGES")
                            : 200;
    const QString only = qEnvironmentVariable("ZIMBETA_BENCH_LATENCY");
    for (const auto &[name, sql, params] :
         {std::tuple{"board", boardStatement().sql, boardStatement().params},
          std::tuple{"every open appointment", EveryOpenAppointment, QList<Value>{}}}) {
        const Latencies l = serverTime(sql, params, 200);
        printf("server time, %s: p50 %.2f ms, p95 %.2f ms, max %.2f ms\n", name, l.p50, l.p95,
               l.max);
    }
    for (bool listening : {true, false}) {
        if (!only.isEmpty() && only != (listening ? u"notifications" : u"polling"))
            continue;
        const ReloadLatencies l = changeToReload(listening, changes);
        for (const auto &[what, v] :
             {std::pair{"reload start", l.started}, std::pair{"board rows ready", l.ready}})
            printf("change to %s, %s, %d changes: p50 %.1f ms, p95 %.1f ms, mean %.1f ms, "
                   "max %.1f ms\n",
                   what, listening ? "notifications" : "polling only", changes, v.p50, v.p95,
                   v.mean, v.max);
        fflush(stdout);
    }
    const int loadSeconds = qEnvironmentVariableIntValue("ZIMBETA_BENCH_LOAD_SECONDS") > 0
                                ? qEnvironmentVariableIntValue("ZIMBETA_BENCH_LOAD_SECONDS")
                                : 30;
    tenBoardsUnderLoad(loadSeconds);
    fixture.reset();
    return 0;
}
