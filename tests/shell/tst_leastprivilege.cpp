// The program on the least-privilege role of db/roles.sql: the script is run through psql
// as a site would, the site settings name the role, and a person logs in, registers a
// user and a client, finds the client, books an appointment and watches the board; then
// everything the role must not do is refused.

#include "appointments/ufrmZimbeta.h"
#include "dashboard/ufrmDashBoard_02.h"
#include "data/SharedQuery.h"
#include "data/uMDServidor.h"
#include "foundation/IniDocument.h"
#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "foundation/uSounds.h"
#include "registers/ufrmClientes.h"
#include "registers/ufrmClientesPesq.h"
#include "registers/ufrmHabilidades.h"
#include "shell/uPrincipal.h"
#include "shell/ufrmDiag_Login.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TestDatabase.h"
#include "support/TestEnvironment.h"
#include "widgets/uThreads.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

QString randomHex()
{
    return QString::number(QRandomGenerator::global()->generate64(), 16);
}

// The SQLSTATE a statement fails with, or an empty text when it runs.
QString failureOf(PGconn *conn, const QString &sql)
{
    std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(conn, sql.toUtf8().constData()),
                                                      &PQclear);
    const ExecStatusType status = PQresultStatus(res.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return {};
    return QString::fromLatin1(PQresultErrorField(res.get(), PG_DIAG_SQLSTATE));
}

} // namespace

class TestLeastPrivilege : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The other database exists before the script runs, as a site's other ones do.
        db = std::make_unique<TestDatabase>();
        other = std::make_unique<TestDatabase>();
        QVERIFY2(db->available(), qPrintable(db->error()));
        QVERIFY2(other->available(), qPrintable(other->error()));
        // Roles belong to the whole cluster, which other test programs share.
        const QString tag = randomHex();
        role = "zbt_app_" + tag;
        siteRole = "zbt_site_" + tag;
        oldPassword = "old " + tag;
        password = "n'ova \"senha\" \\" + tag;
        raw.reset(db->connect());
        TestDatabase::query(raw.get(),
                            QString("CREATE ROLE %1 LOGIN PASSWORD 'site'").arg(siteRole));
        TestDatabase::query(raw.get(),
                            "INSERT INTO habilidades (hab_nome, hab_setor, hab_login, hab_st, "
                            "hab_pass) VALUES ('João', '1', 'JOAO', '1', $1)",
                            {MD5("segredo")});
        SetToneSink(std::make_shared<NullToneSink>());
        // The script takes CONNECT from PUBLIC on the cluster's other databases; given
        // back at the end, so that a later run finds the cluster as this one did.
        for (const auto &row : TestDatabase::query(
                 raw.get(), "SELECT datname FROM pg_database "
                            "WHERE datallowconn AND has_database_privilege('public', oid, "
                            "'CONNECT') AND datname <> current_database()"))
            openToPublic << row[0].value_or(QString());
    }

    void cleanupTestCase()
    {
        DestroyMDServidor();
        for (const char *name : {"ZIMBETA_DB_NAME", "ZIMBETA_DB_USER", "ZIMBETA_DB_PASSWORD",
                                 "ZIMBETA_DB_ALT_PASSWORD"})
            qunsetenv(name);
        SiteSettings::reload();
        const PgRows grants =
            TestDatabase::query(raw.get(),
                                "SELECT format('GRANT CONNECT ON DATABASE %I TO PUBLIC', datname) "
                                "FROM pg_database WHERE datname = ANY ($1::text[])",
                                {'{' + openToPublic.join(',') + '}'});
        for (const auto &grant : grants)
            TestDatabase::query(raw.get(), grant[0].value_or(QString()));
        for (const QString &r : {role, siteRole}) {
            try {
                for (const char *sql :
                     {"REASSIGN OWNED BY %1 TO CURRENT_USER", "DROP OWNED BY %1", "DROP ROLE %1"})
                    TestDatabase::query(raw.get(), QString(sql).arg(r));
            } catch (const std::exception &e) {
                qWarning("%s", e.what()); // one not made yet
            }
        }
    }

    // The program's path needs the login before it.
    void init()
    {
        const QByteArray name = QTest::currentTestFunction();
        if (!programLoggedIn &&
            (name == "registerAUserAndAClientThenFindTheClient" ||
             name == "theBoardFollowsTheChanges" || name == "reportCommandAsTheRole"))
            QSKIP("no login");
    }

    // Run twice, as a site changing the role's password would; neither run shows the
    // password, not even to psql told to echo every statement, nor leaves it in the
    // server's log on a server that logs every statement.
    void scriptRunsTwiceAndKeepsThePasswordToItself()
    {
        int status = -1;
        QString out = runScript(oldPassword, {}, status);
        QVERIFY2(status == 0, qPrintable(out));
        out = runScript(password, {"--echo-queries"}, status);
        QVERIFY2(status == 0, qPrintable(out));
        QVERIFY2(!out.contains(password) && !out.contains(oldPassword), qPrintable(out));
        QFile log(db->clusterDir() + "/server.log");
        QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
        const QString logged = QString::fromUtf8(log.readAll());
        QVERIFY(logged.contains("statement: SET log_statement = 'none'")); // it was logging
        QVERIFY(!logged.contains(password) && !logged.contains(oldPassword));
    }

    // The site names the role; its old password is still the default one, the new one
    // the alternate: the login is refused once, takes the other password and goes on.
    void logInAsTheRole()
    {
        qputenv("ZIMBETA_DB_NAME", db->name().toUtf8());
        qputenv("ZIMBETA_DB_USER", role.toUtf8());
        qputenv("ZIMBETA_DB_PASSWORD", oldPassword.toUtf8());
        qputenv("ZIMBETA_DB_ALT_PASSWORD", password.toUtf8());
        SiteSettings::reload();
        config = std::make_unique<ScopedConfigFile>();
        DataModuleFixture::writeConfigFor(config->path(), *db);
        IniDocument ini = LoadIniFile(config->path());
        ini.setValue("DataLink", "PostgresSRVnet", ini.value("DataLink", "PostgresSRV").value());
        SaveIniFile(config->path(), ini);
        timing() = Timing().scaled(0.02);

        auto login = std::make_unique<TfrmDiag_Login>();
        login->show();
        QVERIFY(QTest::qWaitForWindowActive(login.get()));
        QTRY_VERIFY(login->DrawLogin->isVisible()); // faded in, the data module made
        QTRY_VERIFY(!login->loginRunning());
        // The parameters window must not come: a refused password is not a wrong setting.
        bool parameters = false;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                parameters = true;
                vgSair = true; // no further pass
                d->reject();
            }
        });
        closer.start(10);
        QSignalSpy loggedIn(login.get(), &TfrmDiag_Login::loggedIn);
        QTest::keyClicks(login->beUser, "JOAO");
        login->bePass->setText("segredo");
        login->ckAutoLogin->setFocus();
        QTest::keyClick(login->ckAutoLogin, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 15000);
        QTRY_VERIFY(!login->loginRunning());
        closer.stop();
        vgSair = false;
        QVERIFY(!parameters);
        QCOMPARE(vgUserLogado.UserLogin, QString("JOAO"));
        QCOMPARE(vgDados.PassPostgres, password);
        QCOMPARE(MDServidor->fdcPulse.param("User_Name"), role);
        QCOMPARE(currentUser(), role);
        programLoggedIn = true;
    }

    void registerAUserAndAClientThenFindTheClient()
    {
        vgHabilidade.IniciarCadastro = true;
        auto user = std::make_unique<TfrmHabilidades>();
        user->show();
        QVERIFY(QTest::qWaitForWindowActive(user.get()));
        type(user->hab_Nome, "ana paula");
        type(user->hab_Mail, "ana@example.com");
        type(user->hab_Setor, "4");
        type(user->Hab_Status, "1");
        type(user->hab_Login, "ana");
        type(user->hab_Ramal, "12");
        type(user->hab_CelTim, "27999990000");
        type(user->hab_Pass, "ana123");
        key(Qt::Key_Return);
        QTRY_COMPARE(user->Info_Mensagem->text(), QString("Confirme a Senha digitada..."));
        type(user->hab_Pass, "ana123");
        key(Qt::Key_Return);
        key(Qt::Key_F10);
        QTRY_VERIFY2(user->hab_Nome->text().isEmpty(), // saved: a new record at once
                     qPrintable(user->Info_Mensagem->text()));
        const PgRows users = TestDatabase::query(
            raw.get(), "SELECT hab_id FROM habilidades WHERE hab_login = 'ANA'");
        QCOMPARE(users.size(), 1);
        userId = *users[0][0];
        user.reset();

        vgCliente.IniciarCadastro = true;
        auto client = std::make_unique<TfrmClientes>();
        client->show();
        QVERIFY(QTest::qWaitForWindowActive(client.get()));
        type(client->cli_Fantasia, "padaria nova");
        type(client->cli_Razao, "nova paes ltda");
        type(client->cli_Tel1, "2733259999");
        type(client->cli_Cliente, "s");
        key(Qt::Key_F10);
        QTRY_COMPARE(client->cli_Fantasia->text(), QString());
        const PgRows clients = TestDatabase::query(
            raw.get(), "SELECT cli_id FROM clientes WHERE cli_fantasia = 'PADARIA NOVA'");
        QCOMPARE(clients.size(), 1);
        clientId = *clients[0][0];

        // Both saves are in the history under the logged-in user, this workstation and
        // the role; the new user's password only as changed.
        const PgRows history = TestDatabase::query(
            raw.get(),
            "SELECT his_tabela, his_operacao, his_usuario_id = (SELECT hab_id FROM habilidades "
            "WHERE hab_login = 'JOAO'), his_usuario, his_estacao, his_papel, "
            "his_alteracoes->'hab_pass' = '{\"alterada\": true}', "
            "his_alteracoes->'cli_fantasia'->>'para', his_alteracoes::text FROM historico "
            "WHERE (his_tabela, his_chave) IN (('habilidades', $1), ('clientes', $2)) "
            "ORDER BY his_id",
            {userId, clientId});
        QCOMPARE(history.size(), 2);
        for (const auto &row : history) {
            QCOMPARE(*row[1], QString("I"));
            QCOMPARE(*row[2], QString("t"));
            QCOMPARE(*row[3], QString("JOAO"));
            QCOMPARE(*row[4], QString::fromLatin1(PgConnection::workstationName()));
            QCOMPARE(*row[5], role);
            QVERIFY(!row[8]->contains(MD5("ana123"), Qt::CaseInsensitive));
        }
        QCOMPARE(*history[0][0], QString("habilidades"));
        QCOMPARE(*history[0][6], QString("t"));
        QCOMPARE(*history[1][0], QString("clientes"));
        QCOMPARE(*history[1][7], QString("PADARIA NOVA"));

        // F3: the client search, and the register shows what it found.
        ModalDriver search{{Qt::Key_Return}};
        search.inspect = [](QWidget *dialog) {
            auto *pesq = static_cast<TfrmClientesPesq *>(dialog);
            typeText(pesq->pesqEdit, "nova");
            QTest::keyClick(pesq->pesqEdit, Qt::Key_Return);
        };
        search.start();
        client->cli_Fantasia->setFocus();
        key(Qt::Key_F3);
        QVERIFY(search.seen);
        QTRY_COMPARE(client->cli_Fantasia->text(), QString("PADARIA NOVA"));
    }

    // The board restarts the counter and listens; the panel's reload command restarts it
    // and notifies; a saved appointment moves it through the trigger and notifies.
    void theBoardFollowsTheChanges()
    {
        timing().pulseQuietMs = 600000; // only notifications reload the board here
        vgMaquina.DashBoard = true;
        TfrmPrincipal panel;
        panel.userLoggedIn();
        // Whatever happens below, the board goes before the panel it reports to.
        const std::shared_ptr<void> closeBoard(nullptr, [](void *) {
            QPointer<QWidget> board = FindDashBoardWindow();
            if (board)
                board->close();
            (void)QTest::qWaitFor([&] { return board.isNull(); }, 10000); // closed, then deleted
        });
        QTest::mouseClick(panel.Info_User, Qt::LeftButton);
        auto *board = qobject_cast<TfrmDashBoard *>(FindDashBoardWindow());
        QVERIFY(board);
        QTRY_VERIFY(board->Pulse() && board->Pulse()->quietCount() >= 1);
        QCOMPARE(board->Pulse()->failures(), 0);
        QCOMPARE(programSessionUsers(), QStringList{role});

        int reloads = board->Pulse()->reloads();
        panel.AcAtualizaDashBoard->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(board->Pulse()->reloads() > reloads, 5000);

        reloads = board->Pulse()->reloads();
        vgZimbeta.IniciarCadastro = true;
        auto editor = std::make_unique<TfrmZimbeta>();
        editor->show();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        type(editor->zim_codcli, clientId);
        key(Qt::Key_Return);
        type(editor->zim_codhab, userId);
        key(Qt::Key_Return);
        type(editor->zim_descricao, "instalar caixa");
        type(editor->zim_inicio, "27/03/2030 14:00:00");
        editor->zim_fim->clear();
        type(editor->zim_fim, "27/03/2030 15:00:00");
        type(editor->zim_tipo, "1");
        type(editor->zim_sit, "0");
        editor->zim_descricao->setFocus();
        key(Qt::Key_F10);
        QTRY_COMPARE(editor->zim_codcli->text(), QString()); // saved
        QTRY_VERIFY_WITH_TIMEOUT(board->Pulse()->reloads() > reloads, 5000);
        const PgRows saved = TestDatabase::query(raw.get(), "SELECT zim_id FROM zimbeta");
        QCOMPARE(saved.size(), 1);
        QTRY_COMPARE(vgDashBoard.size(), 2); // entries from 1
        QCOMPARE(vgDashBoard.at(1).ID.trimmed(), *saved[0][0]);
        QCOMPARE(programSessionUsers(), QStringList{role});
    }

    // The report command opens its own connection from the site settings.
    void reportCommandAsTheRole()
    {
        QTemporaryDir dir;
        const QString csv = dir.filePath("c.csv");
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(ZIMBETA_EXE, {"report", "training", "--from", "01/03/2030", "--to", "31/03/2030",
                              "--output", csv, "--config", config->path()});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAll().constData());
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("PADARIA NOVA"));
    }

    void refused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("drop a table") << "DROP TABLE zimbeta";
        QTest::newRow("create a table") << "CREATE TABLE public.outra (id integer)";
        QTest::newRow("create a schema") << "CREATE SCHEMA outro";
        QTest::newRow("truncate") << "TRUNCATE clientes";
        QTest::newRow("alter a table") << "ALTER TABLE clientes ADD COLUMN outra integer";
        QTest::newRow("temporary table") << "CREATE TEMP TABLE t (id integer)";
        QTest::newRow("alter a key sequence") << "ALTER SEQUENCE zimbeta_zim_id_seq RESTART";
        QTest::newRow("create a database") << "CREATE DATABASE outra";
        QTest::newRow("create a role") << "CREATE ROLE outra";
        // The counter every write moves: dropped, bounded or run to its end, it would stop
        // every write on every workstation.
        QTest::newRow("drop the counter") << "DROP SEQUENCE pulsezimbeta";
        QTest::newRow("bound the counter") << "ALTER SEQUENCE pulsezimbeta MAXVALUE 1";
        QTest::newRow("counter to its end") << "SELECT setval('pulsezimbeta', 9223372036854775807)";
        QTest::newRow("key sequence to its end")
            << "SELECT setval('clientes_cli_id_seq', 9223372036854775807)";
        QTest::newRow("the counter's mover") << "SELECT pulsezimbeta_move()";
        QTest::newRow("delete a client") << "DELETE FROM clientes";
        QTest::newRow("delete an appointment") << "DELETE FROM zimbeta";
        QTest::newRow("large object from bytes") << "SELECT lo_from_bytea(0, 'x'::bytea)";
        QTest::newRow("large object") << "SELECT lo_creat(-1)";
        // The history: read only, and whatever writes it stays on.
        QTest::newRow("change the history") << "UPDATE historico SET his_usuario = 'X'";
        QTest::newRow("delete the history") << "DELETE FROM historico";
        QTest::newRow("truncate the history") << "TRUNCATE historico";
        QTest::newRow("write history") << "INSERT INTO historico (his_tabela, his_chave, "
                                          "his_momento, his_operacao, his_alteracoes, "
                                          "his_papel) VALUES ('zimbeta', 1, now(), 'U', '{}', "
                                          "'x')";
        QTest::newRow("history's key") << "SELECT nextval('historico_his_id_seq')";
        QTest::newRow("history's key to its end")
            << "SELECT setval('historico_his_id_seq', 9223372036854775807)";
        QTest::newRow("turn the trigger off")
            << "ALTER TABLE zimbeta DISABLE TRIGGER zimbeta_historico";
        QTest::newRow("turn every trigger off") << "ALTER TABLE clientes DISABLE TRIGGER ALL";
        QTest::newRow("drop the trigger") << "DROP TRIGGER habilidades_historico ON habilidades";
        QTest::newRow("triggers skipped for the session")
            << "SET session_replication_role = replica";
        QTest::newRow("drop the trigger's function") << "DROP FUNCTION historico_zimbeta()";
        QTest::newRow("replace the trigger's function")
            << "CREATE OR REPLACE FUNCTION public.historico_zimbeta() RETURNS trigger "
               "LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$";
        QTest::newRow("own the trigger's function")
            << "ALTER FUNCTION historico_clientes() OWNER TO CURRENT_USER";
    }
    void refused()
    {
        QFETCH(QString, sql);
        std::unique_ptr<PGconn, PgConnCloser> conn(connectAs(role, password, db->name()));
        QCOMPARE(PQstatus(conn.get()), CONNECTION_OK);
        QCOMPARE(failureOf(conn.get(), sql), QString("42501")); // insufficient privilege
    }

    // The role reads the history, and what it writes through plain SQL is there under its
    // own name, with no program user (it stated none).
    void historyAsTheRole()
    {
        std::unique_ptr<PGconn, PgConnCloser> conn(connectAs(role, password, db->name()));
        QCOMPARE(PQstatus(conn.get()), CONNECTION_OK);
        const PgRows key = TestDatabase::query(
            conn.get(),
            "INSERT INTO clientes (cli_fantasia) VALUES ('PELO PSQL') RETURNING cli_id");
        TestDatabase::query(conn.get(), "UPDATE clientes SET cli_sit = '2' WHERE cli_id = $1",
                            {*key[0][0]});
        const PgRows rows = TestDatabase::query(
            conn.get(),
            "SELECT his_operacao, his_usuario_id, his_usuario, his_papel, his_estacao, "
            "his_alteracoes->'cli_sit'->>'para' FROM historico "
            "WHERE his_tabela = 'clientes' AND his_chave = $1 ORDER BY his_id",
            {*key[0][0]});
        QCOMPARE(rows.size(), 2);
        QCOMPARE(*rows[0][0], QString("I"));
        QCOMPARE(*rows[1][0], QString("U"));
        QCOMPARE(rows[1][1], std::optional<QString>());
        QCOMPARE(*rows[1][2], QString());
        QCOMPARE(*rows[1][3], role);
        QCOMPARE(*rows[1][4], QString());
        QCOMPARE(*rows[1][5], QString("2"));
    }

    // The reset takes the counter's own values only.
    void counterResetAsTheRole()
    {
        std::unique_ptr<PGconn, PgConnCloser> conn(connectAs(role, password, db->name()));
        QCOMPARE(PQstatus(conn.get()), CONNECTION_OK);
        for (const char *value : {"0", "6", "7"})
            QCOMPARE(failureOf(conn.get(), QString("SELECT pulsezimbeta_reset(%1)").arg(value)),
                     QString());
        QCOMPARE(failureOf(conn.get(), "SELECT pulsezimbeta_reset(2000000000)"), QString("22023"));
        QCOMPARE(failureOf(conn.get(), "SELECT last_value FROM pulsezimbeta"), QString());
        QCOMPARE(failureOf(conn.get(), "SELECT pulsezimbeta_writers_open()"), QString());
    }

    // What the role stored for itself (a read-only default would stop every save) and what
    // an older version of the script let it do to the counter it then owned, the script
    // run again puts right.
    void scriptAgainUndoesWhatTheRoleDid()
    {
        std::unique_ptr<PGconn, PgConnCloser> conn(connectAs(role, password, db->name()));
        QCOMPARE(PQstatus(conn.get()), CONNECTION_OK);
        QCOMPARE(failureOf(conn.get(), QString("ALTER ROLE %1 SET default_transaction_read_only "
                                               "= on")
                                           .arg(role)),
                 QString());
        QCOMPARE(failureOf(conn.get(), QString("ALTER ROLE %1 IN DATABASE %2 SET "
                                               "lock_timeout = 1")
                                           .arg(role, db->name())),
                 QString());
        // As the old script left it: the role owning the counter, which it then bounded.
        TestDatabase::query(raw.get(),
                            QString("ALTER SEQUENCE pulsezimbeta OWNER TO %1").arg(role));
        QCOMPARE(failureOf(conn.get(), "ALTER SEQUENCE pulsezimbeta MAXVALUE 1 RESTART WITH 1"),
                 QString());
        conn.reset(connectAs(role, password, db->name()));
        QCOMPARE(failureOf(conn.get(), "INSERT INTO clientes (cli_fantasia) VALUES ('X')"),
                 QString("25006")); // read-only transaction

        int status = -1;
        const QString out = runScript(password, {}, status);
        QVERIFY2(status == 0, qPrintable(out));
        QCOMPARE(*TestDatabase::query(raw.get(),
                                      "SELECT count(*) FROM pg_db_role_setting "
                                      "WHERE setrole = to_regrole($1)",
                                      {role})[0][0],
                 QString("0"));
        QCOMPARE(*TestDatabase::query(raw.get(),
                                      "SELECT pg_get_userbyid(relowner) = $1 FROM pg_class "
                                      "WHERE oid = 'pulsezimbeta'::regclass",
                                      {role})[0][0],
                 QString("f"));
        QCOMPARE(*TestDatabase::query(raw.get(), "SELECT max_value FROM pg_sequences "
                                                 "WHERE sequencename = 'pulsezimbeta'")[0][0],
                 QString("9223372036854775807"));
        conn.reset(connectAs(role, password, db->name()));
        QCOMPARE(failureOf(conn.get(), "INSERT INTO zimbeta (zim_st) VALUES ('0')"), QString());
        QCOMPARE(failureOf(conn.get(), "ALTER SEQUENCE pulsezimbeta MAXVALUE 1"), QString("42501"));
    }

    // The role reaches only the program's database; the site's other roles keep theirs.
    void databasesReached_data()
    {
        QTest::addColumn<bool>("programRole");
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("reached");
        QTest::newRow("role, program's database") << true << db->name() << true;
        QTest::newRow("role, postgres") << true << "postgres" << false;
        QTest::newRow("role, another database") << true << other->name() << false;
        QTest::newRow("other role, postgres") << false << "postgres" << true;
        QTest::newRow("other role, another database") << false << other->name() << true;
    }
    void databasesReached()
    {
        QFETCH(bool, programRole);
        QFETCH(QString, database);
        QFETCH(bool, reached);
        std::unique_ptr<PGconn, PgConnCloser> conn(programRole
                                                       ? connectAs(role, password, database)
                                                       : connectAs(siteRole, "site", database));
        const QString error = QString::fromUtf8(PQerrorMessage(conn.get()));
        QVERIFY2((PQstatus(conn.get()) == CONNECTION_OK) == reached, qPrintable(error));
        if (!reached)
            QVERIFY2(error.contains("permission denied for database"), qPrintable(error));
    }

private:
    // db/roles.sql through psql, the site's way (the script on standard input, the role's
    // password in ZIMBETA_ROLE_PASSWORD), as the superuser, on a server that logs every
    // statement.
    QString runScript(const QString &rolePassword, const QStringList &extra, int &status)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PGPASSWORD", db->password());
        env.insert("ZIMBETA_ROLE_PASSWORD", rolePassword);
        env.insert("PGOPTIONS", "-c log_statement=all");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardInputFile(ZIMBETA_SOURCE_DIR "/db/roles.sql");
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("psql", QStringList{"-X", "-h", db->host(), "-p", QString::number(db->port()), "-U",
                                    db->user(), "-d", db->name(), "-v", "role=" + role, "-f", "-"} +
                            extra);
        status =
            p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAll());
    }

    PGconn *connectAs(const QString &user, const QString &pass, const QString &database) const
    {
        const QByteArray host = db->host().toUtf8(), port = QByteArray::number(db->port()),
                         u = user.toUtf8(), pw = pass.toUtf8(), name = database.toUtf8();
        const char *keys[] = {"host", "port", "user", "password", "dbname", nullptr};
        const char *values[] = {host.constData(), port.constData(), u.constData(),
                                pw.constData(),   name.constData(), nullptr};
        return PQconnectdbParams(keys, values, 0);
    }

    // Who the program is logged in as, asked on its own main connection.
    QString currentUser()
    {
        SharedQuery &q = MDServidor->Qry;
        q.setSql("SELECT current_user AS who");
        q.open();
        const QString who = q.text("who");
        q.close();
        return who;
    }

    // The accounts of the program's sessions on the database now, seen by the superuser.
    QStringList programSessionUsers()
    {
        QStringList users;
        for (const auto &row : TestDatabase::query(
                 raw.get(),
                 "SELECT DISTINCT usename FROM pg_stat_activity "
                 "WHERE datname = $1 AND application_name = $2",
                 {db->name(), QString::fromLatin1(PgConnection::workstationName())}))
            users << row[0].value_or(QString());
        return users;
    }

    void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        QTest::keyClicks(e, text);
    }
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

    std::unique_ptr<TestDatabase> db, other;
    std::unique_ptr<PGconn, PgConnCloser> raw;
    std::unique_ptr<ScopedConfigFile> config;
    QString role, siteRole, oldPassword, password, userId, clientId;
    QStringList openToPublic;
    bool programLoggedIn = false;
};

QTEST_MAIN(TestLeastPrivilege)
#include "tst_leastprivilege.moc"
