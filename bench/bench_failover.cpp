// Two database servers, measured side by side in one run on a primary and its streaming
// standby:
//
//   scripts/with-test-cluster --standby build/bench/bench_failover
//
// 1. Isolation: four writers save appointments without pause, phase after phase: with no
//    report running; with a year's training report (200,000 rows) read over and over on
//    the primary; the same on the standby. Each phase gives the writers' save latencies
//    (median and p95); the ratio that matters is p95 with the report on the standby over
//    p95 with no report. The two servers share this machine, so each is pinned to a core
//    of its own, as two machines would be: the writers beside the primary, the report
//    (the program's report command, a process of its own) beside the standby.
//    A phase with the other core copying memory and no report shows what the shared
//    machine alone costs the writers.
// 2. Failover: the primary stops and the standby is promoted. From the promotion: seconds
//    to the first save of an idle workstation (its connection opened before the switch,
//    trying again every 100 ms as a user pressing F10 would) and to the reload of a wall
//    board that was running, with the connect time-out at its default.
//
// Destructive for the cluster pair: the failover comes last.

#include "dashboard/DashboardWorkers.h"
#include "data/ConnectProcedure.h"
#include "data/MemTable.h"
#include "data/SharedQuery.h"
#include "data/uMDServidor.h"
#include "foundation/SiteSettings.h"
#include "foundation/uGlobalVars.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void pinThread(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// The cluster's postmaster and every process it started, onto one core (backends started
// later inherit it from the postmaster).
void pinCluster(const QString &dir, int cpu)
{
    QFile pidFile(dir + QStringLiteral("/data/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return;
    const pid_t postmaster = pidFile.readLine().trimmed().toInt();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(postmaster, sizeof set, &set);
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == postmaster)
            sched_setaffinity(entry.toInt(), sizeof set, &set);
    }
}

bool pgctl(const char *action, const QString &dir)
{
    QProcess p;
    p.start(qEnvironmentVariable("ZIMBETA_TEST_PGCTL"), {QString::fromLatin1(action), dir});
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

const QString SaveSql = QStringLiteral(
    "INSERT INTO zimbeta (zim_idhabilidade, zim_nomehabilidade, zim_idcliente, zim_clinome, "
    "zim_hrini, zim_hrfin, zim_tipo, zim_st, zim_descricao) VALUES (2, 'ANA', 10, 'ACME', "
    "localtimestamp, localtimestamp + interval '1 hour', '1', '0', 'bench')");

// Burner: no report, the other core busy copying memory instead, with no database at all:
// what the machine itself costs the writers when its second core works (its cache and
// memory are shared), the yardstick of the standby's phase.
enum class ReportOn { None, Primary, Standby, Burner };

struct Phase {
    std::vector<double> saves;
    int reports = 0;
};

Phase runPhase(const PgConnection::Params &params, ReportOn where, int seconds)
{
    Phase phase;
    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([&] {
            pinThread(0); // the workstations beside the primary
            PgConnection c;
            c.setParams(params);
            std::vector<double> mine;
            while (!stop) {
                const auto t = Clock::now();
                try {
                    c.open();
                    c.exec(SaveSql);
                } catch (const DbError &e) {
                    std::fprintf(stderr, "save: %s\n", qPrintable(e.message()));
                    continue;
                }
                mine.push_back(msSince(t));
            }
            std::lock_guard lock(mutex);
            phase.saves.insert(phase.saves.end(), mine.begin(), mine.end());
        });
    // The report is the program's own command, a process of its own on the other core:
    // as on another workstation, it shares nothing with the writers but the servers.
    std::thread report;
    if (where == ReportOn::Primary || where == ReportOn::Standby)
        report = std::thread([&] {
            pinThread(1); // the reader's own workstation
            // Its file on a disk of its own: in memory, so that writing it does not wait
            // on the servers' disk, which another workstation would not share.
            QTemporaryDir dir(QStringLiteral("/dev/shm/zimbeta-bench.XXXXXX"));
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            if (where == ReportOn::Primary)
                env.remove(QStringLiteral("ZIMBETA_DB_REPORT_HOSTS"));
            while (!stop) {
                QProcess command;
                command.setProcessEnvironment(env);
                command.start(QStringLiteral("taskset"),
                              {QStringLiteral("-c"), QStringLiteral("1"),
                               QStringLiteral(ZIMBETA_EXE), QStringLiteral("report"),
                               QStringLiteral("training"), QStringLiteral("--from"),
                               QStringLiteral("01/01/2025"), QStringLiteral("--to"),
                               QStringLiteral("31/12/2025"), QStringLiteral("--output"),
                               dir.filePath(QStringLiteral("year.csv")),
                               QStringLiteral("--config"), dir.filePath(QStringLiteral("Config.ini"))});
                if (!command.waitForFinished(120000) || command.exitCode() != 0) {
                    std::fprintf(stderr, "report: %s\n", command.readAllStandardError().constData());
                    return;
                }
                const QByteArray said = command.readAllStandardError();
                if (where == ReportOn::Standby && !said.isEmpty())
                    std::fprintf(stderr, "report: %s\n", said.constData());
                if (!stop)
                    ++phase.reports;
            }
        });
    if (where == ReportOn::Burner)
        report = std::thread([&] {
            pinThread(1);
            std::vector<char> from(64 << 20, 'a'), to(64 << 20);
            while (!stop) {
                std::copy(from.begin(), from.end(), to.begin());
                from[size_t(to[12345]) % from.size()] ^= 1;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (std::thread &w : writers)
        w.join();
    if (report.joinable())
        report.join();
    return phase;
}

class TimingView : public PulseView {
public:
    void Flag() override {}
    void PulseFlag2() override { ++reloads; }
    void PulseFlag() override {}
    void LimpaLabels() override {}
    void showBoardRow(int, const BoardRowTexts &) override {}
    void showInVisitRow(int, const InVisitTexts &) override {}
    std::atomic<int> reloads{0};
};

void serveFor(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int standbyPort = qEnvironmentVariableIntValue("ZIMBETA_TEST_PGSTANDBYPORT");
    if (standbyPort <= 0) {
        std::fprintf(stderr, "bench_failover: run under scripts/with-test-cluster --standby\n");
        return 2;
    }
    TestDatabase db;
    if (!db.available()) {
        std::fprintf(stderr, "bench_failover: %s\n", qPrintable(db.error()));
        return 1;
    }
    DataModuleFixture fixture(db);
    const QString primary = QStringLiteral("127.0.0.1:%1").arg(db.port());
    const QString standby = QStringLiteral("127.0.0.1:%1").arg(standbyPort);
    qputenv("ZIMBETA_DB_HOSTS", (primary + u',' + standby).toUtf8());
    qputenv("ZIMBETA_DB_REPORT_HOSTS", standby.toUtf8());
    qputenv("ZIMBETA_DB_PASSWORD", db.password().toUtf8()); // the report command's too
    SiteSettings::reload();
    const PgConnection::Params params = MainConnectionParams({}, db.password());

    std::unique_ptr<PGconn, PgConnCloser> raw(db.connect());
    TestDatabase::query(raw.get(), "INSERT INTO clientes (cli_id, cli_fantasia, cli_tipo) "
                                   "VALUES (10, 'ACME', 'C----')");
    TestDatabase::query(raw.get(), "INSERT INTO habilidades (hab_id, hab_nome, hab_login) "
                                   "VALUES (2, 'ANA PAULA', 'ANA')");
    // A year of training: 200,000 appointments of 2025, over 500 clients' names.
    TestDatabase::query(raw.get(),
                        "INSERT INTO zimbeta (zim_idhabilidade, zim_nomehabilidade, "
                        "zim_idcliente, zim_clinome, zim_hrini, zim_hrfin, zim_tipo, zim_st, "
                        "zim_obsabertura) SELECT 2, 'ANA', 10, 'CLIENTE ' || (g % 500), t, "
                        "t + interval '1 hour', '3', '2', 'aula ' || g "
                        "FROM generate_series(1, 200000) AS g, LATERAL (SELECT timestamp "
                        "'2025-01-01 08:00' + g * interval '157 seconds') AS s(t)");
    TestDatabase::query(raw.get(), "ANALYZE zimbeta");
    // Until the standby has it all.
    {
        const QString lsn =
            *TestDatabase::query(raw.get(), "SELECT pg_current_wal_insert_lsn()::text")[0][0];
        PgConnection s;
        PgConnection::Params onStandby = DataModuleFixture::paramsFor(standby, db.name(),
                                                                      db.password());
        s.setParams(onStandby);
        for (int i = 0; i < 600; ++i) {
            s.open();
            if (*s.query(QStringLiteral("SELECT pg_last_wal_replay_lsn() >= $1::pg_lsn"), {lsn})
                     .serverText(0, 0) == u"t")
                break;
            QThread::msleep(100);
        }
    }

    pinCluster(qEnvironmentVariable("ZIMBETA_TEST_PGCLUSTER"), 0);
    pinCluster(qEnvironmentVariable("ZIMBETA_TEST_PGSTANDBYCLUSTER"), 1);

    constexpr int seconds = 15;
    std::printf("Isolation: 4 writers saving appointments, %d s a phase\n", seconds);
    std::printf("  %-22s %8s %10s %10s %8s\n", "phase", "saves", "p50 ms", "p95 ms", "reports");
    double noneP95 = 0;
    double standbyP95 = 0;
    double primaryP95 = 0;
    double burnerP95 = 0;
    // Each phase twice, interleaved, and the better of the two kept: one run's noise
    // (a checkpoint, the machine's other work) counts against no phase alone.
    const ReportOn order[] = {ReportOn::None,    ReportOn::Primary, ReportOn::Standby,
                              ReportOn::Burner,  ReportOn::Burner,  ReportOn::Standby,
                              ReportOn::Primary, ReportOn::None};
    for (const ReportOn where : order) {
        const Phase p = runPhase(params, where, seconds);
        const double p50 = percentile(p.saves, 0.5), p95 = percentile(p.saves, 0.95);
        const char *name = where == ReportOn::None      ? "no report"
                           : where == ReportOn::Primary ? "report on the primary"
                           : where == ReportOn::Burner  ? "other core copying"
                                                        : "report on the standby";
        std::printf("  %-22s %8zu %10.2f %10.2f %8d\n", name, p.saves.size(), p50, p95,
                    p.reports);
        double &best = where == ReportOn::None      ? noneP95
                       : where == ReportOn::Primary ? primaryP95
                       : where == ReportOn::Burner  ? burnerP95
                                                    : standbyP95;
        best = best == 0 ? p95 : std::min(best, p95);
    }
    std::printf("  p95 ratio to no report: on the standby %.3f, on the primary %.3f, "
                "other core copying %.3f; standby to other core copying %.3f\n",
                standbyP95 / noneP95, primaryP95 / noneP95, burnerP95 / noneP95,
                standbyP95 / burnerP95);
    std::fflush(stdout);

    // Failover. The idle workstation's connection and a running wall board, on the
    // primary; then the primary stops and the standby is promoted.
    MDServidor->SrvConnect1.setParams(params);
    MDServidor->SrvConnect1.open();
    PgConnection boardConnection;
    boardConnection.setParams(params);
    SharedQuery qry(boardConnection);
    MemTable table;
    TimingView view;
    thPulse pulse(view, qry, table);
    pulse.start();
    for (int i = 0; i < 300 && view.reloads < 1; ++i)
        serveFor(100);
    serveFor(1000);
    if (!pgctl("stop", qEnvironmentVariable("ZIMBETA_TEST_PGCLUSTER"))) {
        std::fprintf(stderr, "bench_failover: the primary did not stop\n");
        return 1;
    }
    const int reloadsBefore = view.reloads;
    const auto promoted = Clock::now();
    QProcess promote;
    promote.start(qEnvironmentVariable("ZIMBETA_TEST_PGCTL"),
                  {QStringLiteral("promote"), qEnvironmentVariable("ZIMBETA_TEST_PGSTANDBYCLUSTER")});
    double saveMs = -1, reloadMs = -1;
    auto nextTry = Clock::now();
    while (msSince(promoted) < 60000 && (saveMs < 0 || reloadMs < 0)) {
        if (saveMs < 0 && Clock::now() >= nextTry) {
            try {
                MDServidor->SrvConnect1.open();
                MDServidor->SrvConnect1.exec(SaveSql);
                saveMs = msSince(promoted);
            } catch (const DbError &) {
                nextTry = Clock::now() + std::chrono::milliseconds(100);
            }
        }
        if (reloadMs < 0 && view.reloads > reloadsBefore)
            reloadMs = msSince(promoted);
        serveFor(5);
    }
    promote.waitForFinished(60000);
    pulse.requestStopNow();
    for (int i = 0; i < 100 && pulse.isRunning(); ++i)
        serveFor(50);
    std::printf("Failover (connect time-out %d s): from the promotion, first save of an idle "
                "workstation %.2f s (on %s), wall board reloaded %.2f s\n",
                SiteSettings::current().connectTimeoutSeconds, saveMs / 1000,
                qPrintable(MDServidor->SrvConnect1.serverReached()), reloadMs / 1000);
    return saveMs >= 0 && reloadMs >= 0 ? 0 : 1;
}
