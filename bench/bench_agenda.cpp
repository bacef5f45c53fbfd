// The appointment panel at the scale of years of history (bench/seed.sql: 1,000,000
// appointments over 200,000 clients and 50 users): for the two-week default filter, a
// client over one year and the unfiltered list, the program's time to the first screen
// (the page statement, the shared query's first page, the grid's model and the rows on
// screen read as the grid paints them) against the raw libpq time of the same rows; the
// totals; and the program's resident memory with the unfiltered list open and scrolled
// through its first pages.

#include "BenchSupport.h"
#include "appointments/AgendaQueries.h"
#include "appointments/ufrmZimbetaPanel.h"
#include "data/uMDServidor.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

TestDatabase *database = nullptr;
constexpr int rowsOnScreen = 25;

AgendaFilter twoWeeks()
{
    AgendaFilter f;
    f.from = MondayOf(QDate(2026, 12, 1));
    f.to = f.from->addDays(13);
    return f;
}

AgendaFilter clientYear()
{
    AgendaFilter f;
    f.client = 1; // the busiest client of the seed
    f.from = QDate(2025, 1, 1);
    f.to = QDate(2025, 12, 31);
    return f;
}

void rawLibpq(benchmark::State &state, const SqlStatement &s)
{
    RawLibpqRun(state, *database,
                s.sql + QStringLiteral(" LIMIT %1").arg(TfrmZimbetaPanel::pageSize + 1), s.params);
}

void program(benchmark::State &state, const AgendaFilter &f)
{
    SharedQuery &q = MDServidor->QryAgendas;
    TfrmZimbetaPanel panel;
    QAbstractItemModel *model = panel.Grid->model();
    int rows = 0;
    for (auto _ : state) {
        q.openPaged(TfrmZimbetaPanel::pageSize, TfrmZimbetaPanel::pageSize + 1,
                    PageSource{[f, &q](bool backward, const std::optional<Row> &anchor) {
                                   return AgendaListPage(f, backward, anchor,
                                                         q.fieldIndex(QStringLiteral("zim_hrini")),
                                                         q.fieldIndex(QStringLiteral("zim_id")));
                               },
                               true});
        rows = model->rowCount();
        for (int row = 0; row < qMin(rows, rowsOnScreen); ++row)
            for (int col = 0; col < model->columnCount(); ++col)
                benchmark::DoNotOptimize(model->index(row, col).data());
    }
    state.counters["rows"] = rows;
}

void BM_TwoWeeks_RawLibpq(benchmark::State &s)
{
    rawLibpq(s, AgendaListPage(twoWeeks(), false, {}, -1, -1));
}
void BM_TwoWeeks_Program(benchmark::State &s)
{
    program(s, twoWeeks());
}
void BM_ClientYear_RawLibpq(benchmark::State &s)
{
    rawLibpq(s, AgendaListPage(clientYear(), false, {}, -1, -1));
}
void BM_ClientYear_Program(benchmark::State &s)
{
    program(s, clientYear());
}
void BM_Unfiltered_RawLibpq(benchmark::State &s)
{
    rawLibpq(s, AgendaListPage({}, false, {}, -1, -1));
}
void BM_Unfiltered_Program(benchmark::State &s)
{
    program(s, {});
}

void totals(benchmark::State &state, const AgendaFilter &f)
{
    const SqlStatement s = AgendaTotalsStatement(f);
    int counted = 0;
    for (auto _ : state)
        counted = AgendaTotalsFrom(MDServidor->SrvConnect1.exec(s.sql, s.params)).TotRegistros;
    state.counters["rows counted"] = counted;
}
void BM_Totals_TwoWeeks(benchmark::State &s)
{
    totals(s, twoWeeks());
}
void BM_Totals_Unfiltered(benchmark::State &s)
{
    totals(s, {});
}

BENCHMARK(BM_TwoWeeks_RawLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoWeeks_Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientYear_RawLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientYear_Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unfiltered_RawLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unfiltered_Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals_TwoWeeks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals_Unfiltered)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestDatabase db;
    if (!SeededWithAppointments(db, "bench_agenda"))
        return 1;
    database = &db;
    auto fixture = std::make_unique<DataModuleFixture>(db);
    MDServidor->SrvConnect1.open();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Memory: the panel's unfiltered list, open and scrolled through ten pages.
    {
        const long before = ResidentKiB();
        TfrmZimbetaPanel panel;
        panel.edDtINI->clear();
        panel.edDtFIM->clear();
        panel.show();
        panel.Executa();
        while (panel.totalsPending()) // the list takes its whole length with its count
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QAbstractItemModel *m = panel.Grid->model();
        // Through the whole list, a page in every fifty, to its last row and back.
        SharedQuery &q = MDServidor->QryAgendas;
        const int pages = m->rowCount() / TfrmZimbetaPanel::pageSize;
        long highest = 0;
        for (int p = 0; p <= pages; p += 50) {
            q.loadRow(p * TfrmZimbetaPanel::pageSize);
            highest = std::max(highest, ResidentKiB());
        }
        q.last();
        q.first();
        QCoreApplication::processEvents();
        printf("unfiltered list open: %d rows counted, %d pages held at most %d; resident "
               "memory %.1f MB, at most %.1f MB on the way (%.1f MB before the panel)\n",
               m->rowCount(), q.pagesHeld(), SharedQuery::keptPages, ResidentKiB() / 1024.0,
               highest / 1024.0, before / 1024.0);
    }
    fixture.reset();
    return 0;
}
