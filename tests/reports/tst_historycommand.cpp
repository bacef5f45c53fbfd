/*
 * Runs the built program as a child process with its history subcommand and compares exit status,
 * standard output, standard error and written files with what is expected. A few rows go into
 * historico once, before the tests; the listings only read them, so their order does not matter.
 * Both table-driven tests go through run(), which writes a Config.ini into a temporary directory,
 * prepares the child's environment and hands back an Outcome. Unreachable servers, a missing table
 * and a full output device are brought about through its last two parameters.
 */
#include "reports/ReportCommand.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The status stays -1 when the child could not be started, ran out of time or crashed, so such a
// run is told apart from a normal exit.
struct Outcome {
    int status = -1;
    QByteArray out, err;
};

} // namespace

// "zimbeta history": the changes of a record or a period as text or CSV, and the exit
// statuses of the report command.
class TestHistoryCommand : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A failure in initTestCase() makes Qt Test skip all the test functions, so without a
        // database none of them runs against missing rows.
        QVERIFY2(db.available(), qPrintable(db.error()));
        raw.reset(db.connect());
        // Times at Greenwich; the command shows them in São Paulo's (three hours behind).
        TestDatabase::query(raw.get(), R"(
INSERT INTO historico (his_tabela, his_chave, his_momento, his_operacao, his_alteracoes,
                       his_usuario_id, his_usuario, his_estacao, his_papel) VALUES
 ('zimbeta', 5, '2026-12-14 12:00:00+00', 'I',
  '{"zim_id": {"de": null, "para": "5"}, "zim_st": {"de": null, "para": "0"}}',
  2, 'ANA', 'ESTACAO-3', 'zimbeta_app'),
 ('zimbeta', 5, '2026-12-14 13:32:05+00', 'U', '{"zim_st": {"de": "0", "para": "1"}}',
  2, 'ANA', 'ESTACAO-3', 'zimbeta_app'),
 ('clientes', 12, '2026-12-14 14:00:00+00', 'U', '{"cli_sit": {"de": "4", "para": "7"}}',
  NULL, '', 'psql', 'postgres'),
 ('zimbeta', 6, '2026-12-15 02:30:00+00', 'U',
  '{"zim_descricao": {"de": "OUTRA", "para": "OUTRA VEZ"}}', 3, 'BRUNO', 'ESTACAO-1', 'zimbeta_app'),
 ('zimbeta', 6, '2026-12-14 02:00:00+00', 'U', '{"zim_st": {"de": "0", "para": "4"}}',
  3, 'BRUNO', 'ESTACAO-1', 'zimbeta_app'),
 ('habilidades', 3, '2026-12-14 15:00:00+00', 'U', '{"hab_pass": {"alterada": true}}',
  1, 'ADMIN', 'ESTACAO-9', 'zimbeta_app')
)");
    }

    // What is listed, in text (on the standard output) and CSV (in a file).
    void listings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("expected");
        // The start of a first line, 39 characters wide: 19 for the time, 3 for the name, 11 for
        // the bracketed station and three gaps of 2. Further changes of the same record are
        // indented by this width, hence the ana.size() spaces. The inserted zim_id is not among
        // the expected lines.
        const QByteArray ana = "14/12/2026 10:32:05  ANA  (ESTACAO-3)  ";
        QTest::newRow("appointment")
            << QStringList{"--appointment", "5"}
            << ana +
                   "Situação: 0 - Agendado → 1 - Em Visita\n"
                   "14/12/2026 09:00:00  ANA  (ESTACAO-3)  Criado\n" +
                   QByteArray(ana.size(), ' ') + "Situação: 0 - Agendado\n";
        // The row has an empty his_usuario, so the database role in his_papel takes the place of
        // the user's name.
        QTest::newRow("client: a change from outside the program")
            << QStringList{"--client", "12"}
            << QByteArray("14/12/2026 11:00:00  postgres  (psql)  Situação: 4 - Indeciso → 7 - "
                          "Contrato Fechado\n");
        // A day is the workstation's: 23:30 of the 14th here is the 15th at Greenwich.
        QTest::newRow("a day, every record")
            << QStringList{"--from", "14/12/2026", "--to", "14/12/2026"}
            << QByteArray(
                   "14/12/2026 23:30:00  BRUNO     (ESTACAO-1)  Agendamento 6  Descricao: OUTRA → "
                   "OUTRA VEZ\n"
                   "14/12/2026 12:00:00  ADMIN     (ESTACAO-9)  Usuário 3      Senha: alterada\n"
                   "14/12/2026 11:00:00  postgres  (psql)       Cliente 12     Situação: 4 - "
                   "Indeciso → 7 - Contrato Fechado\n"
                   "14/12/2026 10:32:05  ANA       (ESTACAO-3)  Agendamento 5  Situação: 0 - "
                   "Agendado → 1 - Em Visita\n"
                   "14/12/2026 09:00:00  ANA       (ESTACAO-3)  Agendamento 5  Criado\n" +
                   QByteArray(59, ' ') + "Situação: 0 - Agendado\n");
        // Newest first. The row saved at 02:00 of the 14th at Greenwich appears as 23:00 of the
        // 13th, which is also why the one-day listing above leaves it out. Columns are as wide as
        // their longest entry: BRUNO is padded to 8 there, beside postgres, and not at all here.
        QTest::newRow("a user, in any case")
            << QStringList{"--user", "bruno"}
            << QByteArray("14/12/2026 23:30:00  BRUNO  (ESTACAO-1)  Agendamento 6  Descricao: "
                          "OUTRA → OUTRA VEZ\n"
                          "13/12/2026 23:00:00  BRUNO  (ESTACAO-1)  Agendamento 6  Situação: 0 - "
                          "Agendado → 4 - Remarcado\n");
        QTest::newRow("a database role") << QStringList{"--user", "postgres", "--to", "14/12/2026"}
                                         << QByteArray("14/12/2026 11:00:00  postgres  (psql)  "
                                                       "Cliente 12  Situação: 4 - Indeciso → 7 - "
                                                       "Contrato Fechado\n");
        // The file starts with the UTF-8 byte order mark and ends its lines with CR LF. A creation
        // has no earlier value, so its De column is empty and two semicolons meet.
        QTest::newRow("csv, filters together")
            << QStringList{"--user", "ANA",        "--from",   "14/12/2026",
                           "--to",   "14/12/2026", "--format", "csv"}
            << QByteArray(
                   "\xEF\xBB\xBF"
                   "Data/Hora;Usuário;Estação;Papel;Registro;Código;Operação;Campo;De;Para\r\n"
                   "14/12/2026 10:32:05;ANA;ESTACAO-3;zimbeta_app;Agendamento;5;Alterado;"
                   "Situação;0 - Agendado;1 - Em Visita\r\n"
                   "14/12/2026 09:00:00;ANA;ESTACAO-3;zimbeta_app;Agendamento;5;Criado;"
                   "Situação;;0 - Agendado\r\n");
        // Nothing to list is no failure: nothing is listed (a CSV keeps its header).
        QTest::newRow("unknown appointment") << QStringList{"--appointment", "999"} << QByteArray();
        // The expected text ends in the header's last column, by which listings() recognises a CSV
        // without rows.
        QTest::newRow("unknown appointment, csv")
            << QStringList{"--appointment", "999", "--format", "csv"}
            << QByteArray(
                   "\xEF\xBB\xBF"
                   "Data/Hora;Usuário;Estação;Papel;Registro;Código;Operação;Campo;De;Para\r\n");
    }
    void listings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        // To the standard output, and the same to a file.
        Outcome o = run(dir, arguments);
        QCOMPARE(o.status, int(ReportOk));
        QCOMPARE(o.out, expected);
        // Standard error must be empty exactly when something was listed. An empty text or a CSV
        // of only the header must come with a message there, although the status is still
        // ReportOk.
        QCOMPARE(o.err.isEmpty(), !expected.isEmpty() && !expected.endsWith("Para\r\n"));
        const QString file = dir.filePath("historico.out");
        // run() writes the same Config.ini again, so the second run differs from the first only in
        // its --output option.
        o = run(dir, arguments + QStringList{"--output", file});
        QCOMPARE(o.status, int(ReportOk));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), expected);
    }

    void statuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("server"); // "closed": a port where nothing listens;
                                             // "bare": a database without the history
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("nothing asked")
            << QStringList{} << "" << int(ReportBadOptions) << "diga o que listar";
        QTest::newRow("not a number") << QStringList{"--appointment", "x"} << ""
                                      << int(ReportBadOptions) << "--appointment pede um número";
        QTest::newRow("both records") << QStringList{"--appointment", "5", "--client", "12"} << ""
                                      << int(ReportBadOptions) << "não os dois";
        QTest::newRow("bad date") << QStringList{"--from", "31/02/2026"} << ""
                                  << int(ReportBadOptions) << "data inválida";
        QTest::newRow("period backwards")
            << QStringList{"--from", "15/12/2026", "--to", "14/12/2026"} << ""
            << int(ReportBadOptions) << "--from depois de --to";
        QTest::newRow("format") << QStringList{"--client", "12", "--format", "pdf"} << ""
                                << int(ReportBadOptions) << "use txt ou csv";
        QTest::newRow("unknown option") << QStringList{"--client", "12", "--cliente", "3"} << ""
                                        << int(ReportBadOptions) << "cliente";
        QTest::newRow("server unreachable") << QStringList{"--client", "12"} << "closed"
                                            << int(ReportDatabaseError) << "sem conexão";
        QTest::newRow("no history table")
            << QStringList{"--client", "12"} << "bare" << int(ReportDatabaseError) << "history.sql";
        // A relative path is taken from the child's working directory, so the dot is the temporary
        // directory itself, which cannot be opened as a file.
        QTest::newRow("folder as output") << QStringList{"--client", "12", "--output", "."} << ""
                                          << int(ReportWriteError) << "não foi possível salvar";
        QTest::newRow("output in no folder")
            << QStringList{"--client", "12", "--output", "nenhuma/pasta/h.txt"} << ""
            << int(ReportWriteError) << "não foi possível salvar";
        // Here the server column does not name a server: run() keeps the normal database and sends
        // standard output to a device that refuses writes.
        QTest::newRow("standard output full")
            << QStringList{"--client", "12"} << "full" << int(ReportWriteError)
            << "não foi possível salvar a saída padrão";
    }
    void statuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, server);
        QFETCH(int, status);
        QFETCH(QString, says);
        QTemporaryDir dir;
        std::unique_ptr<TestDatabase> bare;
        // The table is dropped in a second database, not in db, whose rows listings() needs. The
        // connection ends with this block, before the command starts, while bare itself lives
        // until the test is over.
        if (server == u"bare") {
            bare = std::make_unique<TestDatabase>();
            QVERIFY(bare->available());
            const std::unique_ptr<PGconn, PgConnCloser> c(bare->connect());
            TestDatabase::query(c.get(), "DROP TABLE IF EXISTS historico CASCADE");
        }
        const Outcome o = run(dir, arguments, server, bare.get());
        QCOMPARE(o.status, status);
        QVERIFY2(QString::fromUtf8(o.err).contains(says), o.err.constData());
        // A failed command must not print part of a listing, since a caller could take it for the
        // whole.
        if (status != int(ReportOk))
            QCOMPARE(o.out, QByteArray());
        // Config.ini comes from run(). Anything more would be an output file left behind by a
        // command that failed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Config.ini"});
    }

private:
    // Runs the command against the test database (or as `server` says) from `dir`.
    Outcome run(const QTemporaryDir &dir, const QStringList &arguments, const QString &server = {},
                const TestDatabase *other = nullptr)
    {
        // A pointer, so that the default can mean db, a member that could not itself be a default
        // argument.
        const TestDatabase &target = other ? *other : db;
        const QString cfg = dir.filePath("Config.ini");
        if (server == u"closed") {
            QFile f(cfg);
            if (f.open(QIODevice::WriteOnly))
                f.write("[DataLink]\nPostgresSRVnet=\nPostgresSRV=127.0.0.1:1\nPrefConect=1\n");
        } else {
            DataModuleFixture::writeConfigFor(cfg, target);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Fixes the child's time zone whatever the machine's own is; the expected hours and the
        // day limits of --from and --to depend on it.
        env.insert("TZ", "America/Sao_Paulo");
        env.insert("ZIMBETA_DB_NAME", target.name());
        env.insert("ZIMBETA_DB_PASSWORD", target.password());
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        // On Linux, writing to this device fails as on a full disk. With the output redirected,
        // readAllStandardOutput() below returns nothing, which suits the check in statuses().
        if (server == u"full")
            p.setStandardOutputFile("/dev/full");
        // The arguments go as a list, without a shell, so spaces and accents need no quoting. The
        // --config option belongs to the program and comes before the subcommand.
        p.start(QStringLiteral(ZIMBETA_EXE), QStringList{"--config", cfg, "history"} + arguments);
        Outcome o;
        // Also false when the program could not be started. The default Outcome then fails the
        // caller's comparison of the status, and QProcess's destructor ends a child still running.
        if (!p.waitForFinished(60000))
            return o;
        o.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        o.out = p.readAllStandardOutput();
        o.err = p.readAllStandardError();
        return o;
    }

    // Declared before raw, so it is destroyed after it: the connection closes while the database
    // object still exists.
    TestDatabase db;
    std::unique_ptr<PGconn, PgConnCloser> raw;
};

// No GUI application is needed here, as the command runs in its own process.
QTEST_GUILESS_MAIN(TestHistoryCommand)
#include "tst_historycommand.moc"
