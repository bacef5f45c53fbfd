// The wall board's memory at the scale of years of history (bench/seed.sql: 1,000,000
// appointments, some 60,000 of them still open): the real board window opened, filled
// and closed twenty times in one process, with the resident memory after each opening
// and each closing. A board that keeps what it read after it closes, or leaks, grows here.
// ZIMBETA_BENCH_APPOINTMENTS sets the seed's size; ZIMBETA_BENCH_BOARDS the openings (20).

#include "BenchSupport.h"
#include "dashboard/ufrmDashBoard_02.h"
#include "data/uMDServidor.h"
#include "foundation/Timing.h"
#include "foundation/uGlobalVars.h"
#include "foundation/uSounds.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include <cstdio>

namespace {

// Serves the board's synchronised steps until the condition holds (false after a minute).
template <typename Condition>
bool serveUntil(Condition done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestDatabase db;
    if (!SeededWithAppointments(db, "bench_boardmemory"))
        return 1;
    ScopedConfigFile config;
    SetToneSink(std::make_shared<NullToneSink>());
    auto fixture = std::make_unique<DataModuleFixture>(db);
    // The board fills at once; the first quiet poll comes right after.
    timing().boardRowMs = 0;
    timing().boardInVisitMs = 0;
    timing().pulseHeartbeatMs = 10;
    const int boards = qEnvironmentVariableIntValue("ZIMBETA_BENCH_BOARDS") > 0
                           ? qEnvironmentVariableIntValue("ZIMBETA_BENCH_BOARDS")
                           : 20;
    printf("before the first board: %.1f MB\n", ResidentKiB() / 1024.0);
    long firstClosed = 0, lastClosed = 0, highest = 0;
    for (int i = 1; i <= boards; ++i) {
        QPointer<TfrmDashBoard> board = new TfrmDashBoard;
        board->show();
        if (!serveUntil([&] { return board->Pulse()->quietCount() >= 1; })) {
            fprintf(stderr, "bench_boardmemory: the board did not fill\n");
            return 1;
        }
        const long open = ResidentKiB();
        const int rows = int(vgDashBoard.size()) - 1;
        board->close();
        if (!serveUntil([&] { return board.isNull(); })) {
            fprintf(stderr, "bench_boardmemory: the board was not released\n");
            return 1;
        }
        const long closed = ResidentKiB();
        if (i == 1)
            firstClosed = closed;
        lastClosed = closed;
        highest = std::max(highest, open);
        printf("board %2d: %d open appointments; open %.1f MB, closed %.1f MB\n", i, rows,
               open / 1024.0, closed / 1024.0);
        fflush(stdout);
    }
    printf("closed after the first board %.1f MB, after the last %.1f MB (%+.1f MB); highest "
           "while open %.1f MB\n",
           firstClosed / 1024.0, lastClosed / 1024.0, (lastClosed - firstClosed) / 1024.0,
           highest / 1024.0);

    // One board left open through as many reloads.
    {
        std::unique_ptr<PGconn, PgConnCloser> writer(db.connect());
        QPointer<TfrmDashBoard> board = new TfrmDashBoard;
        board->show();
        serveUntil([&] { return board->Pulse()->quietCount() >= 1; });
        const long first = ResidentKiB();
        long last = first;
        for (int i = 1; i <= boards; ++i) {
            const int before = board->Pulse()->reloads();
            TestDatabase::query(writer.get(), "UPDATE zimbeta SET zim_descricao = zim_descricao "
                                              "WHERE zim_id = 1");
            serveUntil([&] {
                return board->Pulse()->reloads() > before && board->Pulse()->quietCount() >= 1;
            });
            last = ResidentKiB();
        }
        printf("one board through %d reloads: %.1f MB after the first, %.1f MB after the last\n",
               boards, first / 1024.0, last / 1024.0);
        board->close();
        serveUntil([&] { return board.isNull(); });
    }
    fixture.reset();
    return 0;
}
