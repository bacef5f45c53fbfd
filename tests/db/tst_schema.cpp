/*
 * Checks a PostgreSQL schema against a live database: column types and counts in the catalog,
 * generated keys, a counter that moves with writes to zimbeta, the notification those writes send,
 * and the row filter of a dashboard query. initTestCase opens one database and one connection,
 * which the later tests share, so rows and counter values left by one test are still there for the
 * next. Tests that depend on a starting state therefore reset the counter or empty the table
 * themselves. Where two sessions must meet, a test opens a second connection to the same database.
 */
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>
#include <sys/select.h>

using Conn = std::unique_ptr<PGconn, PgConnCloser>;

class TestSchema : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this slot before the others and runs none of them if it fails, so the tests use
    // conn without checking it again.
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>();
        QVERIFY2(db->available(), qPrintable(db->error()));
        conn.reset(db->connect());
        // PQstatus gives CONNECTION_BAD for a null pointer as well as for a failed connection, so
        // this check covers both.
        QCOMPARE(PQstatus(conn.get()), CONNECTION_OK);
    }

    // The types are spelled as format_type prints them, not as a CREATE TABLE may write them:
    // varchar(15) appears as "character varying(15)" and char(32) as "character(32)".
    void columns_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("type");
        QTest::newRow("hab key") << "habilidades"
                                 << "hab_id"
                                 << "integer";
        QTest::newRow("hab login") << "habilidades"
                                   << "hab_login"
                                   << "character varying(15)";
        QTest::newRow("hab pass") << "habilidades"
                                  << "hab_pass"
                                  << "character(32)";
        QTest::newRow("cli cnpj") << "clientes"
                                  << "cli_cnpj"
                                  << "character(18)";
        QTest::newRow("cli obs") << "clientes"
                                 << "cli_obs"
                                 << "text";
        // A time of day without a date, unlike cli_proxcontato below, which is a full timestamp.
        QTest::newRow("cli ultcontato") << "clientes"
                                        << "cli_ultcontato"
                                        << "time without time zone";
        QTest::newRow("cli proxcontato") << "clientes"
                                         << "cli_proxcontato"
                                         << "timestamp without time zone";
        QTest::newRow("cli dtcontrato") << "clientes"
                                        << "cli_dtcontrato"
                                        << "date";
        QTest::newRow("cli vrcontrato") << "clientes"
                                        << "cli_vrcontrato"
                                        << "money";
        QTest::newRow("cli tipo") << "clientes"
                                  << "cli_tipo"
                                  << "character(5)";
        QTest::newRow("zim tipo") << "zimbeta"
                                  << "zim_tipo"
                                  << "character(2)";
        QTest::newRow("zim clinome") << "zimbeta"
                                     << "zim_clinome"
                                     << "character varying(30)";
        QTest::newRow("zim idpai") << "zimbeta"
                                   << "zim_idpai"
                                   << "integer";
    }
    void columns()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, type);
        // atttypmod carries the length; without it a varchar(15) would print with no "(15)". The
        // regclass cast raises an error for an unknown table, while an unknown column gives no
        // rows and fails the size check.
        const PgRows rows = TestDatabase::query(
            conn.get(),
            "SELECT format_type(atttypid, atttypmod), attnotnull FROM pg_attribute "
            "WHERE attrelid = $1::regclass AND attname = $2",
            {table, column});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(*rows[0][0], type);
    }

    void columnCountsAndNullability()
    {
        // attnum > 0 leaves out system columns such as ctid, and attisdropped leaves out dropped
        // columns, which keep their catalog entry. The ORDER BY fixes which table each row index
        // below refers to.
        const PgRows rows = TestDatabase::query(
            conn.get(),
            "SELECT c.relname, count(*), count(*) FILTER (WHERE a.attnotnull) FROM pg_attribute a "
            "JOIN pg_class c ON c.oid = a.attrelid WHERE c.relname IN "
            "('habilidades','clientes','zimbeta') "
            "AND a.attnum > 0 AND NOT a.attisdropped GROUP BY c.relname ORDER BY c.relname");
        QCOMPARE(rows.size(), 3);
        QCOMPARE(*rows[0][0], QString("clientes"));
        // The counts are exact, so adding or removing a column in the schema means changing the
        // number here too.
        QCOMPARE(*rows[0][1], QString("52"));
        QCOMPARE(*rows[1][0], QString("habilidades"));
        QCOMPARE(*rows[1][1], QString("14"));
        QCOMPARE(*rows[2][0], QString("zimbeta"));
        QCOMPARE(*rows[2][1], QString("19"));
        for (const auto &r : rows)
            QCOMPARE(*r[2], QString("1")); // only the key is NOT NULL
    }

    void keysComeFromSequences()
    {
        // Unquoted names fold to lower case, so CLIENTES is the clientes table. CLI_ID is not
        // given, so the value that RETURNING hands back was filled in by the database.
        const PgRows rows = TestDatabase::query(
            conn.get(), "INSERT INTO CLIENTES (CLI_FANTASIA) VALUES ($1) RETURNING CLI_ID",
            {"ACME"});
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0][0]->toInt() > 0);
    }

    void pulseMovesOnEveryWrite()
    {
        // Reading last_value does not advance the counter, so the check itself cannot cause the
        // non-zero value it looks for.
        auto pulse = [&] {
            return TestDatabase::query(conn.get(), "select last_value from pulsezimbeta")[0][0]
                ->toLongLong();
        };
        auto restart = [&] {
            TestDatabase::query(conn.get(), "SELECT pulsezimbeta_reset(0)");
        };

        restart();
        QCOMPARE(pulse(), 0);
        TestDatabase::query(conn.get(),
                            "INSERT INTO ZIMBETA (ZIM_ST, ZIM_HRINI) VALUES ('0', now())");
        QVERIFY(pulse() != 0);

        // Without a new restart, the value left by the INSERT would let the next check pass even
        // if UPDATE moved nothing.
        restart();
        QCOMPARE(pulse(), 0);
        // The row inserted above gives this UPDATE, and the DELETE after it, something to change.
        TestDatabase::query(conn.get(), "UPDATE ZIMBETA SET ZIM_ST = '1'");
        QVERIFY(pulse() != 0);

        restart();
        TestDatabase::query(conn.get(), "DELETE FROM ZIMBETA");
        QVERIFY(pulse() != 0);

        // Two writes in a row right after a restart: still non-zero.
        restart();
        // A counter that returned to 0 on its second step would pass the single-write checks above
        // and fail here.
        TestDatabase::query(conn.get(), "INSERT INTO ZIMBETA (ZIM_ST) VALUES ('0')");
        TestDatabase::query(conn.get(), "INSERT INTO ZIMBETA (ZIM_ST) VALUES ('4')");
        QVERIFY(pulse() != 0);

        // Going from 7 down to 6 and then to 0 shows that the reset sets the given value, even
        // when it is lower than the current one.
        TestDatabase::query(conn.get(), "SELECT pulsezimbeta_reset(7)");
        QCOMPARE(pulse(), 7);
        TestDatabase::query(conn.get(), "SELECT pulsezimbeta_reset(6)");
        QCOMPARE(pulse(), 6);
        restart();
        QCOMPARE(pulse(), 0);

        // Writes to other tables do not move it.
        TestDatabase::query(conn.get(), "INSERT INTO HABILIDADES (HAB_LOGIN) VALUES ('X')");
        QCOMPARE(pulse(), 0);
    }

    // The reset takes the counter's own values only (run to its end, it would stop every
    // write), and says whether a writer that moved the counter before it is still open.
    void pulseResetTakesItsValuesAndSeesOpenWriters()
    {
        // 8 is one above the 7 accepted in the previous test and -1 is one below 0. The values go
        // into the SQL text, so NULL arrives as a real SQL null.
        for (const char *value : {"8", "-1", "2147483647", "NULL"}) {
            const QString sql = QStringLiteral("SELECT pulsezimbeta_reset(%1)").arg(value);
            QVERIFY_THROWS_EXCEPTION(std::exception, TestDatabase::query(conn.get(), sql));
        }
        auto reset = [&] {
            return *TestDatabase::query(conn.get(), "SELECT pulsezimbeta_reset(0)")[0][0];
        };
        QCOMPARE(reset(), QString("t"));
        // The open transaction has to belong to another session, because conn must run the reset
        // while it is still pending.
        Conn writer(db->connect());
        TestDatabase::query(writer.get(), "BEGIN");
        TestDatabase::query(writer.get(), "INSERT INTO ZIMBETA (ZIM_ST) VALUES ('0')");
        QCOMPARE(reset(), QString("f"));
        QCOMPARE(*TestDatabase::query(conn.get(), "SELECT pulsezimbeta_writers_open()")[0][0],
                 QString("t"));
        // Ending the transaction is what matters, not keeping its row: after the rollback no
        // writer is open and the reset says "t" again.
        TestDatabase::query(writer.get(), "ROLLBACK");
        QCOMPARE(reset(), QString("t"));
    }

    void listenerHearsTheChange()
    {
        Conn listener(db->connect());
        QCOMPARE(PQstatus(listener.get()), CONNECTION_OK);
        // Outside a transaction block LISTEN takes effect at once. It must come before the INSERT,
        // since a session gets no notifications sent before it started listening.
        TestDatabase::query(listener.get(), "LISTEN pulsezimbeta");
        TestDatabase::query(conn.get(), "INSERT INTO ZIMBETA (ZIM_ST) VALUES ('0')");

        QElapsedTimer t;
        t.start();
        PGnotify *note = nullptr;
        // Waits up to 5 seconds in steps of at most 100 ms. PQnotifies only looks at input already
        // taken in, so PQconsumeInput has to read the socket first.
        while (!note && t.elapsed() < 5000) {
            const int sock = PQsocket(listener.get());
            // The set and the timeout are built again on each pass because select may change both.
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(sock, &fds);
            timeval tv{0, 100000};
            select(sock + 1, &fds, nullptr, nullptr, &tv);
            PQconsumeInput(listener.get());
            note = PQnotifies(listener.get());
        }
        QVERIFY(note);
        QCOMPARE(QString(note->relname), QString("pulsezimbeta"));
        PQfreemem(note);
    }

    void dashboardQueryUsesItsShape()
    {
        // Open, cancelled today, cancelled yesterday, done, and without state.
        TestDatabase::query(conn.get(), "DELETE FROM ZIMBETA");
        TestDatabase::query(conn.get(),
                            "INSERT INTO ZIMBETA (ZIM_DESCRICAO, ZIM_ST, ZIM_HRINI) VALUES "
                            "('open', '0', now()), ('late', '4', now() - interval '2 days'), "
                            "('cancel today', '5', CURRENT_DATE + time '10:00'), "
                            "('cancel yesterday', '5', CURRENT_DATE - 1 + time '10:00'), "
                            "('done', '2', now()), ('no state', NULL, now())");
        // A null state makes NOT IN and the comparison with '5' both null, so "no state" is left
        // out. "late" passes the first condition whatever its date, and of the two cancelled rows
        // only today's passes the second.
        const PgRows rows = TestDatabase::query(
            conn.get(),
            "SELECT ZIM_DESCRICAO FROM ZIMBETA WHERE (ZIM_ST NOT IN ('2','5')) OR "
            "(ZIM_ST = '5' AND CAST(ZIM_HRINI AS DATE) = CURRENT_DATE) ORDER BY ZIM_DESCRICAO");
        QStringList names;
        for (const auto &r : rows)
            names << *r[0];
        QCOMPARE(names, QStringList({"cancel today", "late", "open"}));
    }

private:
    // Declared before conn, so it is destroyed after it: the connection closes while the
    // TestDatabase still exists.
    std::unique_ptr<TestDatabase> db;
    Conn conn;
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
