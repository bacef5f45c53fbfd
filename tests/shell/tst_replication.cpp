// Two database servers: a primary and its streaming standby (scripts/with-test-cluster
// --standby). Reports read on the standby and fall back to the primary; when the primary
// stops and the standby is promoted, the workstation saves on the new primary exactly
// once and the wall board comes back on it.

#include "appointments/AgendaPulse.h"
#include "appointments/ufrmZimbeta.h"
#include "dashboard/ufrmDashBoard_02.h"
#include "data/ConnectProcedure.h"
#include "data/ReadSource.h"
#include "data/uMDServidor.h"
#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "foundation/uDateUtils.h"
#include "foundation/uGlobalVars.h"
#include "reports/ReportDocument.h"
#include "reports/ReportRunner.h"
#include "shell/uPrincipal.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TcpProxy.h"
#include "support/TestDatabase.h"
#include "support/TestEnvironment.h"
#include "widgets/uThreads.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

class TestReplication : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        standbyPort = qEnvironmentVariableIntValue("ZIMBETA_TEST_PGSTANDBYPORT");
        QVERIFY2(standbyPort > 0, "run under scripts/with-test-cluster --standby");
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        primary = QStringLiteral("127.0.0.1:%1").arg(data->db.port());
        standby = QStringLiteral("127.0.0.1:%1").arg(standbyPort);
        raw.reset(data->db.connect());
        TestDatabase::query(raw.get(), "INSERT INTO clientes (cli_id, cli_fantasia, cli_sit, "
                                       "cli_tipo) VALUES (10, 'ACME', '5', 'C----')");
        TestDatabase::query(raw.get(), "INSERT INTO habilidades (hab_id, hab_nome, hab_login) "
                                       "VALUES (2, 'ANA PAULA', 'ANA')");
        TestDatabase::query(raw.get(),
                            "INSERT INTO zimbeta (zim_idhabilidade, zim_nomehabilidade, "
                            "zim_idcliente, zim_clinome, zim_hrini, zim_hrfin, zim_tipo, zim_st) "
                            "SELECT 2, 'ANA', 10, 'ACME', t, t + interval '1 hour', '3', '2' "
                            "FROM generate_series(timestamp '2026-03-02 08:00', "
                            "'2026-03-06 08:00', interval '1 day') AS t");
        QVERIFY(replayed());
    }
    void cleanupTestCase()
    {
        data.reset();
        for (const char *name :
             {"ZIMBETA_DB_HOSTS", "ZIMBETA_DB_REPORT_HOSTS", "ZIMBETA_DB_REPORT_MAX_LAG"})
            qunsetenv(name);
        SiteSettings::reload();
    }
    void init()
    {
        // A window that asks something stops the test: it is said and closed, and fails it.
        modalWatch = std::make_unique<QTimer>();
        QObject::connect(modalWatch.get(), &QTimer::timeout, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                QStringList texts;
                for (const QLabel *l : modal->findChildren<QLabel *>())
                    texts << l->text();
                unexpected << texts.join(u' ');
                modal->close();
            }
        });
        modalWatch->start(500);
        unexpected.clear();
        config = std::make_unique<ScopedConfigFile>();
        data->freshFixture();
        // The site's two servers: the workstations write on whichever accepts writes, and
        // read their reports on the standby.
        qputenv("ZIMBETA_DB_HOSTS", (primary + u',' + standby).toUtf8());
        qputenv("ZIMBETA_DB_REPORT_HOSTS", standby.toUtf8());
        qputenv("ZIMBETA_DB_PASSWORD", data->db.password().toUtf8());
        qunsetenv("ZIMBETA_DB_REPORT_MAX_LAG");
        SiteSettings::reload();
        const PgConnection::Params params = MainConnectionParams({}, data->db.password());
        MDServidor->SrvConnect1.setParams(params);
        MDServidor->fdcPulse.setParams(params);
        vgFiltro = {};
        vgFiltro.dtInicial = EncodeDate(2026, 3, 1);
        vgFiltro.dtFinal = EncodeDate(2026, 3, 31);
    }
    void cleanup()
    {
        modalWatch.reset();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(" | ")));
        SetReportPreviewHook({});
        config.reset();
        timing() = Timing();
    }

    // The report's rows come from the standby (its connection says it is in recovery),
    // with what the primary committed before; the main connection is on the primary.
    void reportsReadOnTheStandby()
    {
        PgConnection reader;
        const ReadSource source = OpenForReading(reader, MDServidor->SrvConnect1.params());
        QVERIFY(source.standby);
        QCOMPARE(source.server, standby);
        QVERIFY(source.fallback.isEmpty());
        QVERIFY(!source.dataUntil);
        QCOMPARE(*reader.query("SELECT pg_is_in_recovery()").serverText(0, 0), QString("t"));
        MDServidor->SrvConnect1.open();
        QCOMPARE(MDServidor->SrvConnect1.serverReached(), primary);

        TestDatabase::query(raw.get(),
                            "INSERT INTO zimbeta (zim_idhabilidade, zim_nomehabilidade, "
                            "zim_idcliente, zim_clinome, zim_hrini, zim_hrfin, zim_tipo, zim_st) "
                            "VALUES (2, 'ANA', 10, 'ACME', '2026-03-20 08:00', "
                            "'2026-03-20 09:00', '3', '2')");
        QVERIFY(replayed());
        QCOMPARE(reportRows(), 6);
        QVERIFY(lastNote.isEmpty()); // current: nothing said
    }

    // A standby that stopped applying changes while the primary goes on says, in the
    // report's title and on the command's error output, up to when its data goes.
    void laggingStandbySaysUpTo()
    {
        qputenv("ZIMBETA_DB_REPORT_MAX_LAG", "1");
        SiteSettings::reload();
        std::unique_ptr<PGconn, PgConnCloser> onStandby(standbyConnection());
        TestDatabase::query(onStandby.get(), "SELECT pg_wal_replay_pause()");
        const std::shared_ptr<void> resume(nullptr, [&](void *) {
            TestDatabase::query(onStandby.get(), "SELECT pg_wal_replay_resume()");
        });
        TestDatabase::query(raw.get(),
                            "INSERT INTO zimbeta (zim_idhabilidade, zim_nomehabilidade, "
                            "zim_idcliente, zim_clinome, zim_hrini, zim_hrfin, zim_tipo, zim_st) "
                            "VALUES (2, 'ANA', 10, 'ACME', '2026-03-21 08:00', "
                            "'2026-03-21 09:00', '3', '2')");
        // Received, not applied, and older than the bound.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return *TestDatabase::query(onStandby.get(),
                                            "SELECT pg_last_wal_receive_lsn() > "
                                            "pg_last_wal_replay_lsn()")[0][0] == "t";
            },
            10000));
        QTest::qWait(1500);
        PgConnection reader;
        const ReadSource source = OpenForReading(reader, MDServidor->SrvConnect1.params());
        QVERIFY(source.standby);
        QVERIFY(source.dataUntil);
        QVERIFY(source.dataUntil->secsTo(QDateTime::currentDateTime()) >= 1);
        const QString note = source.dataAgeText();
        QVERIFY2(note.startsWith("Dados até ") && note.size() == QString("Dados até ").size() + 19,
                 qPrintable(note));
        reader.close();

        const int rows = reportRows();
        QCOMPARE(lastNote.left(10), QString("Dados até "));
        const PgRows onPrimary = TestDatabase::query(
            raw.get(), "SELECT count(*) FROM zimbeta WHERE zim_hrini >= '2026-03-01'");
        QCOMPARE(rows, onPrimary[0][0]->toInt() - 1); // the last one not applied yet

        const QString errors = reportCommandErrors();
        QVERIFY2(errors.contains("zimbeta report: Dados até "), qPrintable(errors));
    }

    // No standby answers: the report is read on the primary, and the command says so.
    void fallbackToThePrimary()
    {
        QVERIFY(pgctl("stop", qEnvironmentVariable("ZIMBETA_TEST_PGSTANDBYCLUSTER")));
        const std::shared_ptr<void> restart(nullptr, [&](void *) {
            pgctl("start", qEnvironmentVariable("ZIMBETA_TEST_PGSTANDBYCLUSTER"));
        });
        PgConnection reader;
        const ReadSource source = OpenForReading(reader, MDServidor->SrvConnect1.params());
        QVERIFY(!source.standby);
        QCOMPARE(source.server, primary);
        QVERIFY(!source.fallback.isEmpty());
        QCOMPARE(*reader.query("SELECT pg_is_in_recovery()").serverText(0, 0), QString("f"));
        reader.close();
        QVERIFY(reportRows() >= 5);

        const QString errors = reportCommandErrors();
        QVERIFY2(errors.contains("servidores de relatório sem resposta"), qPrintable(errors));
    }

    // The primary stops and the standby is promoted. The idle workstation's next save
    // lands on the new primary, once; the wall board started before comes back on it and
    // reloads; the main panel's title names the new server.
    void failover()
    {
        timing().pulseQuietMs = 600000; // only notifications and reconnections reload
        timing().pulseRetryFirstMs = 250;
        vgUserLogado.ID = "2";
        vgUserLogado.UserLogin = "ANA";
        vgMaquina.DashBoard = true;
        TfrmPrincipal panel;
        panel.userLoggedIn();
        const std::shared_ptr<void> closeBoard(nullptr, [](void *) {
            QPointer<QWidget> board = FindDashBoardWindow();
            if (board)
                board->close();
            (void)QTest::qWaitFor([&] { return board.isNull(); }, 10000);
        });
        QTest::mouseClick(panel.Info_User, Qt::LeftButton);
        auto *board = qobject_cast<TfrmDashBoard *>(FindDashBoardWindow());
        QVERIFY(board);
        QTRY_VERIFY_WITH_TIMEOUT(board->Pulse() && board->Pulse()->quietCount() >= 1, 10000);
        QCOMPARE(board->Pulse()->failures(), 0);
        const std::shared_ptr<AgendaPulse> pulse =
            AgendaPulse::shared(MDServidor->SrvConnect1.params());
        QTRY_COMPARE(pulse->serverReached(), primary);
        MDServidor->SrvConnect1.open();
        QCOMPARE(MDServidor->SrvConnect1.serverReached(), primary);

        vgZimbeta.IniciarCadastro = true;
        auto editor = std::make_unique<TfrmZimbeta>();
        editor->show();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        fillAppointment(*editor, "depois da troca");

        const int reloads = board->Pulse()->reloads();
        QVERIFY(pgctl("stop", qEnvironmentVariable("ZIMBETA_TEST_PGCLUSTER")));
        QVERIFY(pgctl("promote", qEnvironmentVariable("ZIMBETA_TEST_PGSTANDBYCLUSTER")));

        editor->activateWindow(); // the board may have come to the front meanwhile
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        editor->zim_descricao->setFocus();
        key(Qt::Key_F10);
        QTRY_COMPARE(editor->zim_codcli->text(), QString()); // saved
        std::unique_ptr<PGconn, PgConnCloser> onNew(standbyConnection());
        QCOMPARE(*TestDatabase::query(onNew.get(), "SELECT pg_is_in_recovery()")[0][0],
                 QString("f"));
        QCOMPARE(*TestDatabase::query(onNew.get(), "SELECT count(*) FROM zimbeta "
                                                   "WHERE upper(zim_descricao) = 'DEPOIS DA TROCA'")[0][0],
                 QString("1"));
        QCOMPARE(MDServidor->SrvConnect1.serverReached(), standby);

        QTRY_VERIFY_WITH_TIMEOUT(board->Pulse()->reloads() > reloads, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(pulse->serverReached(), standby, 30000);
        QTRY_COMPARE(panel.windowTitle(), standby);
    }

    // The save reaches the primary and commits, but its answer is lost with the server;
    // the window cannot reach a server that takes writes until the standby is promoted.
    // F10 then saves on the new primary the row the old one committed: one row, not two.
    void lostAnswerDuringTheSwitch()
    {
        qputenv("ZIMBETA_CONNECT_TIMEOUT", "1");
        const std::shared_ptr<void> timeoutBack(nullptr, [](void *) {
            qunsetenv("ZIMBETA_CONNECT_TIMEOUT");
            SiteSettings::reload();
        });
        TcpProxy proxy(data->db.host(), data->db.port());
        QVERIFY(proxy.listening());
        qputenv("ZIMBETA_DB_HOSTS", (proxy.address() + u',' + standby).toUtf8());
        SiteSettings::reload();
        MDServidor->SrvConnect1.close();
        MDServidor->SrvConnect1.setParams(MainConnectionParams({}, data->db.password()));
        vgUserLogado.ID = "2";
        vgZimbeta.IniciarCadastro = true;
        auto editor = std::make_unique<TfrmZimbeta>();
        editor->show();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        fillAppointment(*editor, "resposta perdida");
        proxy.cutAfterReplyTo("INSERT INTO ZIMBETA", 1, true);
        key(Qt::Key_F10);
        QCOMPARE(proxy.cuts(), 1);
        QVERIFY(!editor->zim_codcli->text().isEmpty()); // not confirmed: still in the window
        QCOMPARE(*TestDatabase::query(raw.get(), "SELECT count(*) FROM zimbeta "
                                                 "WHERE upper(zim_descricao) = 'RESPOSTA PERDIDA'")[0][0],
                 QString("1")); // committed on the old primary all the same

        QVERIFY(pgctl("stop", qEnvironmentVariable("ZIMBETA_TEST_PGCLUSTER")));
        QVERIFY(pgctl("promote", qEnvironmentVariable("ZIMBETA_TEST_PGSTANDBYCLUSTER")));
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        editor->zim_descricao->setFocus();
        int presses = 0;
        while (!editor->zim_codcli->text().isEmpty() && presses < 5) {
            key(Qt::Key_F10);
            ++presses;
            editor->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        }
        QVERIFY(editor->zim_codcli->text().isEmpty());
        std::unique_ptr<PGconn, PgConnCloser> onNew(standbyConnection());
        QCOMPARE(*TestDatabase::query(onNew.get(), "SELECT count(*) FROM zimbeta "
                                                   "WHERE upper(zim_descricao) = 'RESPOSTA PERDIDA'")[0][0],
                 QString("1"));
        QCOMPARE(MDServidor->SrvConnect1.serverReached(), standby);
    }

private:
    bool pgctl(const QString &action, const QString &dir)
    {
        QProcess p;
        p.start(qEnvironmentVariable("ZIMBETA_TEST_PGCTL"), {action, dir});
        const bool ok = p.waitForFinished(120000) && p.exitCode() == 0;
        if (!ok)
            qWarning("pg-cluster %s: %s", qPrintable(action), p.readAllStandardError().constData());
        return ok;
    }

    // To the test's database on the standby, or to another one (which it has from the
    // start, before it has applied the test database's creation).
    PGconn *standbyConnection(const QString &database = {}) const
    {
        const QByteArray port = QByteArray::number(standbyPort), user = data->db.user().toUtf8(),
                         pw = data->db.password().toUtf8(),
                         name = (database.isEmpty() ? data->db.name() : database).toUtf8();
        const char *keys[] = {"host", "port", "user", "password", "dbname", nullptr};
        const char *values[] = {"127.0.0.1", port.constData(), user.constData(), pw.constData(),
                                name.constData(), nullptr};
        return PQconnectdbParams(keys, values, 0);
    }

    // Whether the standby has applied everything the primary wrote so far.
    bool replayed()
    {
        const QString lsn =
            *TestDatabase::query(raw.get(), "SELECT pg_current_wal_insert_lsn()::text")[0][0];
        std::unique_ptr<PGconn, PgConnCloser> onStandby(standbyConnection("postgres"));
        return QTest::qWaitFor(
            [&] {
                return *TestDatabase::query(onStandby.get(),
                                            "SELECT pg_last_wal_replay_lsn() >= $1::pg_lsn",
                                            {lsn})[0][0] == "t";
            },
            20000);
    }

    // zimbeta report for March's training, as a scheduled job runs it: its error output,
    // or "failed: ..." when it did not save the report.
    QString reportCommandErrors()
    {
        QTemporaryDir dir;
        QProcess command;
        command.start(ZIMBETA_EXE, {"report", "training", "--from", "01/03/2026", "--to",
                                    "31/03/2026", "--output", dir.filePath("t.csv"), "--config",
                                    config->path()});
        const bool done = command.waitForFinished(60000);
        const QString errors = QString::fromUtf8(command.readAllStandardError());
        if (!done || command.exitCode() != 0 || !QFile::exists(dir.filePath("t.csv")))
            return "failed: " + errors;
        return errors;
    }

    // The training report for March, as the menu runs it; its rows, and the note under its
    // title in lastNote.
    int reportRows()
    {
        int rows = -1;
        lastNote.clear();
        SetReportPreviewHook([&](const ReportDocument &doc, const QString &) {
            rows = int(doc.data().rowCount());
            const ReportBand *title = doc.reportTemplate().band(BandKind::Title);
            if (title && !title->elements.isEmpty() &&
                title->elements.last().text.startsWith("Dados até"))
                lastNote = title->elements.last().text;
        });
        RunReport(nullptr, ReportKind::Treinamento);
        return rows;
    }

    void fillAppointment(TfrmZimbeta &editor, const QString &what)
    {
        type(editor.zim_codcli, "10");
        key(Qt::Key_Return);
        type(editor.zim_codhab, "2");
        key(Qt::Key_Return);
        type(editor.zim_descricao, what);
        type(editor.zim_inicio, "27/03/2030 14:00:00");
        editor.zim_fim->clear();
        type(editor.zim_fim, "27/03/2030 15:00:00");
        type(editor.zim_tipo, "1");
        type(editor.zim_sit, "0");
        editor.zim_descricao->setFocus();
    }
    void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        QTest::keyClicks(e, text);
    }
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

    std::unique_ptr<DataModuleDatabase> data;
    std::unique_ptr<PGconn, PgConnCloser> raw;
    std::unique_ptr<ScopedConfigFile> config;
    int standbyPort = 0;
    std::unique_ptr<QTimer> modalWatch;
    QStringList unexpected;
    QString primary, standby, lastNote;
};

QTEST_MAIN(TestReplication)
#include "tst_replication.moc"
