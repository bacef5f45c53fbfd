// The client search at the scale of a real site (bench/seed.sql, 200,000 clients): for
// each search mode, the program's whole path (the statement built from the typed text,
// sent and fetched by the shared query a page at a time, the grid's model filled and the
// rows on screen read as the grid paints them) against the raw libpq time of the same
// statement, values read but not converted. Then the name search of a three-letter
// fragment with and without the trigram indexes, on the program's path both times.

#include "BenchSupport.h"
#include "data/uMDServidor.h"
#include "foundation/uGlobalVars.h"
#include "registers/ClientSearch.h"
#include "registers/DataSetModel.h"
#include "registers/ufrmClientesPesq.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

TestDatabase *database = nullptr;
std::unique_ptr<DataModuleFixture> fixture;
constexpr int rowsOnScreen = 20;

SqlStatement statementFor(const QString &typed)
{
    SqlStatement s = *BuildClientSearch({typed, QStringLiteral("-"), 1});
    s.sql = ClientPageSql(s.sql, DefaultClientOrder());
    return s;
}

void rawLibpq(benchmark::State &state, const QString &typed)
{
    const SqlStatement s = statementFor(typed);
    RawLibpqRun(state, *database,
                s.sql + QStringLiteral(" LIMIT %1 OFFSET 0").arg(TfrmClientesPesq::pageSize + 1),
                s.params);
}

void program(benchmark::State &state, const QString &typed)
{
    SharedQuery &q = MDServidor->QryClientes;
    TfrmClientesPesq pesq; // the grid's model over the shared query, as the window has it
    QAbstractItemModel *model = pesq.Grid->model();
    int rows = 0;
    for (auto _ : state) {
        const SqlStatement s = statementFor(typed);
        q.setSql(s.sql, s.params);
        q.open(TfrmClientesPesq::pageSize);
        rows = model->rowCount();
        for (int row = 0; row < qMin(rows, rowsOnScreen); ++row)
            for (int col = 0; col < model->columnCount(); ++col)
                benchmark::DoNotOptimize(model->index(row, col).data());
    }
    state.counters["rows"] = rows;
}

// The same search with the trigram indexes of the names set aside in a transaction that
// is rolled back afterwards.
void programWithoutTrigrams(benchmark::State &state, const QString &typed)
{
    PgConnection &c = MDServidor->SrvConnect1;
    c.exec(QStringLiteral("BEGIN"));
    const PgResult indexes = c.exec(QStringLiteral(
        "SELECT indexname FROM pg_indexes WHERE tablename = 'clientes' AND indexdef LIKE "
        "'%gin_trgm_ops%' AND (indexdef LIKE '%cli_fantasia%' OR indexdef LIKE "
        "'%cli_razaosocial%')"));
    for (const Row &r : indexes.rows)
        c.exec(QStringLiteral("DROP INDEX ") + *r.at(0));
    state.counters["indexes set aside"] = indexes.rows.size();
    program(state, typed);
    c.exec(QStringLiteral("ROLLBACK"));
}

const QString nameText = QStringLiteral("PADARIA");
const QString fragment = QStringLiteral("ZUL");
const QString numberText = QStringLiteral("123457");
const QString phoneText = QStringLiteral("$3325-17");
const QString emailText = QStringLiteral("@SILVA");
const QString cnpjText = QStringLiteral("*345.6");

void BM_Name_RawLibpq(benchmark::State &s)
{
    rawLibpq(s, nameText);
}
void BM_Name_Program(benchmark::State &s)
{
    program(s, nameText);
}
void BM_Number_RawLibpq(benchmark::State &s)
{
    rawLibpq(s, numberText);
}
void BM_Number_Program(benchmark::State &s)
{
    program(s, numberText);
}
void BM_Phone_RawLibpq(benchmark::State &s)
{
    rawLibpq(s, phoneText);
}
void BM_Phone_Program(benchmark::State &s)
{
    program(s, phoneText);
}
void BM_Email_RawLibpq(benchmark::State &s)
{
    rawLibpq(s, emailText);
}
void BM_Email_Program(benchmark::State &s)
{
    program(s, emailText);
}
void BM_Cnpj_RawLibpq(benchmark::State &s)
{
    rawLibpq(s, cnpjText);
}
void BM_Cnpj_Program(benchmark::State &s)
{
    program(s, cnpjText);
}
void BM_Fragment_Trigram(benchmark::State &s)
{
    program(s, fragment);
}
void BM_Fragment_NoTrigram(benchmark::State &s)
{
    programWithoutTrigrams(s, fragment);
}

BENCHMARK(BM_Name_RawLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Name_Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Number_RawLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Number_Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phone_RawLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phone_Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Email_RawLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Email_Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cnpj_RawLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cnpj_Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fragment_Trigram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fragment_NoTrigram)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestDatabase db;
    if (!db.available()) {
        fprintf(stderr, "bench_clientsearch: %s\n", qPrintable(db.error()));
        return 1;
    }
    const QString clients = qEnvironmentVariable("ZIMBETA_BENCH_CLIENTS", QStringLiteral("200000"));
    if (!SeedDatabase(db,
                      {QStringLiteral("clients=") + clients, QStringLiteral("appointments=0")})) {
        fprintf(stderr, "bench_clientsearch: bench/seed.sql failed\n");
        return 1;
    }
    database = &db;
    CreateMDServidor();
    fixture = std::make_unique<DataModuleFixture>(db);
    MDServidor->SrvConnect1.open();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture.reset();
    return 0;
}
