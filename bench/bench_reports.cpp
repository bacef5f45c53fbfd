// The year reports at the scale of years of history (bench/seed.sql: 1,000,000
// appointments), the commercial report of every representative and the training report of
// every client over 2025:
// - the rows read through the report's cursor into ReportRows against raw libpq running
//   the same statement through the same cursor and only touching each value, the two
//   taking turns at going first, the median of several runs each, with this process's
//   processor time and page faults for each side (the server's work is the same for both);
// - the totals walk (MakeReportData) and the layout (ReportDocument), per 1,000 rows;
// - in a fresh process per report (this program again, with --one), the whole path of the
//   report command: fetch, layout and PDF export, with the pages, the file's size, the
//   memory the rows and the layout take and the process's peak resident memory over it
//   against its resident memory once the application has started and connected;
// - the CSV export of the training report.
//
//   scripts/with-test-cluster build/bench/bench_reports
//
// ZIMBETA_BENCH_APPOINTMENTS sets the appointments seeded (1000000), ZIMBETA_BENCH_RUNS the
// runs of each side (9).

#include "BenchSupport.h"
#include "foundation/uDateUtils.h"
#include "foundation/uGlobalVars.h"
#include "reports/ReportBuilder.h"
#include "reports/ReportDocument.h"
#include "reports/ReportPainter.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The process's processor time (user and system) in milliseconds and its minor page faults
// so far.
struct Usage {
    double cpuMs = 0;
    double faults = 0;
};
Usage usageNow()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {ms(u.ru_utime) + ms(u.ru_stime), double(u.ru_minflt)};
}
Usage usageSince(const Usage &before)
{
    const Usage now = usageNow();
    return {now.cpuMs - before.cpuMs, now.faults - before.faults};
}

double mb(double bytes)
{
    return bytes / (1024.0 * 1024.0);
}

struct Report {
    ReportKind kind;
    const char *name;
};
const Report reports[] = {{ReportKind::ComercialRepresentante, "commercial"},
                          {ReportKind::Treinamento, "training"}};

// Every representative, every client: the filter of the dialogs with only the period set.
TDadosFiltro yearFilter()
{
    TDadosFiltro filtro;
    filtro.dtInicial = EncodeDate(2025, 1, 1);
    filtro.dtFinal = EncodeDate(2025, 12, 31);
    return filtro;
}

SqlStatement yearStatement(ReportKind kind)
{
    return ReportStatement(kind, yearFilter());
}

PgConnection::Params paramsFor(const QString &database)
{
    return DataModuleFixture::paramsFor(qEnvironmentVariable("ZIMBETA_TEST_PGHOST") + u':' +
                                            qEnvironmentVariable("ZIMBETA_TEST_PGPORT"),
                                        database, qEnvironmentVariable("ZIMBETA_TEST_PGPASSWORD"));
}

// From /proc/self/status: VmRSS (resident now) or VmHWM (the peak), in bytes.
double statusBytes(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() * 1024;
    return -1;
}

// Starts the peak over from the present resident memory.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

PGresult *rawExec(PGconn *conn, const QByteArray &sql, const std::vector<const char *> &params,
                  ExecStatusType expected)
{
    PGresult *r = PQexecParams(conn, sql.constData(), int(params.size()), nullptr, params.data(),
                               nullptr, nullptr, 0);
    if (PQresultStatus(r) != expected) {
        fprintf(stderr, "bench_reports: %s\n", PQerrorMessage(conn));
        std::exit(1);
    }
    return r;
}

// The cursor of FetchReportRows in plain libpq: every value's address and length read,
// nothing copied or converted. Returns the rows.
qsizetype rawCursorFetch(PGconn *conn, const SqlStatement &s, int batch = 5000)
{
    QByteArrayList storage;
    std::vector<const char *> params;
    for (const Value &v : s.params)
        storage << (v ? v->toUtf8() : QByteArray());
    for (qsizetype i = 0; i < s.params.size(); ++i)
        params.push_back(s.params.at(i) ? storage.at(i).constData() : nullptr);

    PQclear(rawExec(conn, "BEGIN READ ONLY", {}, PGRES_COMMAND_OK));
    PQclear(rawExec(conn, "DECLARE zimbeta_report NO SCROLL CURSOR FOR " + s.sql.toUtf8(), params,
                    PGRES_COMMAND_OK));
    const QByteArray fetch = "FETCH FORWARD " + QByteArray::number(batch) + " FROM zimbeta_report";
    qsizetype rows = 0;
    qint64 bytes = 0;
    for (;;) {
        PGresult *r = rawExec(conn, fetch, {}, PGRES_TUPLES_OK);
        const int count = PQntuples(r);
        const int columns = PQnfields(r);
        for (int row = 0; row < count; ++row)
            for (int col = 0; col < columns; ++col) {
                benchmark::DoNotOptimize(PQgetvalue(r, row, col));
                bytes += PQgetlength(r, row, col);
            }
        PQclear(r);
        rows += count;
        if (count < batch)
            break;
    }
    PQclear(rawExec(conn, "ROLLBACK", {}, PGRES_COMMAND_OK));
    benchmark::DoNotOptimize(bytes);
    return rows;
}

ReportDocument layOut(ReportKind kind, ReportData data)
{
    ReportTemplate tpl = ReportTemplateFor(kind, QString(), data.fieldNames(), nullptr);
    return ReportDocument(std::move(tpl), std::move(data), QDateTime(QDate(2026, 12, 1), {}));
}

// The wall time of a piece of work with this process's share of it.
struct Timed {
    double ms = 0;
    Usage usage;
};
template <typename Work>
Timed timed(Work work)
{
    const Usage before = usageNow();
    const auto start = Clock::now();
    work();
    return {msSince(start), usageSince(before)};
}

Timed medianOf(const std::vector<Timed> &runs)
{
    std::vector<double> ms, cpu, faults;
    for (const Timed &t : runs) {
        ms.push_back(t.ms);
        cpu.push_back(t.usage.cpuMs);
        faults.push_back(t.usage.faults);
    }
    return {median(ms), {median(cpu), median(faults)}};
}

// The figures of one report in this process, taking turns with raw libpq.
struct SideBySide {
    qsizetype rows = 0;
    Timed raw, ours;      // the fetch
    double pairRatio = 0; // the median of ours / raw over the turns
    double totalsMs = 0, layoutMs = 0, csvMs = 0;
    int pages = 0;
};

SideBySide sideBySide(const TestDatabase &db, const Report &report, int runs,
                      const QString &csvPath)
{
    const SqlStatement s = yearStatement(report.kind);
    std::unique_ptr<PGconn, PgConnCloser> raw(db.connect());
    PgConnection ours;
    ours.setParams(paramsFor(db.name()));
    ours.open();

    SideBySide out;
    std::vector<Timed> rawRuns, oursRuns;
    std::vector<double> ratios, totalsMs, layoutMs;
    // The first turn warms the server's and the client's caches and is not counted; after
    // it the two sides take turns at going first.
    for (int run = 0; run <= runs; ++run) {
        qsizetype rawRows = 0;
        ReportRows rows;
        Timed rawRun, oursRun;
        const auto rawSide = [&] {
            rawRun = timed([&] { rawRows = rawCursorFetch(raw.get(), s); });
        };
        const auto oursSide = [&] { oursRun = timed([&] { FetchReportRows(ours, s, rows); }); };
        if (run % 2) {
            oursSide();
            rawSide();
        } else {
            rawSide();
            oursSide();
        }
        if (rows.rowCount() != rawRows) {
            fprintf(stderr, "bench_reports: %s: %lld rows against %lld\n", report.name,
                    qlonglong(rows.rowCount()), qlonglong(rawRows));
            std::exit(1);
        }
        out.rows = rawRows;

        auto start = Clock::now();
        ReportData data = MakeReportData(report.kind, std::move(rows), yearFilter());
        const double totalsTime = msSince(start);
        ReportTemplate tpl = ReportTemplateFor(report.kind, QString(), data.fieldNames(), nullptr);
        start = Clock::now();
        const ReportDocument doc(std::move(tpl), std::move(data),
                                 QDateTime(QDate(2026, 12, 1), {}));
        const double layoutTime = msSince(start);
        out.pages = doc.pageCount();

        if (run == 0)
            continue;
        rawRuns.push_back(rawRun);
        oursRuns.push_back(oursRun);
        ratios.push_back(oursRun.ms / rawRun.ms);
        totalsMs.push_back(totalsTime);
        layoutMs.push_back(layoutTime);
        if (run == runs && !csvPath.isEmpty()) {
            QString error;
            start = Clock::now();
            if (!ExportReport(doc, ExportFormat::Csv, csvPath, &error)) {
                fprintf(stderr, "bench_reports: CSV: %s\n", qPrintable(error));
                std::exit(1);
            }
            out.csvMs = msSince(start);
        }
    }
    out.raw = medianOf(rawRuns);
    out.ours = medianOf(oursRuns);
    out.pairRatio = median(ratios);
    out.totalsMs = median(totalsMs);
    out.layoutMs = median(layoutMs);
    return out;
}

// The whole path of one report, alone in this process: prints "name value" lines.
int oneReport(int argc, char **argv, const QString &name, const QString &database,
              const QString &pdfPath)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Report *report = nullptr;
    for (const Report &r : reports)
        if (name == QLatin1String(r.name))
            report = &r;
    if (!report)
        return 2;
    PgConnection connection;
    connection.setParams(paramsFor(database));
    connection.open();
    const double baseline = statusBytes("VmRSS:");
    resetPeak();

    ReportRows rows;
    const auto fetchStart = Clock::now();
    FetchReportRows(connection, yearStatement(report->kind), rows);
    const double fetchMs = msSince(fetchStart);
    const qsizetype rowCount = rows.rowCount();
    const qsizetype rowBytes = rows.bytesUsed();
    const double peakFetch = statusBytes("VmHWM:");
    const ReportDocument doc =
        layOut(report->kind, MakeReportData(report->kind, std::move(rows), yearFilter()));
    const double peakLayout = statusBytes("VmHWM:");

    QString error;
    const auto start = Clock::now();
    if (!ExportReport(doc, ExportFormat::Pdf, pdfPath, &error)) {
        fprintf(stderr, "bench_reports: PDF: %s\n", qPrintable(error));
        return 1;
    }
    const double pdfMs = msSince(start);
    const double peak = statusBytes("VmHWM:");
    const std::pair<const char *, double> figures[] = {
        {"fetchMs", fetchMs},
        {"rows", double(rowCount)},
        {"rowBytes", double(rowBytes)},
        {"layoutBytes", double(doc.layoutBytes())},
        {"pages", doc.pageCount()},
        {"pdfMs", pdfMs},
        {"pdfBytes", double(QFileInfo(pdfPath).size())},
        {"baseline", baseline},
        {"peakFetch", peakFetch},
        {"peakLayout", peakLayout},
        {"peak", peak}};
    for (const auto &[key, value] : figures)
        printf("%s %.3f\n", key, value);
    return 0;
}

std::map<std::string, double> runOneReport(const QString &name, const QString &database,
                                           const QString &pdfPath)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--one"), name, database, pdfPath});
    std::map<std::string, double> figures;
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        fprintf(stderr, "bench_reports: the %s report's process failed\n", qPrintable(name));
        std::exit(1);
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2)
            figures[words[0].toStdString()] = words[1].toDouble();
    }
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--one") == 0)
        return oneReport(argc, argv, QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]),
                         QString::fromUtf8(argv[4]));

    QCoreApplication app(argc, argv);
    TestDatabase db;
    if (!SeededWithAppointments(db, "bench_reports"))
        return 1;
    const int runs = qMax(1, qEnvironmentVariableIntValue("ZIMBETA_BENCH_RUNS") > 0
                                 ? qEnvironmentVariableIntValue("ZIMBETA_BENCH_RUNS")
                                 : 9);
    QTemporaryDir dir;

    SideBySide side[2];
    std::map<std::string, double> one[2];
    for (int i = 0; i < 2; ++i) {
        const bool training = reports[i].kind == ReportKind::Treinamento;
        side[i] = sideBySide(db, reports[i], runs,
                             training ? dir.filePath(QStringLiteral("training.csv")) : QString());
        one[i] = runOneReport(QString::fromLatin1(reports[i].name), db.name(),
                              dir.filePath(QString::fromLatin1(reports[i].name) + u".pdf"));
    }

    const auto line = [](const char *label, const char *format, double a, double b) {
        printf("%-50s", label);
        printf(format, a);
        printf(format, b);
        printf("\n");
    };
    printf("\n%-50s%14s%14s\n",
           qPrintable(QStringLiteral("year 2025, median of %1 runs").arg(runs)), "commercial",
           "training");
    line("rows", "%14.0f", side[0].rows, side[1].rows);
    line("fetch, raw libpq cursor (ms)", "%14.1f", side[0].raw.ms, side[1].raw.ms);
    line("fetch, FetchReportRows (ms)", "%14.1f", side[0].ours.ms, side[1].ours.ms);
    line("fetch, ours / raw", "%14.2f", side[0].ours.ms / side[0].raw.ms,
         side[1].ours.ms / side[1].raw.ms);
    // Each turn's two runs are next to each other in time, so that the median of their
    // ratios is the steadier figure on a machine that is busy with something else.
    line("fetch, ours / raw, median of the turns' ratios", "%14.2f", side[0].pairRatio,
         side[1].pairRatio);
    line("fetch, this process's processor time, raw (ms)", "%14.1f", side[0].raw.usage.cpuMs,
         side[1].raw.usage.cpuMs);
    line("fetch, this process's processor time, ours (ms)", "%14.1f", side[0].ours.usage.cpuMs,
         side[1].ours.usage.cpuMs);
    line("fetch, minor page faults, raw", "%14.0f", side[0].raw.usage.faults,
         side[1].raw.usage.faults);
    line("fetch, minor page faults, ours", "%14.0f", side[0].ours.usage.faults,
         side[1].ours.usage.faults);
    line("totals walk, MakeReportData (ms)", "%14.1f", side[0].totalsMs, side[1].totalsMs);
    line("layout, ReportDocument (ms)", "%14.1f", side[0].layoutMs, side[1].layoutMs);
    line("layout per 1,000 rows (ms)", "%14.3f", side[0].layoutMs / (side[0].rows / 1000.0),
         side[1].layoutMs / (side[1].rows / 1000.0));
    line("pages", "%14.0f", side[0].pages, side[1].pages);
    printf("one report per process:\n");
    const auto figure = [&](const char *label, const char *format, const char *key,
                            double scale = 1) {
        line(label, format, one[0][key] * scale, one[1][key] * scale);
    };
    figure("fetch, FetchReportRows, first in the process (ms)", "%14.1f", "fetchMs");
    figure("PDF export (ms)", "%14.0f", "pdfMs");
    figure("PDF size (MB)", "%14.1f", "pdfBytes", mb(1));
    figure("ReportRows::bytesUsed (MB)", "%14.1f", "rowBytes", mb(1));
    figure("layoutBytes (MB)", "%14.2f", "layoutBytes", mb(1));
    figure("resident after the application starts (MB)", "%14.1f", "baseline", mb(1));
    figure("peak resident after the fetch (MB)", "%14.1f", "peakFetch", mb(1));
    figure("peak resident after the layout (MB)", "%14.1f", "peakLayout", mb(1));
    figure("peak resident, fetch + layout + PDF (MB)", "%14.1f", "peak", mb(1));
    double growth[2], limit[2];
    for (int i = 0; i < 2; ++i) {
        growth[i] = one[i]["peak"] - one[i]["baseline"];
        limit[i] = 2 * one[i]["rowBytes"];
    }
    line("peak - baseline (MB)", "%14.1f", mb(growth[0]), mb(growth[1]));
    line("2 x bytesUsed (MB)", "%14.1f", mb(limit[0]), mb(limit[1]));
    printf("%-50s%14s%14s\n", "peak - baseline <= 2 x bytesUsed",
           growth[0] <= limit[0] ? "yes" : "NO", growth[1] <= limit[1] ? "yes" : "NO");
    printf("\nCSV export of the training report: %.0f ms, %.1f MB\n", side[1].csvMs,
           mb(QFileInfo(dir.filePath(QStringLiteral("training.csv"))).size()));
    return 0;
}
