#include "dashboard/DashboardWorkers.h"
#include "foundation/Clock.h"
#include "foundation/Timing.h"
#include "foundation/uGlobalVars.h"
#include "foundation/uSounds.h"
#include "support/DataModuleFixture.h"
#include "support/PrivateCluster.h"
#include "support/TestDatabase.h"
#include "support/TestEnvironment.h"

#include <QTest>

#include <memory>

namespace {

// Notes what the pulse worker shows; every call comes on the test's own thread.
class RecordingView : public PulseView {
public:
    void Flag() override { flags << u'B'; }
    void PulseFlag2() override { flags << u'Y'; }
    void PulseFlag() override { flags << u'L'; }
    void LimpaLabels() override
    {
        rows.clear();
        inVisit.clear();
    }
    void showBoardRow(int row, const BoardRowTexts &texts) override { rows[row] = texts; }
    void showInVisitRow(int row, const InVisitTexts &texts) override { inVisit[row] = texts; }

    bool shows(const QString &client) const
    {
        for (const BoardRowTexts &t : rows)
            if (t.cli == u' ' + client)
                return true;
        return false;
    }
    QList<QChar> flags;
    QMap<int, BoardRowTexts> rows;
    QMap<int, InVisitTexts> inVisit;
};

// A board's own connection, query and table, as on another workstation.
struct Board {
    explicit Board(const PgConnection::Params &params) { conn.setParams(params); }
    ~Board()
    {
        pulse.reset();
        conn.close();
    }
    void start(bool listening = true)
    {
        pulse = std::make_unique<thPulse>(view, qry, table);
        pulse->setListening(listening);
        pulse->start();
    }
    PgConnection conn;
    SharedQuery qry{conn};
    MemTable table;
    RecordingView view;
    std::unique_ptr<thPulse> pulse;
};

void addAppointment(PGconn *conn, const QString &client, const QString &state = "0",
                    int hoursFromNow = 2)
{
    TestDatabase::query(conn,
                        "INSERT INTO zimbeta (zim_clinome, zim_hrini, zim_st, zim_tipo, "
                        "zim_nomehabilidade, zim_descricao) VALUES ($1, "
                        "date_trunc('minute', now()::timestamp) + $3::integer * interval '1 hour', "
                        "$2, '1', 'ANA', 'Visita')",
                        {client, state, QString::number(hoursFromNow)});
}

// Counts the alerts worker's passes; every call comes on the test's own thread.
class CountingAlerts : public AlertView {
public:
    void LimpaPisca() override { ++passes; }
    void FlagRed(int, unsigned, unsigned, bool) override {}
    int passes = 0;
};

// Waits until the board has polled the counter `polls` more times without a change.
void waitQuietPolls(const Board &b, int polls)
{
    const int from = b.pulse->quietPolls();
    QTRY_VERIFY_WITH_TIMEOUT(b.pulse->quietPolls() >= from + polls, 10000);
}

} // namespace

class TestPulse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(db.available(), qPrintable(db.error()));
        params = DataModuleFixture::paramsFor(QStringLiteral("%1:%2").arg(db.host()).arg(db.port()),
                                              db.name(), db.password());
        raw.reset(db.connect());
        SetToneSink(std::make_shared<NullToneSink>());
    }
    void init()
    {
        timing() = Timing().scaled(0.02);
        vgSair = false;
        vgDescansaTela = false;
        TestDatabase::query(raw.get(), "TRUNCATE zimbeta");
    }
    void cleanup() { timing() = Timing(); }
    void cleanupTestCase() { SetToneSink({}); }

    void firstPollLoadsThenOnlyChangesReload()
    {
        addAppointment(raw.get(), "PADARIA");
        Board b(params);
        b.start();
        QTRY_VERIFY(b.view.shows("PADARIA"));
        QTRY_VERIFY(b.pulse->quietCount() >= 5);
        QCOMPARE(b.pulse->reloads(), 1);
        QCOMPARE(b.view.flags.mid(0, 2), QList<QChar>({u'B', u'Y'}));
        QVERIFY(b.view.flags.contains(u'L'));
        // The counter was set back to zero by the reload.
        QCOMPARE(TestDatabase::query(raw.get(), "SELECT last_value FROM pulsezimbeta")
                     .at(0)
                     .at(0)
                     .value_or(QString()),
                 QString("0"));
    }

    void writeElsewhereWakesTheBoardAtOnce()
    {
        timing().pulseQuietMs = 600000; // no poll comes in this test: only a notification
        Board b(params);
        b.start();
        QTRY_COMPARE(b.pulse->reloads(), 1);
        QTRY_VERIFY(b.pulse->quietCount() >= 1);
        addAppointment(raw.get(), "MERCADO");
        QTRY_VERIFY_WITH_TIMEOUT(b.view.shows("MERCADO"), 5000);
        QCOMPARE(b.pulse->reloads(), 2);
    }

    void twoBoardsBothReloadOnEveryChange()
    {
        timing().pulseQuietMs = 600000;
        Board first(params), second(params);
        first.start();
        second.start();
        QTRY_VERIFY(first.pulse->quietCount() >= 1 && second.pulse->quietCount() >= 1);
        for (const char *client : {"FARMACIA", "OFICINA", "LIVRARIA"}) {
            addAppointment(raw.get(), client);
            QTRY_VERIFY_WITH_TIMEOUT(first.view.shows(client) && second.view.shows(client), 5000);
        }
    }

    // A change committed while a board reloads, just before or just after the read, is
    // on the board in the end, even when the board only polls the counter.
    void changeDuringReloadIsNotLost_data()
    {
        QTest::addColumn<thPulse::Stage>("when");
        QTest::newRow("between restart and read") << thPulse::Stage::Restarted;
        QTest::newRow("after the read") << thPulse::Stage::Loaded;
    }
    void changeDuringReloadIsNotLost()
    {
        QFETCH(thPulse::Stage, when);
        Board b(params);
        b.pulse = std::make_unique<thPulse>(b.view, b.qry, b.table);
        b.pulse->setListening(false);
        std::unique_ptr<PGconn, PgConnCloser> other(db.connect());
        std::atomic<bool> injected{false};
        b.pulse->setStageHook([&](thPulse::Stage s) {
            if (s == when && !injected.exchange(true))
                addAppointment(other.get(), "ACOUGUE");
        });
        b.pulse->start();
        QTRY_VERIFY(injected);
        QTRY_VERIFY_WITH_TIMEOUT(b.view.shows("ACOUGUE"), 5000);
    }

    // A statement that fails is retried like a connection that could not be opened: the
    // board comes back by itself once the database is right again.
    void failedLoadIsRetried()
    {
        Board b(params);
        b.start();
        QTRY_VERIFY(b.pulse->quietCount() >= 1);
        TestDatabase::query(raw.get(), "ALTER TABLE zimbeta RENAME TO zimbeta_away");
        // Whatever happens below, the next test finds its table.
        const std::shared_ptr<void> putBack(nullptr, [this](void *) {
            TestDatabase::query(raw.get(), "ALTER TABLE IF EXISTS zimbeta_away RENAME TO zimbeta");
        });
        TestDatabase::query(raw.get(), "ALTER SEQUENCE pulsezimbeta RESTART WITH 5");
        QTRY_VERIFY(b.pulse->failures() >= 1);
        QVERIFY(b.pulse->isRunning());
        QCOMPARE(b.view.flags.last(), u'B');
        TestDatabase::query(raw.get(), "ALTER TABLE zimbeta_away RENAME TO zimbeta");
        addAppointment(raw.get(), "CHAVEIRO");
        QTRY_VERIFY_WITH_TIMEOUT(b.view.shows("CHAVEIRO"), 10000);
    }

    // A transaction left open after it wrote an appointment (a psql session, a script)
    // holds the counter as a writer does. The board neither waits for it nor makes
    // anyone else wait, does not reload over and over while it stays open, and shows its
    // rows once it ends, whether the board listens or only polls.
    void openWriterBesideTheBoard_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("listening") << true;
        QTest::newRow("polling only") << false;
    }
    void openWriterBesideTheBoard()
    {
        QFETCH(bool, listening);
        std::unique_ptr<PGconn, PgConnCloser> open(db.connect()), writer(db.connect());
        TestDatabase::query(open.get(), "BEGIN");
        addAppointment(open.get(), "ABERTA");
        Board b(params);
        b.start(listening);
        QTRY_VERIFY_WITH_TIMEOUT(b.pulse->reloads() >= 1 && b.pulse->quietPolls() >= 1, 10000);
        const int reloads = b.pulse->reloads();
        waitQuietPolls(b, 3);
        QCOMPARE(b.pulse->reloads(), reloads);
        QVERIFY(!b.view.shows("ABERTA"));
        QCOMPARE(TestDatabase::query(raw.get(), "SELECT count(*) FROM pg_locks WHERE NOT granted")
                     .at(0)
                     .at(0)
                     .value_or(QString()),
                 QString("0"));

        // Another workstation saves as usual: no lock of the board's stands in its way.
        TestDatabase::query(writer.get(), "SET lock_timeout = '1s'");
        addAppointment(writer.get(), "SALVA");
        QTRY_VERIFY_WITH_TIMEOUT(b.view.shows("SALVA"), 10000);
        waitQuietPolls(b, 3);
        QCOMPARE(b.pulse->reloads(), reloads + 1);

        TestDatabase::query(open.get(), "COMMIT");
        QTRY_VERIFY_WITH_TIMEOUT(b.view.shows("ABERTA"), 10000);
        waitQuietPolls(b, 3);
        QCOMPARE(b.pulse->reloads(), reloads + 2);
    }

    // Something else holds the counter locked (its owner altering it): the board gives
    // up its reset at once, reloads what moved the counter once, and only the next write
    // makes it reload again.
    void resetGivenUpWhileTheCounterIsLocked()
    {
        Board b(params);
        b.start(false);
        QTRY_VERIFY_WITH_TIMEOUT(b.pulse->quietPolls() >= 1, 10000);
        const int reloads = b.pulse->reloads();
        std::unique_ptr<PGconn, PgConnCloser> owner(db.connect());
        TestDatabase::query(owner.get(), "BEGIN");
        TestDatabase::query(owner.get(), "SELECT setval('pulsezimbeta', 5)");
        TestDatabase::query(owner.get(), "ALTER SEQUENCE pulsezimbeta INCREMENT BY 1");
        QTRY_VERIFY_WITH_TIMEOUT(b.pulse->reloads() == reloads + 1, 10000);
        waitQuietPolls(b, 3);
        QCOMPARE(b.pulse->reloads(), reloads + 1);
        TestDatabase::query(owner.get(), "COMMIT");
        waitQuietPolls(b, 3);
        QCOMPARE(b.pulse->reloads(), reloads + 1);
        QCOMPARE(b.pulse->failures(), 0);
        addAppointment(raw.get(), "DEPOIS");
        QTRY_VERIFY_WITH_TIMEOUT(b.view.shows("DEPOIS"), 10000);
        QCOMPARE(b.pulse->reloads(), reloads + 2);
    }

    // While the server is away the board tries again soon, then less and less often; the
    // longest wait between tries (here far beyond the test) is reached only after a while.
    void survivesAServerRestart()
    {
        timing().pulseRetryMs = 600000;
        const QString password = QStringLiteral("pulse-restart");
        PrivateCluster cluster(password);
        QVERIFY2(cluster.available(), qPrintable(cluster.error()));
        const auto clusterParams =
            DataModuleFixture::paramsFor(cluster.address(), QStringLiteral("zimbeta"), password);
        const QString conninfo = QStringLiteral("host=127.0.0.1 port=%1 dbname=zimbeta "
                                                "user=postgres password=%2")
                                     .arg(cluster.port())
                                     .arg(password);
        auto connect = [&] {
            return std::unique_ptr<PGconn, PgConnCloser>(
                PQconnectdb(conninfo.toUtf8().constData()));
        };
        Board b(clusterParams);
        b.start();
        QTRY_VERIFY(b.pulse->quietCount() >= 1);

        QVERIFY(cluster.stop());
        QTRY_VERIFY_WITH_TIMEOUT(b.pulse->failures() >= 1, 10000);
        QVERIFY(b.pulse->isRunning());
        QVERIFY(cluster.start());
        auto other = connect();
        QCOMPARE(PQstatus(other.get()), CONNECTION_OK);
        addAppointment(other.get(), "SAPATARIA");
        QTRY_VERIFY_WITH_TIMEOUT(b.view.shows("SAPATARIA"), 15000);
    }

    // The sixtieth quiet poll asks for the idle screen and waits long there (here longer
    // than the test), so the board stands still at a known count whatever the machine's
    // speed; a change wakes it, and the count goes on from where it was: 61, 1, ... 60.
    void sixtiethQuietPollRequestsTheIdleScreen()
    {
        timing().pulseHeartbeatMs = 1;
        timing().pulseQuietMs = 1;
        timing().pulseIdleRequestMs = 600000;
        Board b(params);
        b.pulse = std::make_unique<thPulse>(b.view, b.qry, b.table);
        // Whether the request still stood once the change's reload had filled the board.
        std::atomic<int> fills{0};
        std::atomic<bool> requestAtSecondFill{true};
        b.pulse->setStageHook([&](thPulse::Stage s) {
            if (s == thPulse::Stage::Filled && ++fills == 2)
                requestAtSecondFill = vgDescansaTela.load();
        });
        b.pulse->start();
        QTRY_VERIFY_WITH_TIMEOUT(vgDescansaTela, 20000);
        QCOMPARE(b.pulse->quietCount(), 60);
        QCOMPARE(b.pulse->quietPolls(), 60);
        // A change drops the request.
        addAppointment(raw.get(), "VIDRACARIA");
        QTRY_VERIFY_WITH_TIMEOUT(fills == 2, 5000);
        QVERIFY(b.view.shows("VIDRACARIA"));
        QVERIFY(!requestAtSecondFill);
        QTRY_VERIFY_WITH_TIMEOUT(vgDescansaTela, 20000);
        QCOMPARE(b.pulse->quietCount(), 60);
        QCOMPARE(b.pulse->quietPolls(), 60 + 61);
        QCOMPARE(b.pulse->reloads(), 2);
    }

    // Nothing changes for hours, so no reload comes: an appointment far ahead at the last
    // reload still raises the alert once it is due within fifteen minutes.
    void appointmentBecomesImminentLongAfterTheLastReload()
    {
        const auto offsetMs = std::make_shared<std::atomic<qint64>>(0);
        const QDateTime start = QDateTime::currentDateTime();
        SetClock([offsetMs, start] { return start.addMSecs(offsetMs->load()); });
        const std::shared_ptr<void> restore(nullptr, [](void *) { SetClock({}); });
        TestDatabase::query(raw.get(),
                            "INSERT INTO zimbeta (zim_clinome, zim_hrini, zim_st, zim_tipo) "
                            "VALUES ('LONGE', $1::timestamp, '0', '1')",
                            {start.addSecs(3 * 3600).toString("yyyy-MM-dd HH:mm:ss.zzz")});
        // Ten later ones fill the board: it is not on it.
        for (int i = 0; i < BoardRows; ++i)
            addAppointment(raw.get(), QStringLiteral("SEMANA QUE VEM %1").arg(i), "0",
                           24 * 7 + i);
        vfSndAlerta = false;
        Board b(params);
        CountingAlerts alerts;
        b.pulse = std::make_unique<thPulse>(b.view, b.qry, b.table, &alerts);
        b.pulse->start();
        QTRY_VERIFY(b.view.rows.size() == BoardRows);
        QVERIFY(!b.view.shows("LONGE"));
        QTRY_VERIFY(alerts.passes >= 3 && b.pulse->quietPolls() >= 2);
        QVERIFY(!vfSndAlerta);
        // Two hours and fifty minutes later, ten minutes before it starts.
        *offsetMs = (2 * 60 + 50) * 60 * 1000;
        QTRY_VERIFY(vfSndAlerta);
        QCOMPARE(b.pulse->reloads(), 1);
        b.pulse.reset();
        vfSndAlerta = false;
    }

private:
    TestDatabase db;
    PgConnection::Params params;
    std::unique_ptr<PGconn, PgConnCloser> raw;
    ScopedConfigFile config;
};

QTEST_GUILESS_MAIN(TestPulse)
#include "tst_pulse.moc"
