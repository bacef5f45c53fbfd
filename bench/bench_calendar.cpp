// What the calendars cost at the seed's scale (bench/seed.sql: 1,000,000 appointments,
// 50 users; ZIMBETA_BENCH_APPOINTMENTS for another count):
//
// - the feed's answer for a technician (30 days back to 90 ahead), server time: the
//   whole answer (token, calendar built) and a 304 (token and the history's latest
//   change only); targets 20 ms and 2 ms. Beside them, the page statement of the answer
//   through raw libpq. DB cost of 50 technicians polling every 5 minutes = 50 / 300 s
//   times the answer's database time.
// - exporting every appointment to one file: events per second (target 50,000) and the
//   growth of the resident memory over the export (flat: two pages at a time); beside it,
//   the same statements read through raw libpq without building events.
//
// The rates (events/s, rows/s) are per second of wall-clock time: the database's part runs
// in the server, outside this process, side by side with the events built here.
//
//   scripts/with-test-cluster build/bench/bench_calendar --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true   (on one line)

#include "BenchSupport.h"
#include "appointments/CalendarExport.h"
#include "registers/CalendarTokens.h"
#include "reports/CalendarFeed.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

TestDatabase *database = nullptr;
QStringList tokens; // one per technician
QList<int> users;

PgConnection::Params params()
{
    return DataModuleFixture::paramsFor(
        QStringLiteral("%1:%2").arg(database->host()).arg(database->port()), database->name(),
        database->password());
}

// Bytes counted, none kept.
class NullDevice : public QIODevice {
public:
    qint64 written = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 length) override
    {
        written += length;
        return length;
    }
};

void BM_FeedAnswer(benchmark::State &state)
{
    CalendarFeed feed(params(), 1);
    QRandomGenerator random(27);
    qint64 bytes = 0, runs = 0;
    for (auto _ : state) {
        const QString &t = tokens.at(random.bounded(int(tokens.size())));
        const FeedAnswer a = feed.answer("/agenda/" + t.toLatin1() + ".ics", {});
        if (a.status != 200) {
            state.SkipWithError("the feed did not answer 200");
            break;
        }
        bytes += a.body.size();
        ++runs;
    }
    state.counters["bytes"] = runs ? double(bytes) / double(runs) : 0;
}

void BM_FeedNotModified(benchmark::State &state)
{
    CalendarFeed feed(params(), 1);
    QList<QByteArray> tags;
    for (const QString &t : std::as_const(tokens))
        tags << feed.answer("/agenda/" + t.toLatin1() + ".ics", {}).etag;
    QRandomGenerator random(27);
    for (auto _ : state) {
        const int i = random.bounded(int(tokens.size()));
        const FeedAnswer a = feed.answer("/agenda/" + tokens.at(i).toLatin1() + ".ics", tags.at(i));
        if (a.status != 304) {
            state.SkipWithError("the feed did not answer 304");
            break;
        }
    }
}

// A statement's text values for PQexecParams, kept alive with it.
struct RawParams {
    explicit RawParams(const QList<Value> &params)
    {
        for (const Value &v : params)
            texts << v.value_or(QString()).toUtf8();
        for (const QByteArray &t : std::as_const(texts))
            values << t.constData();
    }
    QList<QByteArray> texts;
    QList<const char *> values;
};

// Every value of a result looked at; its rows.
int touch(PGresult *r)
{
    const int n = PQntuples(r);
    for (int i = 0; i < n; ++i)
        for (int f = 0; f < PQnfields(r); ++f)
            benchmark::DoNotOptimize(PQgetvalue(r, i, f));
    PQclear(r);
    return n;
}

// The feed's page statement for the same technicians in the same order as
// BM_FeedAnswer, prepared once, through raw libpq: the database's part of an answer.
void BM_FeedPage_RawLibpq(benchmark::State &state)
{
    std::unique_ptr<PGconn, PgConnCloser> c(database->connect());
    const auto statementFor = [](int user) {
        AgendaFilter filter;
        filter.user = user;
        filter.from = QDate::currentDate().addDays(-30);
        filter.to = QDate::currentDate().addDays(90);
        return CalendarPageStatement(filter, std::nullopt, CalendarFirstPageRows);
    };
    const SqlStatement first = statementFor(users.value(0));
    PQclear(PQprepare(c.get(), "page", first.sql.toUtf8().constData(), int(first.params.size()),
                      nullptr));
    QRandomGenerator random(27);
    qint64 rows = 0, runs = 0;
    for (auto _ : state) {
        const RawParams p(statementFor(users.value(random.bounded(int(tokens.size())))).params);
        rows += touch(PQexecPrepared(c.get(), "page", int(p.values.size()), p.values.constData(),
                                     nullptr, nullptr, 0));
        ++runs;
    }
    state.counters["rows"] = runs ? double(rows) / double(runs) : 0;
}

void BM_ExportAll(benchmark::State &state)
{
    PgConnection c;
    c.setParams(params());
    c.open();
    const CalendarWriter writer(LoadCalendarSite(c), QDateTime::currentDateTimeUtc(), "Zimbeta");
    long peakGrowth = 0;
    qint64 events = 0;
    for (auto _ : state) {
        NullDevice out;
        out.open(QIODevice::WriteOnly);
        const long before = ResidentKiB();
        const CalendarExportResult r = ExportCalendar(c, AgendaFilter{}, writer, out, [&](qint64) {
            peakGrowth = std::max(peakGrowth, ResidentKiB() - before);
            return true;
        });
        events += r.events;
    }
    state.counters["events/s"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
    state.counters["rssGrowthKiB"] = double(peakGrowth);
}

// The same statements (the first page, then the rest through a cursor), rows touched, no
// events built, one after the other.
void BM_ExportAll_RawPages(benchmark::State &state)
{
    std::unique_ptr<PGconn, PgConnCloser> c(database->connect());
    qint64 rows = 0;
    for (auto _ : state) {
        const SqlStatement s = CalendarPageStatement(AgendaFilter{}, std::nullopt,
                                                     CalendarFirstPageRows);
        const RawParams p(s.params);
        PGresult *r = PQexecParams(c.get(), s.sql.toUtf8().constData(), int(p.values.size()),
                                   nullptr, p.values.constData(), nullptr, nullptr, 0);
        const int n = PQntuples(r);
        const std::pair<QString, int> after{QString::fromUtf8(PQgetvalue(r, n - 1, 1)),
                                            QByteArray(PQgetvalue(r, n - 1, 0)).toInt()};
        rows += touch(r);
        const SqlStatement rest = CalendarPageStatement(AgendaFilter{}, after, 0);
        const RawParams q(rest.params);
        PQclear(PQexec(c.get(), "BEGIN READ ONLY"));
        PQclear(PQexecParams(c.get(), ("DECLARE raw NO SCROLL CURSOR FOR " + rest.sql).toUtf8().constData(),
                             int(q.values.size()), nullptr, q.values.constData(), nullptr, nullptr,
                             0));
        const QByteArray fetch = "FETCH FORWARD " + QByteArray::number(CalendarPageRows) + " FROM raw";
        while (true) {
            const int got = touch(PQexec(c.get(), fetch.constData()));
            rows += got;
            if (got < CalendarPageRows)
                break;
        }
        PQclear(PQexec(c.get(), "ROLLBACK"));
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FeedAnswer)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeedNotModified)->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeedPage_RawLibpq)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportAll)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ExportAll_RawPages)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestDatabase db;
    if (!SeededWithAppointments(db, "bench_calendar"))
        return 1;
    database = &db;
    std::unique_ptr<PGconn, PgConnCloser> admin(db.connect());
    try {
        // The seed's history is empty; SEQUENCE and LAST-MODIFIED come from it, so every
        // appointment gets a change of its own, as years of use leave.
        if (TestDatabase::query(admin.get(), "SELECT count(*) FROM historico")
                .value(0)
                .value(0)
                .value_or("0")
                .toLongLong() == 0) {
            fprintf(stderr, "bench_calendar: one change per appointment through the trigger\n");
            TestDatabase::query(admin.get(), "UPDATE zimbeta SET zim_hrfin = zim_hrfin + "
                                             "interval '1 minute' WHERE zim_hrfin IS NOT NULL");
            TestDatabase::query(admin.get(), "VACUUM (ANALYZE) historico");
            TestDatabase::query(admin.get(), "VACUUM (ANALYZE) zimbeta");
        }
        for (const auto &row :
             TestDatabase::query(admin.get(), "SELECT DISTINCT zim_idhabilidade FROM zimbeta "
                                              "WHERE zim_idhabilidade IS NOT NULL ORDER BY 1"))
            users << row.value(0).value_or("0").toInt();
        for (const int user : std::as_const(users)) {
            const FeedToken t = NewFeedToken();
            const SqlStatement s = FeedTokenSaveStatement(user, t.hash);
            TestDatabase::query(
                admin.get(), s.sql,
                {s.params.value(0).value_or(QString()), s.params.value(1).value_or(QString())});
            tokens << t.text;
        }
    } catch (const std::exception &e) {
        fprintf(stderr, "bench_calendar: %s\n", e.what());
        return 1;
    }
    fprintf(stderr, "bench_calendar: %lld technicians with a link\n", qlonglong(tokens.size()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
