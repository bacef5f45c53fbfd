// The week board at the seed's scale (bench/seed.sql: 1,000,000 appointments, 50 users),
// on the seed's busiest week, every sector:
// - a week's load (the statement and its rows into the board's rows and cards) against the
//   raw libpq time of the same statement;
// - painting the board: the part in sight of a 1880x1000 window (what a drag repaints)
//   and every row of it (50 people x 7 days);
// - from the next-week key to the board painted, over many switches from the busiest week
//   forward and back (ZIMBETA_BENCH_SWITCHES, 100): to the week on show (read ahead) and
//   to the same week read again;
// - from the commit of a change on another connection to the open board read again and
//   painted (ZIMBETA_BENCH_CHANGES, 200);
// - the resident memory the open board adds to the main panel's.

#include "BenchSupport.h"
#include "appointments/WeekBoard.h"
#include "appointments/WeekBoardView.h"
#include "appointments/ufrmQuadroSemana.h"
#include "data/uMDServidor.h"
#include "foundation/uGlobalVars.h"
#include "foundation/uSounds.h"
#include "shell/uPrincipal.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

TestDatabase *database = nullptr;
QDate busiest;

SqlStatement weekStatement()
{
    return WeekBoardStatement(busiest, WeekBoardFilter{});
}

void BM_Week_RawLibpq(benchmark::State &state)
{
    const SqlStatement s = weekStatement();
    RawLibpqRun(state, *database, s.sql, s.params);
}

void BM_Week_Program(benchmark::State &state)
{
    PgConnection c;
    c.setParams(MDServidor->SrvConnect1.params());
    c.open();
    const SqlStatement s = weekStatement();
    for (auto _ : state) {
        const PgRawResult r = c.query(s.sql, s.params);
        const WeekBoardContent content = WeekBoardFrom(r, busiest);
        benchmark::DoNotOptimize(content.cards);
        state.counters["rows"] = r.rowCount();
        state.counters["cards"] = content.cards;
    }
}

WeekBoardContent busiestContent()
{
    PgConnection c;
    c.setParams(MDServidor->SrvConnect1.params());
    c.open();
    const SqlStatement s = weekStatement();
    return WeekBoardFrom(c.query(s.sql, s.params), busiest);
}

void BM_Paint_InSight(benchmark::State &state)
{
    WeekBoardView view;
    view.resize(1880, 1000);
    view.setContent(busiestContent());
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        view.viewport()->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["people"] = int(view.content().rows.size());
}

void BM_Paint_EveryRow(benchmark::State &state)
{
    WeekBoardView view;
    view.resize(1880, 1000);
    view.setContent(busiestContent());
    QImage image(1880, WeekBoardView::HeaderHeight + view.contentHeight(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        view.paintWhole(p, image.width());
        p.end();
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["people"] = int(view.content().rows.size());
    state.counters["cards"] = view.content().cards;
}

BENCHMARK(BM_Week_RawLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Week_Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint_InSight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint_EveryRow)->Unit(benchmark::kMillisecond);

struct Latencies {
    double p50 = 0, p95 = 0, max = 0;
};

Latencies summary(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.isEmpty())
        return {};
    const auto at = [&](double q) { return ms.at(qMin(int(ms.size()) - 1, int(q * ms.size()))); };
    return {at(0.5), at(0.95), ms.last()};
}

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Waits, without spinning (the machine's cores are the server's too), until the condition
// holds after one of the board's signals, or ten seconds have passed.
template <typename Signal, typename Condition>
bool waitFor(TfrmQuadroSemana &board, Signal signal, Condition done)
{
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    QObject::connect(&board, signal, &loop, check);
    if (!done())
        loop.exec();
    return done();
}

// Waits for the board's next read painted.
bool waitLoaded(TfrmQuadroSemana &board, int before)
{
    const bool ok = waitFor(board, &TfrmQuadroSemana::loaded,
                            [&] { return board.loadsDone() > before && board.isLoaded(); });
    board.Quadro->viewport()->repaint();
    return ok;
}

// From the key to the other week on show and painted, and to that week read from the
// server and painted; a person looks at each week a moment before the next key.
std::pair<Latencies, Latencies> weekSwitches(TfrmQuadroSemana &board, int switches)
{
    QList<double> shown, read;
    for (int i = 0; i < switches; ++i) {
        QTest::qWait(600);
        const int before = board.loadsDone();
        const int weeks = board.weeksShown();
        const auto pressed = Clock::now();
        // Forward through half of them, then back.
        QTest::keyClick(board.Quadro, i < switches / 2 ? Qt::Key_PageDown : Qt::Key_PageUp);
        waitFor(board, &TfrmQuadroSemana::weekShown, [&] { return board.weeksShown() > weeks; });
        board.Quadro->viewport()->repaint();
        shown << msSince(pressed);
        if (!waitLoaded(board, before))
            break;
        read << msSince(pressed);
    }
    return {summary(shown), summary(read)};
}

Latencies changesToReload(TfrmQuadroSemana &board, int changes)
{
    std::unique_ptr<PGconn, PgConnCloser> writer(database->connect());
    const PgRows ids = TestDatabase::query(
        writer.get(),
        "SELECT zim_id FROM zimbeta WHERE zim_hrini >= $1::timestamp AND "
        "zim_hrini < $2::timestamp",
        {busiest.toString("yyyy-MM-dd"), busiest.addDays(7).toString("yyyy-MM-dd")});
    QRandomGenerator random(20261215);
    QList<double> ms;
    for (int i = 0; i < changes && !ids.isEmpty(); ++i) {
        // Quiet between changes, as a person's saves are.
        QTest::qWait(50 + random.bounded(100));
        const int before = board.loadsDone();
        const auto committed = Clock::now();
        TestDatabase::query(writer.get(),
                            "UPDATE zimbeta SET zim_descricao = left(coalesce(zim_descricao, '') "
                            "|| '.', 30) WHERE zim_id = $1",
                            {*ids.at(random.bounded(int(ids.size())))[0]});
        if (!waitLoaded(board, before))
            break;
        ms << msSince(committed);
    }
    return summary(ms);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestDatabase db;
    if (!SeededWithAppointments(db, "bench_weekboard"))
        return 1;
    database = &db;
    ScopedConfigFile config;
    SetToneSink(std::make_shared<NullToneSink>());
    auto fixture = std::make_unique<DataModuleFixture>(db);
    {
        std::unique_ptr<PGconn, PgConnCloser> c(db.connect());
        busiest = QDate::fromString(
            *TestDatabase::query(c.get(),
                                 "SELECT date_trunc('week', zim_hrini)::date::text "
                                 "FROM zimbeta GROUP BY 1 ORDER BY count(*) DESC LIMIT 1")[0][0],
            "yyyy-MM-dd");
    }
    printf("busiest week: %s\n", qPrintable(busiest.toString("dd/MM/yyyy")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    vgUserLogado.UserLogin = "BENCH";
    vgUserLogado.ID = "1";
    TfrmPrincipal panel;
    panel.show();
    QCoreApplication::processEvents();
    const long panelKiB = ResidentKiB();
    {
        TfrmQuadroSemana board;
        board.setAttribute(Qt::WA_DeleteOnClose, false);
        board.resize(1880, 1000);
        board.setFilter(WeekBoardFilter{});
        board.show();
        board.showWeek(busiest);
        if (!waitLoaded(board, 0))
            return 1;
        const long boardKiB = ResidentKiB();
        printf("resident memory: main panel %.1f MB, with the board open %.1f MB (+%.1f MB), "
               "%d people, %d cards\n",
               panelKiB / 1024.0, boardKiB / 1024.0, (boardKiB - panelKiB) / 1024.0,
               int(board.Quadro->content().rows.size()), board.Quadro->content().cards);
        const int switches = qEnvironmentVariableIntValue("ZIMBETA_BENCH_SWITCHES") > 0
                                 ? qEnvironmentVariableIntValue("ZIMBETA_BENCH_SWITCHES")
                                 : 100;
        board.activateWindow();
        board.Quadro->setFocus();
        const auto [shown, read] = weekSwitches(board, switches);
        printf("next/previous week key to the week painted, %d switches: p50 %.1f ms, p95 %.1f "
               "ms, max %.1f ms; to the week read again and painted: p50 %.1f ms, p95 %.1f ms\n",
               switches, shown.p50, shown.p95, shown.max, read.p50, read.p95);
        board.showWeek(busiest);
        waitLoaded(board, board.loadsDone());
        const int changes = qEnvironmentVariableIntValue("ZIMBETA_BENCH_CHANGES") > 0
                                ? qEnvironmentVariableIntValue("ZIMBETA_BENCH_CHANGES")
                                : 200;
        const Latencies c = changesToReload(board, changes);
        printf("change on another connection to board read and painted, %d changes: p50 %.1f "
               "ms, p95 %.1f ms, max %.1f ms\n",
               changes, c.p50, c.p95, c.max);
        board.close();
    }
    fixture.reset();
    return 0;
}
