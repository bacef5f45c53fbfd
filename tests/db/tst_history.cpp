// The history the triggers keep: which rows a statement leaves in historico, with which
// changes and whose name, on each of the three tables, whatever the writing session's
// settings.

#include "support/TestDatabase.h"

#include <QFile>
#include <QTest>

#include <memory>

using Conn = std::unique_ptr<PGconn, PgConnCloser>;

namespace {

// The password value init() stores. changes() looks for it in the text of the history row, so a
// trigger that copied hab_pass would be caught.
const QString ownerHash = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

} // namespace

// Before each case init() puts the tables back to one known record each, and the case then makes
// its change and reads historico. All share the connection conn, so session settings have to be
// put back as well as rows; who() alone writes through a connection of its own.
class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>();
        QVERIFY2(db->available(), qPrintable(db->error()));
        conn.reset(db->connect());
        QCOMPARE(PQstatus(conn.get()), CONNECTION_OK);
    }

    void init()
    {
        // Each case starts from one known record per table, written with no history.
        run("SET session_replication_role = replica");
        // In the replica role set above, ordinary triggers do not fire, so the rows below leave
        // historico empty. RESTART IDENTITY also starts the tables' own sequences afresh.
        run("TRUNCATE zimbeta, clientes, habilidades, historico RESTART IDENTITY");
        run("INSERT INTO habilidades (hab_id, hab_nome, hab_login, hab_pass, hab_setor) "
            "VALUES (7, 'ANA MARIA', 'ANA', $1, '4')",
            {ownerHash});
        run("INSERT INTO clientes (cli_id, cli_fantasia, cli_uf, cli_vrcontrato, "
            "cli_dtcontrato, cli_ultcontato, cli_proxcontato, cli_obs) VALUES (5, 'PADARIA', "
            "'ES', 1500, '2026-03-01', '09:30', '2026-12-14 10:00', NULL)");
        // Some values are written here in a shorter form than the history gives them: 250.5 is
        // expected back as 250.50 and the type '1' as '1' with a trailing space, because its
        // column is of fixed width.
        run("INSERT INTO zimbeta (zim_id, zim_idhabilidade, zim_nomehabilidade, zim_idcliente, "
            "zim_hrini, zim_hrfin, zim_tipo, zim_st, zim_vrproposta) VALUES (3, 7, 'ANA', 5, "
            "'2026-12-14 10:00', '2026-12-14 11:00', '1', '0', 250.5)");
        run("SET session_replication_role = DEFAULT");
        // Undoes what an earlier case set on this shared connection, such as the German DateStyle
        // of the client case. It has to come before the next two lines, since it would wipe the
        // application name too.
        run("RESET ALL");
        run("SET application_name = 'ESTACAO-3'");
        // The last argument, false, makes the setting last for the session and not just for this
        // one statement's transaction.
        run("SELECT set_config('zimbeta.usuario', '', false)");
    }

    // One statement, the rows it leaves: operation, table, key and changes (compared as
    // jsonb, so key order and spacing do not matter); "" for no row at all.
    void changes_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("expected");

        // Only the two columns that changed are expected, with timestamps written out to the
        // second.
        QTest::newRow("appointment moved")
            << "UPDATE zimbeta SET zim_hrini = '2026-12-17 10:00', zim_hrfin = '2026-12-17 "
               "11:00' WHERE zim_id = 3"
            << "zimbeta" << 3 << "U"
            << "{\"zim_hrini\": {\"de\": \"2026-12-14 10:00:00\", \"para\": \"2026-12-17 "
               "10:00:00\"},"
               " \"zim_hrfin\": {\"de\": \"2026-12-14 11:00:00\", \"para\": \"2026-12-17 "
               "11:00:00\"}}";
        QTest::newRow("appointment marked") << "UPDATE zimbeta SET zim_st = '2' WHERE zim_id = 3"
                                            << "zimbeta" << 3 << "U"
                                            << "{\"zim_st\": {\"de\": \"0\", \"para\": \"2\"}}";
        // The UPDATE does match the record and writes it, but with the values it already had, so
        // the comparison of old and new finds nothing to keep.
        QTest::newRow("nothing changed writes nothing")
            << "UPDATE zimbeta SET zim_st = '0', zim_tipo = '1' WHERE zim_id = 3"
            << "zimbeta" << 3 << ""
            << "";
        // NULL must appear as a JSON null and not as an empty text, in either direction.
        QTest::newRow("to and from NULL, money")
            << "UPDATE zimbeta SET zim_vrproposta = NULL, zim_descricao = 'VISITA' "
               "WHERE zim_id = 3"
            << "zimbeta" << 3 << "U"
            << "{\"zim_vrproposta\": {\"de\": \"250.50\", \"para\": null},"
               " \"zim_descricao\": {\"de\": null, \"para\": \"VISITA\"}}";
        // Two layers of escaping meet here. The four backslashes in the C++ source are two in the
        // SQL, and the E string stores one; \\n and \\t reach the table as a real line break and
        // tab. The expected JSON escapes the same text once more. The tail imitates the history's
        // own format, to show that it stays plain text.
        QTest::newRow("awkward text")
            << "UPDATE zimbeta SET zim_obsabertura = E'aspas \" e \\\\ barra\\nlinha 2 "
               "\\tção 😀 {\"de\": 1}' WHERE zim_id = 3"
            << "zimbeta" << 3 << "U"
            << "{\"zim_obsabertura\": {\"de\": null,"
               " \"para\": \"aspas \\\" e \\\\ barra\\nlinha 2 \\tção 😀 {\\\"de\\\": 1}\"}}";
        // Columns left NULL by the insert are not listed; the others go from null to their value.
        QTest::newRow("appointment inserted: every column set, char padded")
            << "INSERT INTO zimbeta (zim_id, zim_idhabilidade, zim_hrini, zim_tipo, zim_st, "
               "zim_dtproposta) VALUES (4, 7, '2026-12-18 08:15', '3', '0', '2026-12-20')"
            << "zimbeta" << 4 << "I"
            << "{\"zim_id\": {\"de\": null, \"para\": \"4\"},"
               " \"zim_idhabilidade\": {\"de\": null, \"para\": \"7\"},"
               " \"zim_hrini\": {\"de\": null, \"para\": \"2026-12-18 08:15:00\"},"
               " \"zim_tipo\": {\"de\": null, \"para\": \"3 \"},"
               " \"zim_st\": {\"de\": null, \"para\": \"0\"},"
               " \"zim_dtproposta\": {\"de\": null, \"para\": \"2026-12-20\"}}";
        // The mirror of an insert: each column that held a value goes to null, and those that were
        // NULL, such as zim_descricao, are left out.
        QTest::newRow("appointment deleted")
            << "DELETE FROM zimbeta WHERE zim_id = 3"
            << "zimbeta" << 3 << "D"
            << "{\"zim_id\": {\"de\": \"3\", \"para\": null},"
               " \"zim_idhabilidade\": {\"de\": \"7\", \"para\": null},"
               " \"zim_nomehabilidade\": {\"de\": \"ANA\", \"para\": null},"
               " \"zim_idcliente\": {\"de\": \"5\", \"para\": null},"
               " \"zim_hrini\": {\"de\": \"2026-12-14 10:00:00\", \"para\": null},"
               " \"zim_hrfin\": {\"de\": \"2026-12-14 11:00:00\", \"para\": null},"
               " \"zim_tipo\": {\"de\": \"1 \", \"para\": null},"
               " \"zim_st\": {\"de\": \"0\", \"para\": null},"
               " \"zim_vrproposta\": {\"de\": \"250.50\", \"para\": null}}";
        // Under the German style a date would print as 02.04.2026, yet the history must keep
        // 2026-04-02. The last column goes from NULL to an empty text, which counts as a change.
        QTest::newRow("client: money, date, time, timestamp under other session settings")
            << "SET DateStyle = 'German, DMY'; SET extra_float_digits = 3; "
               "UPDATE clientes SET cli_vrcontrato = 1234567.89, cli_dtcontrato = "
               "'2026-04-02', cli_ultcontato = '14:05:09', cli_proxcontato = "
               "'2027-01-05 08:00', cli_uf = 'SP', cli_obs = '' WHERE cli_id = 5"
            << "clientes" << 5 << "U"
            << "{\"cli_vrcontrato\": {\"de\": \"1500.00\", \"para\": \"1234567.89\"},"
               " \"cli_dtcontrato\": {\"de\": \"2026-03-01\", \"para\": \"2026-04-02\"},"
               " \"cli_ultcontato\": {\"de\": \"09:30:00\", \"para\": \"14:05:09\"},"
               " \"cli_proxcontato\": {\"de\": \"2026-12-14 10:00:00\","
               " \"para\": \"2027-01-05 08:00:00\"},"
               " \"cli_uf\": {\"de\": \"ES\", \"para\": \"SP\"},"
               " \"cli_obs\": {\"de\": null, \"para\": \"\"}}";
        // The doubled quote is SQL for a single apostrophe. The postal code is padded to nine
        // characters, so 29000 is followed by four spaces.
        QTest::newRow("client inserted")
            << "INSERT INTO clientes (cli_id, cli_fantasia, cli_cep) VALUES (6, 'O''BRIEN', "
               "'29000')"
            << "clientes" << 6 << "I"
            << "{\"cli_id\": {\"de\": null, \"para\": \"6\"},"
               " \"cli_fantasia\": {\"de\": null, \"para\": \"O'BRIEN\"},"
               " \"cli_cep\": {\"de\": null, \"para\": \"29000    \"}}";
        // In place of the old and new values there is just a mark, so the history never carries a
        // password.
        QTest::newRow("password changed: only that it did")
            << "UPDATE habilidades SET hab_pass = 'FEDCBA9876543210FEDCBA9876543210' "
               "WHERE hab_id = 7"
            << "habilidades" << 7 << "U"
            << "{\"hab_pass\": {\"alterada\": true}}";
        // Clearing the password gives the same mark as changing it, while the name beside it is
        // recorded in full.
        QTest::newRow("password and name")
            << "UPDATE habilidades SET hab_pass = NULL, hab_nome = 'ANA M.' WHERE hab_id = 7"
            << "habilidades" << 7 << "U"
            << "{\"hab_pass\": {\"alterada\": true},"
               " \"hab_nome\": {\"de\": \"ANA MARIA\", \"para\": \"ANA M.\"}}";
        QTest::newRow("password written again the same")
            << "UPDATE habilidades SET hab_pass = '" + ownerHash + "' WHERE hab_id = 7"
            << "habilidades" << 7 << ""
            << "";
        QTest::newRow("user inserted with a password")
            << "INSERT INTO habilidades (hab_id, hab_login, hab_pass) VALUES (8, 'BIA', '" +
                   ownerHash + "')"
            << "habilidades" << 8 << "I"
            << "{\"hab_id\": {\"de\": null, \"para\": \"8\"},"
               " \"hab_login\": {\"de\": null, \"para\": \"BIA\"},"
               " \"hab_pass\": {\"alterada\": true}}";
        // Unlike an insert, a delete does not even leave the mark: hab_pass is missing from the
        // expected changes.
        QTest::newRow("user deleted: no word of the password")
            << "DELETE FROM habilidades WHERE hab_id = 7"
            << "habilidades" << 7 << "D"
            << "{\"hab_id\": {\"de\": \"7\", \"para\": null},"
               " \"hab_nome\": {\"de\": \"ANA MARIA\", \"para\": null},"
               " \"hab_login\": {\"de\": \"ANA\", \"para\": null},"
               " \"hab_setor\": {\"de\": \"4\", \"para\": null}}";
    }
    void changes()
    {
        QFETCH(QString, statement);
        QFETCH(QString, table);
        QFETCH(int, key);
        QFETCH(QString, operation);
        QFETCH(QString, expected);

        // PQexec takes several commands in one text, which the client case with its SET commands
        // needs, and returns the result of the last. The message is copied and the result freed
        // before the check, because a failing QVERIFY2 leaves the function at once.
        PGresult *r = PQexec(conn.get(), statement.toUtf8().constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        const QString error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        QVERIFY2(ok, qPrintable(error));

        // The server does the comparison as jsonb. An empty expectation is sent as {}, since an
        // empty text is not JSON and the cast would fail. The changes are fetched as text too, for
        // the failure message.
        const PgRows rows =
            TestDatabase::query(conn.get(),
                                "SELECT his_tabela, his_chave, his_operacao, his_alteracoes::text, "
                                "his_alteracoes = $1::jsonb FROM historico ORDER BY his_id",
                                {expected.isEmpty() ? QStringLiteral("{}") : expected});
        if (operation.isEmpty()) {
            QCOMPARE(rows.size(), 0);
            return;
        }
        QCOMPARE(rows.size(), 1);
        QCOMPARE(*rows[0][0], table);
        QCOMPARE(rows[0][1]->toInt(), key);
        QCOMPARE(*rows[0][2], operation);
        QVERIFY2(*rows[0][4] == u"t", qPrintable(*rows[0][3]));
        // These two look for the old password and for the beginning of the new one, in whatever
        // row the case left.
        QVERIFY(!rows[0][3]->contains(ownerHash));
        QVERIFY(!rows[0][3]->contains(u"FEDCBA98"));
    }

    // Who: the program's user as the session states it, the workstation, the role.
    void who_data()
    {
        QTest::addColumn<QString>("setting"); // "-": never set in this session
        QTest::addColumn<QString>("userId");  // "-": NULL
        QTest::addColumn<QString>("user");

        // The setting has the form number, colon, login.
        QTest::newRow("program user") << "7:ANA"
                                      << "7"
                                      << "ANA";
        // Only the first colon separates, so 12:A:B is user 12 with the login A:B.
        QTest::newRow("login with a colon") << "12:A:B"
                                            << "12"
                                            << "A:B";
        QTest::newRow("logged out") << ""
                                    << "-"
                                    << "";
        // A session that has never set the value must still be able to write, and gets a row
        // without a user.
        QTest::newRow("outside the program") << "-"
                                             << "-"
                                             << "";
        // A bad number costs only the number: the id is NULL, the login is kept, and the write
        // itself goes through.
        QTest::newRow("number that is none") << "x7:ANA"
                                             << "-"
                                             << "ANA";
        // Eleven digits are beyond a 32-bit integer, whose largest value is 2147483647. This must
        // end in NULL and not in an error that would stop the UPDATE.
        QTest::newRow("number too big") << "99999999999:ANA"
                                        << "-"
                                        << "ANA";
        // Without a colon the whole text is taken as the login.
        QTest::newRow("no number at all") << "ANA"
                                          << "-"
                                          << "ANA";
    }
    void who()
    {
        QFETCH(QString, setting);
        QFETCH(QString, userId);
        QFETCH(QString, user);

        Conn other(db->connect()); // a session that may never have heard of the setting
        QCOMPARE(PQstatus(other.get()), CONNECTION_OK);
        TestDatabase::query(other.get(), "SELECT set_config('application_name', 'PC 7', false)");
        // The shared connection could not serve for the "-" case, because init() has already set
        // the value there, if only to an empty text.
        if (setting != u"-")
            TestDatabase::query(other.get(), "SELECT set_config('zimbeta.usuario', $1, false)",
                                {setting});
        TestDatabase::query(other.get(), "UPDATE zimbeta SET zim_st = '1' WHERE zim_id = 3");

        // The change was committed by the other session, so this one sees it, and init() left no
        // other row. The moment cannot be foretold, so it is only required not to lie in the
        // future.
        const PgRows rows = TestDatabase::query(
            conn.get(), "SELECT his_usuario_id, his_usuario, his_estacao, his_papel, "
                        "his_momento <= clock_timestamp() FROM historico");
        QCOMPARE(rows.size(), 1);
        // Turns NULL into the "-" of the data table, which keeps a missing id apart from an empty
        // one.
        QCOMPARE(rows[0][0].value_or(QStringLiteral("-")), userId);
        QCOMPARE(*rows[0][1], user);
        QCOMPARE(*rows[0][2], QStringLiteral("PC 7"));
        QCOMPARE(*rows[0][3], db->user());
        QCOMPARE(*rows[0][4], QStringLiteral("t"));
    }

    // One row per record a statement changes, each with its own key; the ones it leaves
    // as they were write none.
    void oneRowPerRecord()
    {
        run("INSERT INTO zimbeta (zim_id, zim_st) VALUES (10, '0'), (11, '0'), (12, '2')");
        // The three inserts above wrote history of their own, which would otherwise stay among the
        // rows.
        run("DELETE FROM historico");
        run("UPDATE zimbeta SET zim_st = '2' WHERE zim_id IN (3, 10, 11, 12)");
        const PgRows rows = TestDatabase::query(
            conn.get(), "SELECT his_chave FROM historico WHERE his_operacao = 'U' "
                        "ORDER BY his_chave");
        // Record 12 already had the status 2, so four records match but three rows remain. The
        // order 3, 10, 11 is that of numbers; as text, 10 would come before 3.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(*rows[0][0], QStringLiteral("3"));
        QCOMPARE(*rows[1][0], QStringLiteral("10"));
        QCOMPARE(*rows[2][0], QStringLiteral("11"));
    }

    // A rolled back change leaves no history either; the history is part of the write.
    void rolledBack()
    {
        run("BEGIN");
        run("UPDATE zimbeta SET zim_st = '5' WHERE zim_id = 3");
        run("ROLLBACK");
        // The trigger's insert belongs to the same transaction as the update, so the rollback
        // takes both.
        QCOMPARE(TestDatabase::query(conn.get(), "SELECT count(*) FROM historico")[0][0],
                 std::optional<QString>(QStringLiteral("0")));
    }

    // The triggers run as the tables' owner and with a search path of their own: a table
    // named historico put first on the writer's path catches nothing.
    void functionsRunAsOwner()
    {
        // Reads from the catalog, for each history trigger, whether its function runs with its
        // owner's rights, its fixed settings, and whether that owner also owns zimbeta. The
        // backslash in the pattern makes the underscore literal, since LIKE otherwise takes it for
        // any character.
        const PgRows rows = TestDatabase::query(
            conn.get(),
            "SELECT p.proname, p.prosecdef, p.proconfig::text, pg_get_userbyid(p.proowner) = "
            "(SELECT tableowner FROM pg_tables WHERE tablename = 'zimbeta') "
            "FROM pg_trigger t JOIN pg_proc p ON p.oid = t.tgfoid "
            "WHERE t.tgname LIKE '%\\_historico' ORDER BY 1");
        QCOMPARE(rows.size(), 3);
        for (const auto &row : rows) {
            QCOMPARE(*row[1], QStringLiteral("t"));
            // pg_temp has to be named, and last: when a path leaves it out, PostgreSQL searches
            // temporary tables first.
            QVERIFY2(row[2]->contains(u"search_path=pg_catalog, pg_temp"), qPrintable(*row[2]));
            QCOMPARE(*row[3], QStringLiteral("t"));
        }
        // The decoy has the same columns as the real table, so a misdirected insert would succeed
        // and show up in the count.
        run("CREATE TEMP TABLE historico (LIKE public.historico)");
        run("SET search_path = pg_temp, public");
        run("UPDATE zimbeta SET zim_st = '1' WHERE zim_id = 3");
        // Both counts name their schema, because the bare name now means the decoy.
        QCOMPARE(TestDatabase::query(conn.get(), "SELECT count(*) FROM pg_temp.historico")[0][0],
                 std::optional<QString>(QStringLiteral("0")));
        QCOMPARE(TestDatabase::query(conn.get(), "SELECT count(*) FROM public.historico")[0][0],
                 std::optional<QString>(QStringLiteral("1")));
        // Needed for the cases that follow on this connection: a temporary table is found first
        // even on the default path, so it would go on hiding the real historico.
        run("DROP TABLE pg_temp.historico");
        run("RESET search_path");
    }

    // A site that made its database earlier runs the file again: nothing is lost and the
    // history goes on.
    void runsAgain()
    {
        // Leaves one row from before the file is run again, which must still be there afterwards.
        run("UPDATE zimbeta SET zim_st = '1' WHERE zim_id = 3");
        QFile file(QStringLiteral(ZIMBETA_SOURCE_DIR "/db/history.sql"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The whole file goes in one call, which stops at the first error, so the status of the
        // last result speaks for all of it.
        PGresult *r = PQexec(conn.get(), file.readAll().constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        const QString error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        QVERIFY2(ok, qPrintable(error));
        run("UPDATE zimbeta SET zim_st = '2' WHERE zim_id = 3");
        const PgRows rows = TestDatabase::query(
            conn.get(), "SELECT his_alteracoes->'zim_st'->>'para' FROM historico ORDER BY his_id");
        // One row from before and one from after. A table made anew would leave one, and triggers
        // added a second time would leave three.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(*rows[1][0], QStringLiteral("2"));
        QCOMPARE(TestDatabase::query(conn.get(), "SELECT count(*) FROM pg_trigger "
                                                 "WHERE tgname LIKE '%\\_historico'")[0][0],
                 std::optional<QString>(QStringLiteral("3")));
    }

private:
    // For statements run for their effect: any rows they return are dropped.
    void run(const char *sql, const QStringList &params = {})
    {
        TestDatabase::query(conn.get(), QString::fromUtf8(sql), params);
    }

    // Declared before conn, so that the connection is closed before the database object is
    // destroyed.
    std::unique_ptr<TestDatabase> db;
    Conn conn;
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
