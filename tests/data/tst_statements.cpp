/*
 * Runs the statement builders and the row-copying routines against a real PostgreSQL database. An
 * edit follows one path: a MemTable takes its fields from a shared query, is changed and posted,
 * CopyAsUpOrIns turns it into an SqlStatement, and ExecScriptSRV runs that and returns the key.
 * The tests then look at the table through raw, a connection of their own. MDServidor's queries
 * are shared by all of this, so what was read has to be captured before the next setSql. The slots
 * run in the order they are declared and leave rows behind, which the first one's row count
 * depends on.
 */
#include "data/uDBFunc.h"
#include "data/uMDServidor.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"

#include <QTest>

namespace {

// A working copy of the clients table with one new row, as an editor starts it.
void newClientBuffer(MemTable &cds)
{
    // The query has to be open before the clone, which takes its field list from it.
    MDServidor->QryClientes.openDefault();
    ClonarDataSet(MDServidor->QryClientes, cds);
    cds.append();
}

// Reads the client into the working copy as an editor does, from the shared query.
void readClient(const QString &key, MemTable &cds)
{
    // A reference, not a copy: the shared query stays open on this row after the return, and
    // readAsShown depends on that.
    SharedQuery &q = MDServidor->QryClientes;
    q.setSql("SELECT * FROM CLIENTES WHERE CLI_ID = $1", {key});
    q.open();
    ClonarDataSet(q, cds);
    TransfereDadosReg(q, cds);
    // TransfereDadosReg leaves the copy in Browse state, so editing has to be started explicitly.
    cds.edit();
}

// What the editor read: as the server sent it, and as the working copy holds it.
RowAsRead readAsShown(const MemTable &cds)
{
    RowAsRead read;
    // Needs a query that found a row, and has to run before anything else reuses QryClientes.
    read.server = *MDServidor->QryClientes.serverRow(0);
    // Filled in field order, so an index means the same column in shown as in the working copy.
    // Call this before the first setText, or the edits themselves would count as what was read.
    for (int f = 0; f < cds.fields().size(); ++f)
        read.shown << cds.value(f);
    return read;
}

} // namespace

class TestStatements : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the tests. The database has to be set up before either connection is
    // opened; setUp returns an error text, empty when all went well.
    void initTestCase()
    {
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        MDServidor->SrvConnect1.open();
        raw.reset(data->db.connect());
    }
    void cleanupTestCase() { data.reset(); }

    // Follows one client through insert, read-back and a one-column update. The values are set as
    // a user would type them, so conversion and SQL building are tested together.
    void insertThenUpdate()
    {
        MemTable cds;
        newClientBuffer(cds);
        cds.setText("CLI_FANTASIA", "ACME");
        cds.setText("CLI_RAZAOSOCIAL", "O'BRIEN");
        cds.setText("CLI_OBS", "a,b // c");
        cds.setText("CLI_VRCONTRATO", "1.234,56");
        cds.setText("CLI_VRPROPINI", "   ");
        cds.setText("CLI_PROXCONTATO", "14/12/2026 08:05:09.750");
        cds.setText("CLI_DTCONTRATO", "01/02/2026");
        cds.setText("CLI_ULTCONTATO", "09:30");
        cds.setText("CLI_TIPO", "C----");
        cds.post();

        // The empty RowAsRead says nothing was read before, and the new row has no key, so an
        // INSERT comes out.
        SqlStatement st = CopyAsUpOrIns(cds, "CLIENTES", "CLI_ID", {});
        QVERIFY(!st.sql.contains("cli_id\",")); // a new row leaves the key to the server
        QVERIFY(!st.sql.contains("ACME"));      // values travel as parameters only
        QVERIFY(st.sql.endsWith("RETURNING \"cli_id\""));
        // The RETURNING clause makes the new key the only value of the result, and ExecScriptSRV
        // hands it back as text.
        const QString key = ExecScriptSRV(st);
        QVERIFY(key.toInt() > 0);

        // Money is cast to numeric so that the expected text does not depend on the server's
        // currency format. The IS NULL columns come back as t or f, which tells a null from an
        // empty text.
        const PgRows row = TestDatabase::query(
            raw.get(),
            "SELECT cli_razaosocial, cli_obs, cli_vrcontrato::numeric, cli_vrpropini IS NULL, "
            "cli_proxcontato, cli_dtcontrato, cli_ultcontato, cli_tipo, cli_email IS NULL "
            "FROM clientes WHERE cli_id = $1",
            {key});
        QCOMPARE(row.size(), 1);
        QCOMPARE(*row[0][0], QString("O\"BRIEN"));
        QCOMPARE(*row[0][1], QString("a,b // c"));
        QCOMPARE(*row[0][2], QString("1234.56"));
        QCOMPARE(*row[0][3], QString("t"));
        QCOMPARE(*row[0][4], QString("2026-12-14 08:05:09")); // no milliseconds
        QCOMPARE(*row[0][5], QString("2026-02-01"));
        QCOMPARE(*row[0][6], QString("09:30:00"));
        QCOMPARE(*row[0][7], QString("C----"));
        QCOMPARE(*row[0][8], QString("t"));

        // Read back as an editor reads it and changed in one column: the update writes that
        // column only, where it still holds what was read.
        readClient(key, cds);
        // Taken between the read and the first change; the update below is worked out by comparing
        // with it.
        const RowAsRead read = readAsShown(cds);
        cds.setText("CLI_FANTASIA", "ACME 2");
        cds.post();
        st = CopyAsUpOrIns(cds, "CLIENTES", "CLI_ID", read);
        // $1 is the new name, $2 the name as read and $3 the key. The row matches while the name
        // is still ACME, or when it is already ACME 2, which is why a repeated save finds it
        // again. IS NOT DISTINCT FROM also matches null to null, where = would not. set_config
        // sits in the WHERE clause to travel with the statement: its result is not null, so it
        // filters nothing out, and its last argument, true, limits the time-out to this
        // transaction.
        QCOMPARE(st.sql, QString("UPDATE CLIENTES SET \"cli_fantasia\" = $1 WHERE \"cli_id\" = $3 "
                                 "AND (\"cli_fantasia\" IS NOT DISTINCT FROM $2 OR "
                                 "\"cli_fantasia\" IS NOT DISTINCT FROM $1) AND "
                                 "set_config('lock_timeout', '500ms', true) IS NOT NULL "
                                 "RETURNING \"cli_id\""));
        QCOMPARE(st.params, QList<Value>({QString("ACME 2"), QString("ACME"), key}));
        QCOMPARE(ExecScriptSRV(st), key);
        QCOMPARE(ExecScriptSRV(st), key); // sent again (a lost answer): the same, no harm
        QCOMPARE(*TestDatabase::query(
                     raw.get(), "SELECT cli_fantasia FROM clientes WHERE cli_id = $1", {key})[0][0],
                 QString("ACME 2"));
        // One insert and three updates leave a single row. This counts the whole table, so a test
        // placed before this one must not leave clients behind.
        QCOMPARE(TestDatabase::query(raw.get(), "SELECT count(*) FROM clientes")[0][0],
                 std::optional<QString>("1"));
    }

    // An editor reads a row; another workstation (the test's own connection) changes it
    // before the editor saves its change of the name.
    void saveAfterAChangeElsewhere_data()
    {
        QTest::addColumn<QString>("elsewhere"); // what the other workstation runs
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("conflict"); // the column found changed, if any
        QTest::addColumn<QString>("theirs");   // and what it holds now, in the program's form
        QTest::addColumn<QString>("name"); // the name the row ends with (overwritten when asked)
        QTest::addColumn<QString>("city");
        QTest::newRow("nothing") << "" << true << ""
                                 << ""
                                 << "NOVO NOME"
                                 << "SERRA";
        // The update checks only the column it writes, so the new city neither blocks the save nor
        // is overwritten.
        QTest::newRow("another column")
            << "UPDATE clientes SET cli_cidade = 'VILA VELHA' WHERE cli_id = 41" << true << ""
            << ""
            << "NOVO NOME"
            << "VILA VELHA";
        // OUTRO NOME is neither the name read (ACME) nor the one being saved, so no row matches.
        // The expected name is still NOVO NOME, because the test overwrites after the conflict.
        QTest::newRow("the same column")
            << "UPDATE clientes SET cli_fantasia = 'OUTRO NOME' WHERE cli_id = 41" << false
            << "cli_fantasia"
            << "OUTRO NOME"
            << "NOVO NOME"
            << "SERRA";
        // Already what the editor wants to save, so the second half of the condition matches and
        // there is no conflict.
        QTest::newRow("the same column, to the same value")
            << "UPDATE clientes SET cli_fantasia = 'NOVO NOME' WHERE cli_id = 41" << true << ""
            << ""
            << "NOVO NOME"
            << "SERRA";
        // A null is a change like any other. It shows as an empty text in theirs.
        QTest::newRow("the same column, emptied")
            << "UPDATE clientes SET cli_fantasia = NULL WHERE cli_id = 41" << false
            << "cli_fantasia"
            << ""
            << "NOVO NOME"
            << "SERRA";
        // Here gone is a marker for the test, not a column name.
        QTest::newRow("deleted") << "DELETE FROM clientes WHERE cli_id = 41" << false << "gone"
                                 << ""
                                 << ""
                                 << "";
    }
    void saveAfterAChangeElsewhere()
    {
        QFETCH(QString, elsewhere);
        QFETCH(bool, saved);
        QFETCH(QString, conflict);
        QFETCH(QString, theirs);
        QFETCH(QString, name);
        QFETCH(QString, city);
        // Each data row uses id 41 again, so the client left by the one before has to go first.
        TestDatabase::query(raw.get(), "DELETE FROM clientes");
        // The fraction .75 is there on purpose: the working copy shows times without it, so an
        // update that wrote unchanged columns back would lose it.
        TestDatabase::query(raw.get(),
                            "INSERT INTO clientes (cli_id, cli_fantasia, cli_cidade, cli_tipo, "
                            "cli_vrcontrato, cli_proxcontato, cli_tel1) VALUES (41, 'ACME', "
                            "'SERRA', 'C', 1234.5, '2026-12-14 08:05:09.75', '27 3333-4444')");
        MemTable cds;
        readClient("41", cds);
        const RowAsRead read = readAsShown(cds);
        cds.setText("CLI_FANTASIA", "novo nome");
        cds.setText("CLI_FANTASIA", "NOVO NOME");
        cds.post();
        if (!elsewhere.isEmpty())
            TestDatabase::query(raw.get(), elsewhere);

        const QString key = ExecScriptSRV(CopyAsUpOrIns(cds, "CLIENTES", "CLI_ID", read));
        // An empty key is the only sign that no row was updated. The statement itself does not
        // fail.
        QCOMPARE(key, saved ? QString("41") : QString());
        if (!saved) {
            // The empty key cannot say why the save missed. ChangedElsewhere tells a deleted row
            // from a changed one and lists the columns that differ.
            const SaveConflict found = ChangedElsewhere(cds, "CLIENTES", "CLI_ID", read);
            QCOMPARE(found.gone, conflict == "gone");
            if (!found.gone) {
                QCOMPARE(found.columns.size(), 1);
                QCOMPARE(cds.fields().at(found.columns.at(0).field).name, conflict);
                QCOMPARE(found.columns.at(0).theirs.value_or(QString()), theirs);
                // Told, the editor may overwrite what it was shown, and only that.
                RowAsRead seen = read;
                // The conflicting value replaces the one first read, in the server's form and not
                // the shown one, since the condition is checked on the server. With OUTRO NOME as
                // the expected name, the save fails while the row holds TERCEIRO and goes through
                // once OUTRO NOME is back.
                seen.server[found.columns.at(0).field] = found.columns.at(0).theirsAsSent;
                TestDatabase::query(
                    raw.get(), "UPDATE clientes SET cli_fantasia = 'TERCEIRO' WHERE cli_id = 41");
                QCOMPARE(ExecScriptSRV(CopyAsUpOrIns(cds, "CLIENTES", "CLI_ID", seen)), QString());
                // Runs the other workstation's change again, so the row holds exactly what the
                // editor was shown.
                TestDatabase::query(raw.get(), elsewhere);
                QCOMPARE(ExecScriptSRV(CopyAsUpOrIns(cds, "CLIENTES", "CLI_ID", seen)),
                         QString("41"));
            }
        }
        const PgRows row = TestDatabase::query(
            raw.get(), "SELECT cli_fantasia, cli_cidade, cli_vrcontrato::numeric, cli_proxcontato "
                       "FROM clientes WHERE cli_id = 41");
        // A deleted client leaves no row to look at, so the checks below must not be reached.
        if (conflict == "gone") {
            QCOMPARE(row.size(), 0);
            return;
        }
        QCOMPARE(row[0][0].value_or(QString()), name);
        QCOMPARE(row[0][1].value_or(QString()), city);
        // Columns the editor did not change keep what they held, to the fraction.
        QCOMPARE(*row[0][2], QString("1234.50"));
        QCOMPARE(*row[0][3], QString("2026-12-14 08:05:09.75"));
    }

    // Nothing changed: nothing is written, and the key comes back while the row exists.
    void saveWithoutChanges()
    {
        TestDatabase::query(raw.get(), "DELETE FROM clientes");
        TestDatabase::query(raw.get(),
                            "INSERT INTO clientes (cli_id, cli_fantasia) VALUES (42, 'O''BRIEN')");
        MemTable cds;
        readClient("42", cds);
        const RowAsRead read = readAsShown(cds);
        // The row is in edit state but no field was set, so there is no column to write.
        const SqlStatement st = CopyAsUpOrIns(cds, "CLIENTES", "CLI_ID", read);
        QVERIFY(st.sql.startsWith("SELECT "));
        QCOMPARE(ExecScriptSRV(st), QString("42"));
        // The apostrophe a save would turn into a double quote stays, as it was not edited.
        QCOMPARE(*TestDatabase::query(raw.get(),
                                      "SELECT cli_fantasia FROM clientes WHERE cli_id = 42")[0][0],
                 QString("O'BRIEN"));
        TestDatabase::query(raw.get(), "DELETE FROM clientes WHERE cli_id = 42");
        // The same statement as before, not a rebuilt one: with the row gone it returns nothing,
        // just as a refused update does.
        QCOMPARE(ExecScriptSRV(st), QString());
        QVERIFY(ChangedElsewhere(cds, "CLIENTES", "CLI_ID", read).gone);
    }

    // A row an open transaction elsewhere holds: the save gives up at its lock time-out
    // instead of queueing behind it.
    void saveDoesNotQueueBehindALock()
    {
        TestDatabase::query(raw.get(), "DELETE FROM clientes");
        TestDatabase::query(raw.get(),
                            "INSERT INTO clientes (cli_id, cli_fantasia) VALUES (43, 'PRESO')");
        MemTable cds;
        readClient("43", cds);
        const RowAsRead read = readAsShown(cds);
        cds.setText("CLI_FANTASIA", "SOLTO");
        cds.post();
        std::unique_ptr<PGconn, PgConnCloser> holder(data->db.connect());
        TestDatabase::query(holder.get(), "BEGIN");
        // The open transaction keeps its lock on the row until the COMMIT below, although it
        // touches another column than the save.
        TestDatabase::query(holder.get(), "UPDATE clientes SET cli_cidade = 'X' WHERE cli_id = 43");
        // Past the lock time-out, well within the statement deadline.
        MDServidor->SrvConnect1.setStatementTimeout(20000);
        try {
            ExecScriptSRV(CopyAsUpOrIns(cds, "CLIENTES", "CLI_ID", read));
            QFAIL("the save waited for the lock");
        } catch (const DbError &e) {
            // PostgreSQL's state for a lock that was not available in time. A statement cancelled
            // by its deadline would give 57014.
            QCOMPARE(e.sqlState(), QString("55P03"));
        }
        MDServidor->SrvConnect1.setStatementTimeout(-1);
        TestDatabase::query(holder.get(), "COMMIT");
        MDServidor->SrvConnect1.open();
        // The other transaction changed only the city, so the name is still as read and the same
        // edit now saves without reading again.
        QCOMPARE(ExecScriptSRV(CopyAsUpOrIns(cds, "CLIENTES", "CLI_ID", read)), QString("43"));
        // The session keeps no lock time-out of its own afterwards.
        QCOMPARE(MDServidor->SrvConnect1.exec("SHOW lock_timeout").rows.at(0).at(0),
                 Value(QString("0")));
    }

    // Each text is saved and then used to look the row up. Stored differs from the text only where
    // quotes are replaced or outer blanks are trimmed.
    void awkwardTextsRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("apostrophe") << "O'BRIEN"
                                    << "O\"BRIEN";
        QTest::newRow("accents") << "a`b´c"
                                 << "a\"b\"c";
        QTest::newRow("double quote") << "say \"hi\""
                                      << "say \"hi\"";
        QTest::newRow("backslash") << "C:\\temp\\x"
                                   << "C:\\temp\\x";
        QTest::newRow("like wildcards") << "100% _under_"
                                        << "100% _under_";
        // Only the apostrophe changes. The rest is stored as plain text because it reaches the
        // server as a parameter.
        QTest::newRow("semicolon") << "x'; DROP TABLE clientes; --"
                                   << "x\"; DROP TABLE clientes; --";
        QTest::newRow("empty literal") << "'',''"
                                       << "\"\",\"\"";
        // What looks like a placeholder inside a value must not be taken for one.
        QTest::newRow("dollar") << "$1 $$ $n$"
                                << "$1 $$ $n$";
        QTest::newRow("non latin") << "Ωμέγα 漢字 😀"
                                   << "Ωμέγα 漢字 😀";
        // Blanks and the tab between the letters stay; only the ends are trimmed.
        QTest::newRow("inner blanks") << "  a \t b  "
                                      << "a \t b";
    }
    void awkwardTextsRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        MemTable cds;
        newClientBuffer(cds);
        cds.setText("CLI_OBS", text);
        // The column takes at most 40 characters, as the next test shows.
        cds.setText("CLI_FANTASIA", text.left(40));
        cds.post();
        const QString key = ExecScriptSRV(CopyAsUpOrIns(cds, "CLIENTES", "CLI_ID", {}));
        MDServidor->QryClientes.setSql("SELECT * FROM CLIENTES WHERE CLI_ID = $1", {key});
        MDServidor->QryClientes.open();
        QCOMPARE(MDServidor->QryClientes.text("CLI_OBS"), stored);
        // And a lookup by that text finds the row.
        MDServidor->QryClientes.setSql("SELECT * FROM CLIENTES WHERE CLI_OBS = $1", {stored});
        MDServidor->QryClientes.open();
        QCOMPARE(MDServidor->QryClientes.text("CLI_ID"), key);
    }

    void serverErrorKeepsTheBuffer()
    {
        MemTable cds;
        newClientBuffer(cds);
        // One character more than CLI_FANTASIA holds. The working copy takes it whole, so the
        // refusal has to come from the server (22001).
        const QString tooLong(41, u'x');
        cds.setText("CLI_FANTASIA", tooLong);
        cds.setText("CLI_CIDADE", "Vitória");
        cds.post();
        try {
            ExecScriptSRV(CopyAsUpOrIns(cds, "CLIENTES", "CLI_ID", {}));
            QFAIL("the server took a value too long for its column");
        } catch (const DbError &e) {
            QCOMPARE(e.sqlState(), QString("22001"));
        }
        // A failed save must leave the user's row as typed, the valid city included, so that only
        // the wrong field needs mending.
        QCOMPARE(cds.recordCount(), 1);
        QCOMPARE(cds.text("CLI_FANTASIA"), tooLong);
        QCOMPARE(cds.text("CLI_CIDADE"), QString::fromUtf8("Vitória"));
        QVERIFY(MDServidor->SrvConnect1.isOpen());
        // Mended, the same row saves.
        cds.setText("CLI_FANTASIA", "ok");
        cds.post();
        // Still an insert with nothing read before, as the failed attempt stored no row.
        QVERIFY(ExecScriptSRV(CopyAsUpOrIns(cds, "CLIENTES", "CLI_ID", {})).toInt() > 0);
    }

    // Checks the SQL text alone; nothing here is sent to the server.
    void builderRules()
    {
        MemTable cds;
        // The first four fields are given a value below and must still stay out of the SQL. The
        // lookup field is the one declared with false at the end.
        cds.addField({"ID_CHAVE", FieldType::Integer});
        cds.addField({"XXTEMP", FieldType::Text, 10});
        cds.addField({"MAPCAMPO", FieldType::Text, 10});
        cds.addField({"lookup", FieldType::Text, 10, false});
        cds.addField({"hab_id", FieldType::Integer});
        cds.addField({"hab_nome", FieldType::Text, 50});
        cds.createDataSet();
        // With nothing to write, the builders return an empty statement instead of throwing.
        // ExecScriptSRV accepts that and does nothing.
        QVERIFY(CopyAsUpdate(cds, "HABILIDADES", "HAB_ID").isEmpty()); // no current row
        cds.append();
        for (const char *name : {"ID_CHAVE", "XXTEMP", "MAPCAMPO", "lookup"})
            cds.setText(name, "1");
        cds.setText("hab_nome", "ANA");
        cds.post();

        const SqlStatement insert = CopyAsInsert(cds, "HABILIDADES");
        // The empty hab_id is left out. Placeholders are numbered by the columns written, so
        // hab_nome is $1 although it is the sixth field.
        QCOMPARE(insert.sql, QString("INSERT INTO HABILIDADES (\"hab_nome\") VALUES ($1)"));
        QCOMPARE(insert.params, QList<Value>({QString("ANA")}));
        // An empty key must not give an UPDATE, which would have no row to aim at.
        QVERIFY(CopyAsUpdate(cds, "HABILIDADES", "HAB_ID").isEmpty()); // key empty

        // A key that is not a number raises an error before any SQL exists, unlike the empty key
        // above.
        cds.setText("hab_id", "12a");
        QVERIFY_THROWS_EXCEPTION(DbError, CopyAsUpdate(cds, "HABILIDADES", "HAB_ID"));
        cds.setText("hab_id", " 12 ");
        const SqlStatement update = CopyAsUpdate(cds, "HABILIDADES", "HAB_ID");
        // Unlike CopyAsUpOrIns with a row read before, CopyAsUpdate also writes columns nobody
        // changed, the key among them, and does not check what the row holds now. The key is sent
        // twice, as the new value $1 and in the condition as $3, trimmed from " 12 " to 12.
        QCOMPARE(update.sql, QString("UPDATE HABILIDADES SET \"hab_id\" = $1, \"hab_nome\" = $2 "
                                     "WHERE \"hab_id\" = $3"));
        QCOMPARE(update.params, QList<Value>({QString("12"), QString("ANA"), QString("12")}));
        // A table name cannot be a parameter and goes into the SQL as text, so one that is more
        // than a name is refused.
        QVERIFY_THROWS_EXCEPTION(DbError, CopyAsInsert(cds, "HABILIDADES; DROP TABLE x"));

        // With only a skipped field there is no column left, and so no INSERT.
        MemTable nothing;
        nothing.addField({"XXONLY", FieldType::Text, 3});
        nothing.createDataSet();
        nothing.append();
        QVERIFY(CopyAsInsert(nothing, "HABILIDADES").isEmpty());
    }

    void execScript()
    {
        QCOMPARE(ExecScriptSRV({}), QString());
        QCOMPARE(ExecScriptSRV({"  ", {}}), QString());
        // The row comes back as one text joined by commas. The null leaves an empty place between
        // two commas, so the positions still count.
        QCOMPARE(ExecScriptSRV({"SELECT 1, 'a', NULL::text, $1::int", {QString("7")}}),
                 QString("1,a,,7"));
        QCOMPARE(ExecScriptSRV({"SELECT 1 WHERE false", {}}), QString());
        TestDatabase::query(raw.get(), "INSERT INTO ZIMBETA (ZIM_ID, ZIM_ST) VALUES (500, '0')");
        // Without RETURNING there is no row to return, so the result is empty even though the
        // update worked. The query after it confirms the change.
        QCOMPARE(ExecScriptSRV({"UPDATE ZIMBETA SET ZIM_ST = $1 WHERE ZIM_ID = $2",
                                {QString("2"), QString("500")}}),
                 QString());
        QCOMPARE(
            *TestDatabase::query(raw.get(), "SELECT zim_st FROM zimbeta WHERE zim_id = 500")[0][0],
            QString("2"));
    }

    void copiesIntoTables()
    {
        TestDatabase::query(raw.get(), "DELETE FROM ZIMBETA");
        const QString notes(40, u'n');
        // Row 2 is mostly null, to show that nulls survive the copy. Its notes put an emoji in
        // tenth place, which takes two UTF-16 units, so a plain cut at ten units would split it.
        TestDatabase::query(
            raw.get(),
            "INSERT INTO ZIMBETA (ZIM_ID, ZIM_CLINOME, ZIM_HRINI, ZIM_OBSABERTURA, "
            "ZIM_TIPO, ZIM_VRPROPOSTA) VALUES (1, $1, '2026-12-14 08:05:09', $2, '3', "
            "12345678.9), (2, NULL, NULL, $3, NULL, NULL)",
            {"  Padaria Pão Quente Ltda  ", notes,
             QString::fromUtf8("123456789\xF0\x9F\x98\x80xyz")});
        SharedQuery &q = MDServidor->QryPulse;
        MDServidor->fdcPulse.open();
        q.setSql("SELECT * FROM ZIMBETA ORDER BY ZIM_ID");
        q.open();

        MemTable &board = MDServidor->cdsDashBoard;
        ClonarDataSet(q, board);
        QCOMPARE(board.fields().size(), 19);
        // Found in lower case here and in upper case below: field names are matched without regard
        // to case.
        QCOMPARE(board.fields().at(board.fieldIndex("zim_clinome")).size, 30);
        TransfereDadosTabela(q, board);
        QCOMPARE(board.recordCount(), 2);
        board.first();
        QCOMPARE(board.text("ZIM_OBSABERTURA"), notes.left(10)); // text: 10 characters
        QCOMPARE(board.text("ZIM_CLINOME"), QString::fromUtf8("Padaria Pão Quente Ltda"));
        QCOMPARE(board.text("ZIM_HRINI"), QString("14/12/2026 08:05:09"));
        // As money the value reads 12345678,90, which is 11 characters, so the cut to ten takes
        // the last zero.
        QCOMPARE(board.text("ZIM_VRPROPOSTA"), QString("12345678,9")); // 10 characters of money
        board.next();
        QVERIFY(!board.value("ZIM_HRINI").has_value());
        // Ten characters, the tenth an emoji: kept whole, not halved into a "?".
        QCOMPARE(board.text("ZIM_OBSABERTURA"), QString::fromUtf8("123456789\xF0\x9F\x98\x80"));
        QCOMPARE(q.recNo(), 1); // the source is back on its first row

        // One row into an editor's working copy.
        q.next();
        // Forward and back again, to leave the source on its first row: the copy below takes the
        // current row, not the whole table.
        q.prior();
        MemTable cds;
        MDServidor->QryAgendas.openDefault();
        // The fields come from QryAgendas while the row comes from q.
        ClonarDataSet(MDServidor->QryAgendas, cds);
        TransfereDadosReg(q, cds);
        QCOMPARE(cds.recordCount(), 1);
        QCOMPARE(cds.state(), MemTable::State::Browse);
        // The one-row copy does not shorten texts as the table copy does. An editor saves what it
        // holds, so a cut here could reach the database.
        QCOMPARE(cds.text("ZIM_OBSABERTURA"), notes); // whole
        QCOMPARE(cds.text("ZIM_ID"), QString("1"));
        SharedQuery closed(MDServidor->SrvConnect1);
        // The row already in the copy stays, neither cleared nor doubled.
        TransfereDadosReg(closed, cds); // a closed source: nothing
        QCOMPARE(cds.recordCount(), 1);
        MDServidor->fdcPulse.close();
    }

private:
    std::unique_ptr<DataModuleDatabase> data;
    // Separate from the program's connection, so it sees only what has been committed there. Its
    // deleter closes the connection.
    std::unique_ptr<PGconn, PgConnCloser> raw;
};

QTEST_GUILESS_MAIN(TestStatements)
#include "tst_statements.moc"
