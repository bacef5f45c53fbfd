#include "data/BackgroundQuery.h"
#include "data/PgConnection.h"
#include "foundation/SiteSettings.h"
#include "support/DataModuleFixture.h"
#include "support/TcpProxy.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QSysInfo>
#include <QTest>
#include <QThread>

class TestPgConnection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>();
        QVERIFY2(db->available(), qPrintable(db->error()));
        server = QStringLiteral("%1:%2").arg(db->host()).arg(db->port());
    }

    void openExecClose()
    {
        PgConnection c;
        c.setParams(DataModuleFixture::paramsFor(server, db->name(), db->password()));
        QVERIFY(!c.isOpen());
        c.open();
        QVERIFY(c.isOpen());
        const PgResult r = c.exec("SELECT $1::int + 1 AS n, $2::text AS t, $3::text AS nothing",
                                  {QString("41"), QString("Ação 'x' \\ %_;"), std::nullopt});
        QCOMPARE(r.fields.size(), 3);
        QCOMPARE(r.fields.at(0).name, QString("n"));
        QCOMPARE(r.fields.at(0).type, FieldType::Integer);
        QCOMPARE(r.rows.at(0).at(0), Value("42"));
        QCOMPARE(r.rows.at(0).at(1), Value(QString::fromUtf8("Ação 'x' \\ %_;")));
        QCOMPARE(r.rows.at(0).at(2), Value());
        c.close();
        QVERIFY(!c.isOpen());
        QVERIFY_THROWS_EXCEPTION(DbError, c.exec("SELECT 1"));
    }

    // A NUL inside a value would end it early on its way to the server ("ADMIN" + NUL
    // would find ADMIN): it is refused instead.
    void nulInsideAValueIsRefused()
    {
        PgConnection c;
        c.setParams(DataModuleFixture::paramsFor(server, db->name(), db->password()));
        c.open();
        try {
            c.exec("SELECT $1::text = 'ADMIN'", {QString("ADMIN") + QChar(0)});
            QFAIL("a value with a NUL was sent");
        } catch (const DbError &e) {
            QCOMPARE(e.sqlState(), QString("22021"));
            QVERIFY(!e.connectionLost());
        }
        QVERIFY(c.isOpen());
    }

    void sessionSettingsBeatTheDatabase()
    {
        // A database whose own defaults would give other date and money texts.
        std::unique_ptr<PGconn, PgConnCloser> admin(db->connect());
        TestDatabase::query(
            admin.get(), QString("ALTER DATABASE %1 SET DateStyle = 'SQL, DMY'").arg(db->name()));
        PgConnection c;
        c.setParams(DataModuleFixture::paramsFor(server, db->name(), db->password()));
        c.open();
        const PgResult r = c.exec(
            "SELECT DATE '2026-12-14', TIMESTAMP '2026-12-14 08:05:09.5', TIME '23:59:58', "
            "$1::numeric::money, NULL::money, CAST('10' AS char(5)), CAST('x' AS varchar(15)), "
            "CAST('y' AS char(32)), 't'::text",
            {QString("1234.56")});
        const Row row = r.rows.at(0);
        QCOMPARE(row.at(0), Value("14/12/2026"));
        QCOMPARE(row.at(1), Value("14/12/2026 08:05:09"));
        QCOMPARE(row.at(2), Value("23:59:58"));
        QCOMPARE(row.at(3), Value("1234,56"));
        QCOMPARE(row.at(4), Value());
        QCOMPARE(row.at(5), Value("10"));
        QCOMPARE(r.fields.at(5).size, 5);
        QCOMPARE(r.fields.at(6).size, 15);
        QCOMPARE(r.fields.at(7).size, 32);
        QCOMPARE(r.fields.at(8).size, 0);
    }

    void errorsCarrySqlState()
    {
        PgConnection c;
        c.setParams(DataModuleFixture::paramsFor(server, db->name(), db->password()));
        c.open();
        try {
            c.exec("SELECT * FROM NO_SUCH_TABLE");
            QFAIL("no error");
        } catch (const DbError &e) {
            QCOMPARE(e.sqlState(), QString("42P01"));
            QVERIFY(e.message().contains("no_such_table"));
        }
        QVERIFY(c.isOpen()); // a statement error leaves the connection usable
        QCOMPARE(c.exec("SELECT 1").rows.size(), 1);
    }

    void refusedLogins()
    {
        PgConnection wrongPassword;
        wrongPassword.setParams(DataModuleFixture::paramsFor(server, db->name(), "wrong"));
        try {
            wrongPassword.open();
            QFAIL("opened with a wrong password");
        } catch (const DbError &e) {
            // The connect procedure recognises this answer by these two words.
            QVERIFY2(e.message().contains("postgres") && e.message().contains("password"),
                     qPrintable(e.message()));
        }
        QVERIFY(!wrongPassword.isOpen());

        PgConnection missingDb;
        missingDb.setParams(DataModuleFixture::paramsFor(server, "no_such_db", db->password()));
        QVERIFY_THROWS_EXCEPTION(DbError, missingDb.open());

        PgConnection noServer;
        noServer.setParams(DataModuleFixture::paramsFor("127.0.0.1:1", db->name(), db->password()));
        QElapsedTimer t;
        t.start();
        QVERIFY_THROWS_EXCEPTION(DbError, noServer.open());
        QVERIFY(t.elapsed() < 5000);

        PgConnection empty;
        empty.setParams(DataModuleFixture::paramsFor("", db->name(), db->password()));
        QVERIFY_THROWS_EXCEPTION(DbError, empty.open());
    }

    void droppedConnectionIsAnError()
    {
        PgConnection c;
        c.setParams(DataModuleFixture::paramsFor(server, db->name(), db->password()));
        c.open();
        const QString pid = *c.exec("SELECT pg_backend_pid()").rows.at(0).at(0);
        QThread *killer = QThread::create([&] {
            QThread::msleep(300);
            std::unique_ptr<PGconn, PgConnCloser> admin(db->connect());
            TestDatabase::query(admin.get(), "SELECT pg_terminate_backend($1::int)", {pid});
        });
        killer->start();
        QElapsedTimer t;
        t.start();
        QVERIFY_THROWS_EXCEPTION(DbError, c.exec("SELECT pg_sleep(30)"));
        QVERIFY(t.elapsed() < 10000);
        killer->wait();
        delete killer;
        QVERIFY(!c.isOpen());
        c.open(); // and it can be opened again
        QVERIFY(c.isOpen());
    }

    // An appointment, 900001 (clear of the keys the sequence hands out), and no history.
    static void oneAppointmentNoHistory(PGconn *admin)
    {
        TestDatabase::query(admin, "DELETE FROM zimbeta WHERE zim_id = 900001");
        TestDatabase::query(admin, "INSERT INTO zimbeta (zim_id, zim_st) VALUES (900001, '0')");
        TestDatabase::query(admin, "TRUNCATE historico");
    }

    // The program's user reaches the history with the first write of every session the
    // connection opens, however the one before ended.
    void programUserOnEverySession_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("open only") << "none";
        QTest::newRow("closed and opened (reconnect window)") << "reopen";
        QTest::newRow("ended by the server") << "terminate";
        QTest::newRow("past the statement deadline") << "deadline";
    }
    void programUserOnEverySession()
    {
        QFETCH(QString, how);
        std::unique_ptr<PGconn, PgConnCloser> admin(db->connect());
        oneAppointmentNoHistory(admin.get());
        TcpProxy proxy(db->host(), db->port());
        QVERIFY(proxy.listening());
        PgConnection c;
        c.setParams(DataModuleFixture::paramsFor(proxy.address(), db->name(), db->password()));
        c.setStatementTimeout(700);
        c.setProgramUser("7:ANA");
        c.open();
        QCOMPARE(c.exec("SELECT 1").rows.size(), 1);
        if (how == u"reopen") {
            c.close();
            c.open();
        } else if (how == u"terminate") {
            TestDatabase::query(admin.get(), "SELECT pg_terminate_backend($1::int)",
                                {QString::number(c.backendPid())});
            QVERIFY_THROWS_EXCEPTION(DbError, c.exec("SELECT 1"));
            c.open();
        } else if (how == u"deadline") {
            proxy.stall();
            QVERIFY_THROWS_EXCEPTION(DbError, c.exec("SELECT 1"));
            proxy.forward();
            c.open();
        }
        c.exec("UPDATE zimbeta SET zim_st = '1' WHERE zim_id = 900001");
        const PgRows rows = TestDatabase::query(
            admin.get(), "SELECT his_usuario_id, his_usuario, his_estacao FROM historico");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0], std::optional<QString>("7"));
        QCOMPARE(rows[0][1], std::optional<QString>("ANA"));
        QCOMPARE(*rows[0][2], QString::fromLatin1(PgConnection::workstationName()));
    }

    // A switch of user holds from the next statement on, also when it came in the middle
    // of a transaction that was then rolled back (which undoes a setting made in it).
    void programUserSwitches()
    {
        std::unique_ptr<PGconn, PgConnCloser> admin(db->connect());
        oneAppointmentNoHistory(admin.get());
        PgConnection c;
        c.setParams(DataModuleFixture::paramsFor(server, db->name(), db->password()));
        c.open();
        c.exec("UPDATE zimbeta SET zim_st = '1' WHERE zim_id = 900001"); // nobody yet
        c.setProgramUser("7:ANA");
        c.exec("UPDATE zimbeta SET zim_st = '2' WHERE zim_id = 900001");
        c.exec("BEGIN");
        c.setProgramUser("8:BIA");
        c.exec("SELECT 1");
        c.exec("ROLLBACK");
        c.exec("UPDATE zimbeta SET zim_st = '3' WHERE zim_id = 900001");
        c.setProgramUser(QString()); // logged out
        c.exec("UPDATE zimbeta SET zim_st = '4' WHERE zim_id = 900001");
        const PgRows rows = TestDatabase::query(
            admin.get(), "SELECT coalesce(his_usuario_id::text, '-') || ' ' || his_usuario "
                         "FROM historico ORDER BY his_id");
        QCOMPARE(rows.size(), 4);
        QCOMPARE(*rows[0][0], QString("- "));
        QCOMPARE(*rows[1][0], QString("7 ANA"));
        QCOMPARE(*rows[2][0], QString("8 BIA"));
        QCOMPARE(*rows[3][0], QString("- "));
    }

    // The workstation's name as the server gets it (and the history records it).
    void applicationName_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << "ESTACAO-3" << QByteArray("ESTACAO-3");
        QTest::newRow("none") << "" << QByteArray("Zimbeta");
        QTest::newRow("blanks only") << "  " << QByteArray("Zimbeta");
        QTest::newRow("accents and controls")
            << QString::fromUtf8("caixa-ção\t1") << QByteArray("caixa-??o?1");
        QTest::newRow("control character") << QString("pc") + QChar(7) << QByteArray("pc?");
        QTest::newRow("long") << QString(100, 'a') << QByteArray(63, 'a');
    }
    void applicationName()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, expected);
        QCOMPARE(PgConnection::applicationNameFor(host), expected);
    }
    void applicationNameIsTheWorkstation()
    {
        PgConnection c;
        c.setParams(DataModuleFixture::paramsFor(server, db->name(), db->password()));
        c.open();
        QCOMPARE(c.exec("SELECT current_setting('application_name')").rows.at(0).at(0),
                 Value(QString::fromLatin1(PgConnection::workstationName())));
        QCOMPARE(PgConnection::workstationName(),
                 PgConnection::applicationNameFor(QSysInfo::machineHostName()));
    }

    // A server that stops answering in the middle of a statement (the connection stays
    // open and acknowledged) holds the caller no longer than the statement deadline; the
    // connection then counts as lost, and opens again once the server answers.
    void stalledServerMeetsTheDeadline()
    {
        TcpProxy proxy(db->host(), db->port());
        QVERIFY(proxy.listening());
        PgConnection c;
        c.setParams(DataModuleFixture::paramsFor(proxy.address(), db->name(), db->password()));
        c.setStatementTimeout(700);
        c.open();
        QCOMPARE(c.exec("SELECT 1").rows.size(), 1);
        proxy.stall();
        QElapsedTimer t;
        t.start();
        try {
            c.exec("SELECT $1::text", {QString("x")});
            QFAIL("a stalled statement returned");
        } catch (const DbError &e) {
            QVERIFY(e.timedOut());
            QVERIFY(e.connectionLost());
        }
        QVERIFY2(t.elapsed() >= 650 && t.elapsed() < 5000,
                 qPrintable(QString::number(t.elapsed())));
        QVERIFY(!c.isOpen());
        proxy.forward();
        c.open();
        QCOMPARE(c.exec("SELECT 2").rows.at(0).at(0), Value("2"));
    }

    // A statement the server is still working on at the deadline is cancelled there, so
    // the server does not go on with work whose answer no one reads.
    void slowStatementIsCancelledAtTheDeadline()
    {
        PgConnection c;
        c.setParams(DataModuleFixture::paramsFor(server, db->name(), db->password()));
        c.setStatementTimeout(500);
        c.open();
        const QString pid = *c.exec("SELECT pg_backend_pid()").rows.at(0).at(0);
        QVERIFY_THROWS_EXCEPTION(DbError, c.exec("SELECT pg_sleep(60)"));
        std::unique_ptr<PGconn, PgConnCloser> admin(db->connect());
        QTRY_VERIFY_WITH_TIMEOUT(
            TestDatabase::query(admin.get(),
                                "SELECT 1 FROM pg_stat_activity WHERE pid = $1::int AND "
                                "query LIKE 'SELECT pg_sleep%' AND state = 'active'",
                                {pid})
                .isEmpty(),
            5000);
    }

    // A statement awaited on the thread that runs the windows asks the waiter, once it has
    // run a moment, whether to go on. Code the waiter runs meanwhile can read the
    // connection but not use it (refused, never a deadlock); a waiter that gives up ends
    // the statement as cancelled. A statement on another thread is not waited that way.
    void windowThreadWaitsThroughTheWaiter()
    {
        struct Waiter : StatementWaiter {
            PgConnection &c;
            int &asked;
            QStringList &nested;
            int giveUpAt;
            Waiter(PgConnection &c, int &asked, QStringList &nested, int giveUpAt)
                : c(c)
                , asked(asked)
                , nested(nested)
                , giveUpAt(giveUpAt)
            {}
            bool keepWaiting() override
            {
                if (++asked == 1) {
                    try {
                        c.exec("SELECT 1");
                        nested << "ran";
                    } catch (const DbError &e) {
                        nested << e.sqlState();
                    }
                    nested << (c.isOpen() ? "open" : "closed");
                    c.close(); // left to the statement's end
                    nested << (c.isOpen() ? "open" : "closed");
                }
                if (asked == giveUpAt)
                    c.cancelRunning();
                return asked != giveUpAt;
            }
        };
        int made = 0, asked = 0, giveUpAt = 0;
        QStringList nested;
        PgConnection::setWindowWaiter([&](PgConnection &conn) {
            ++made;
            return std::make_unique<Waiter>(conn, asked, nested, giveUpAt);
        });
        const std::shared_ptr<void> uninstall(nullptr,
                                              [](void *) { PgConnection::setWindowWaiter({}); });
        PgConnection c;
        c.setParams(DataModuleFixture::paramsFor(server, db->name(), db->password()));
        c.open();

        // Waited out: the answer comes as ever.
        QCOMPARE(c.exec("SELECT 7 FROM pg_sleep(1)").rows.at(0).at(0), Value("7"));
        QCOMPARE(made, 1);
        QVERIFY(asked > 1);
        QCOMPARE(nested, (QStringList{"55006", "open", "open"}));
        QVERIFY(c.isOpen());

        // Given up: cancelled at once, the connection closed, to be opened again.
        asked = 0;
        giveUpAt = 3;
        try {
            c.exec("SELECT pg_sleep(60)");
            QFAIL("the statement went on after the waiter gave up");
        } catch (const DbError &e) {
            QVERIFY(e.cancelled());
            QVERIFY(!e.connectionLost());
            QVERIFY(!e.timedOut());
            QCOMPARE(e.sqlState(), QString("57014"));
        }
        QCOMPARE(made, 2);
        QCOMPARE(asked, 3);
        QVERIFY(!c.isOpen());
        c.open();
        QCOMPARE(c.exec("SELECT 8").rows.at(0).at(0), Value("8"));

        // A worker's statement waits on its own thread, without a waiter.
        giveUpAt = 1;
        QString workerResult;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            try {
                workerResult = *c.exec("SELECT 9 FROM pg_sleep(1)").rows.at(0).at(0);
            } catch (const DbError &e) {
                workerResult = e.message();
            }
        }));
        worker->start();
        QVERIFY(worker->wait(30000));
        QCOMPARE(workerResult, QString("9"));
        QCOMPARE(made, 2);
    }

    // Long site time-outs: a month of statement time still counts in milliseconds (an int
    // ran out at 24.8 days, and every statement failed at once), and the longest connect
    // time-out keeps the keep-alive settings within what the kernel takes.
    void longTimeoutsFromTheSite_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("seconds");
        QTest::addColumn<qint64>("deadlineMs");
        QTest::newRow("statement, 24.9 days") << QByteArray("ZIMBETA_STATEMENT_TIMEOUT")
                                              << QByteArray("2147484") << qint64(2147484000);
        QTest::newRow("statement, thirty days") << QByteArray("ZIMBETA_STATEMENT_TIMEOUT")
                                                << QByteArray("2592000") << qint64(2592000000);
        QTest::newRow("connect, an hour")
            << QByteArray("ZIMBETA_CONNECT_TIMEOUT") << QByteArray("3600") << qint64(30000);
        QTest::newRow("connect, refused beyond an hour")
            << QByteArray("ZIMBETA_CONNECT_TIMEOUT") << QByteArray("40000") << qint64(30000);
    }
    void longTimeoutsFromTheSite()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, seconds);
        QFETCH(qint64, deadlineMs);
        qputenv(variable.constData(), seconds);
        SiteSettings::reload();
        const std::shared_ptr<void> restore(nullptr, [variable](void *) {
            qunsetenv(variable.constData());
            SiteSettings::reload();
        });
        PgConnection c;
        c.setParams(DataModuleFixture::paramsFor(server, db->name(), db->password()));
        QCOMPARE(c.statementTimeout(), deadlineMs);
        c.open();
        QCOMPARE(c.exec("SELECT 1").rows.at(0).at(0), Value("1"));
    }

    void notifications()
    {
        PgConnection listener, writer;
        listener.setParams(DataModuleFixture::paramsFor(server, db->name(), db->password()));
        writer.setParams(listener.params());
        listener.open();
        writer.open();
        listener.listen("pulsezimbeta");
        QVERIFY(listener.waitForNotifications(50).isEmpty());
        writer.exec("INSERT INTO ZIMBETA (ZIM_ST) VALUES ($1)", {QString("0")});
        const auto notes = listener.waitForNotifications(5000);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.at(0).channel, QString("pulsezimbeta"));
    }

    // Values are converted when read: whatever the order, however often, and after the
    // statement's other copies are gone, each reads in the program's form.
    void valuesReadLazily()
    {
        PgConnection c;
        c.setParams(DataModuleFixture::paramsFor(server, db->name(), db->password()));
        c.open();
        const QStringList texts{"O'BRIEN",     "a`b´c",        "say \"hi\"",
                                "C:\\temp\\x", "100% _under_", "x'; DROP TABLE clientes; --",
                                "$1 $$ $n$",   "Ωμέγα 漢字 😀", "  a \t b  "};
        QList<Value> params;
        for (const QString &t : texts)
            params << t;
        QString sql = "SELECT t, d, ts, m, n, ch, b, i FROM (VALUES ";
        QStringList rows;
        for (int i = 0; i < texts.size(); ++i)
            rows << QStringLiteral("($%1::text, DATE '2026-12-14' + %2, TIMESTAMP '2026-12-14 "
                                   "08:05:09.5' + %2 * interval '1 hour', (%2 * -1234.5)::money, "
                                   "%2 * 1.5::numeric, 'x'::char(3), mod(%2, 2) = 0, %2)")
                        .arg(i + 1)
                        .arg(i);
        sql += rows.join(", ") +
               ", (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)) AS v(t, d, ts, "
               "m, n, ch, b, i) ORDER BY i NULLS LAST";
        PgRowList lazy;
        {
            const PgResult r = c.exec(sql, params);
            QCOMPARE(r.fields.size(), 8);
            lazy = r.rows;
        }
        QCOMPARE(lazy.size(), texts.size() + 1);
        for (int pass = 0; pass < 2; ++pass)
            for (int i = texts.size() - 1; i >= 0; --i) {
                const Row row = lazy.at(i);
                QCOMPARE(row.at(0), Value(texts.at(i)));
                QCOMPARE(row.at(1), Value(QDate(2026, 12, 14).addDays(i).toString("dd/MM/yyyy")));
                QCOMPARE(row.at(2), Value(QDateTime(QDate(2026, 12, 14), QTime(8, 5, 9))
                                              .addSecs(3600 * i)
                                              .toString("dd/MM/yyyy hh:mm:ss")));
                QCOMPARE(row.at(3), Value(i ? QString::number(-1234.5 * i, 'f', 2).replace('.', ',')
                                            : QString("0,00")));
                QCOMPARE(row.at(4), Value(QString::number(1.5 * i, 'f', 1).replace('.', ',')));
                QCOMPARE(row.at(5), Value(QString("x")));
                QCOMPARE(row.at(6), Value(QString(i % 2 ? "False" : "True")));
                QCOMPARE(lazy.value(i, 7), Value(QString::number(i)));
            }
        for (const Value &v : lazy.at(texts.size()))
            QCOMPARE(v, Value());
        int seen = 0;
        for (const Row &row : lazy)
            seen += row.size() == 8;
        QCOMPARE(seen, lazy.size());
    }

    // A figure counted apart from the window: a run supersedes the one before it, whose
    // answer never comes, however it ends; a failure comes with the server's words.
    void backgroundRunsSupersedeEachOther()
    {
        const PgConnection::Params params =
            DataModuleFixture::paramsFor(server, db->name(), db->password());
        BackgroundQuery q;
        QList<std::pair<int, QString>> answers;
        QStringList failures, states;
        connect(&q, &BackgroundQuery::finished, this, [&](int run, const PgResult &r) {
            answers << std::pair{run, r.rows.value(0, 0).value_or(QString())};
        });
        connect(&q, &BackgroundQuery::failed, this,
                [&](int, const QString &message, const QString &state) {
                    failures << message;
                    states << state;
                });
        q.run(params, {"SELECT 1 FROM pg_sleep(0.3)", {}});
        QTest::qWait(50); // the first is on the server
        const int second = q.run(params, {"SELECT $1::int * 2", {QString("21")}});
        QVERIFY(q.pending());
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.at(0), (std::pair{second, QString("42")}));
        QVERIFY(!q.pending());
        // One that is already answered on its way is dropped as well.
        q.run(params, {"SELECT 3", {}});
        const int fourth = q.run(params, {"SELECT 4", {}});
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers.at(1), (std::pair{fourth, QString("4")}));
        q.run(params, {"SELECT 1/0", {}});
        QTRY_COMPARE(failures.size(), 1);
        QVERIFY(failures.at(0).contains("division by zero"));
        QCOMPARE(states.at(0), QString("22012"));
        // Cancelled: nothing comes.
        q.run(params, {"SELECT 5 FROM pg_sleep(0.2)", {}});
        q.cancel();
        QVERIFY(!q.pending());
        QTest::qWait(500);
        QCOMPARE(answers.size(), 2);
        QCOMPARE(failures.size(), 1);
        const std::unique_ptr<PGconn, PgConnCloser> check(db->connect());
        QCOMPARE(db->query(check.get(), "SELECT count(*) FROM pg_stat_activity WHERE "
                                        "query LIKE 'SELECT 1 FROM pg_sleep%' AND state = "
                                        "'active'")
                     .value(0)
                     .value(0),
                 Value("0"));
    }

    // A statement that comes back is prepared on the connection: it keeps giving the
    // right rows for each run's values, again after the connection is opened anew, and
    // after the table changed under it.
    void statementsThatComeBackArePrepared()
    {
        PgConnection c;
        c.setParams(DataModuleFixture::paramsFor(server, db->name(), db->password()));
        c.open();
        c.exec("DROP TABLE IF EXISTS prep_t");
        c.exec("CREATE TABLE prep_t (a int)");
        c.exec("INSERT INTO prep_t SELECT generate_series(1, 5)");
        const QString sql = "SELECT * FROM prep_t WHERE a <= $1 ORDER BY a";
        const auto count = [&](int upTo) {
            return c.exec(sql, {QString::number(upTo)}).rows.size();
        };
        const auto prepared = [&] {
            return c.exec("SELECT count(*) FROM pg_prepared_statements").rows.value(0, 0);
        };
        QCOMPARE(count(1), 1);
        QCOMPARE(prepared(), Value("0")); // once is not worth it
        for (int n = 2; n <= 5; ++n)
            QCOMPARE(count(n), n);
        QCOMPARE(prepared(), Value("2")); // this one and the count of them
        // The table changes under it: the next run still answers, with the new column.
        c.exec("ALTER TABLE prep_t ADD COLUMN b text DEFAULT 'x'");
        const PgResult after = c.exec(sql, {"3"});
        QCOMPARE(after.rows.size(), 3);
        QCOMPARE(after.fields.size(), 2);
        QCOMPARE(after.rows.value(2, 1), Value("x"));
        // A new connection starts with none prepared.
        c.close();
        c.open();
        QCOMPARE(count(4), 4);
        QCOMPARE(count(4), 4);
        QCOMPARE(prepared(), Value("1"));
        c.exec("DROP TABLE prep_t");
    }

private:
    std::unique_ptr<TestDatabase> db;
    QString server;
};

QTEST_GUILESS_MAIN(TestPgConnection)
#include "tst_pgconnection.moc"
