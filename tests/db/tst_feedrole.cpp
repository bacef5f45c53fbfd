// The calendar feed's role of db/roles.sql: made by the script run as a site would, it
// reads what a technician's calendar is made of and nothing else, and writes nothing.

#include "appointments/CalendarExport.h"
#include "registers/CalendarTokens.h"
#include "reports/CalendarFeed.h"
#include "support/TestDatabase.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

namespace {

// The SQLSTATE a statement fails with, or an empty text when it runs.
QString failureOf(PGconn *conn, const QString &sql, const QList<Value> &params = {})
{
    // values holds bare pointers into the byte arrays of texts, so texts has to live until the
    // call below returns. A Value without content becomes a null pointer, which libpq sends as SQL
    // NULL, while an empty text stays an empty text.
    QList<QByteArray> texts;
    QList<const char *> values;
    for (const Value &v : params) {
        texts << (v ? v->toUtf8() : QByteArray());
        values << (v ? texts.constLast().constData() : nullptr);
    }
    // The null type list leaves the parameter types to the server, and the deleter frees the
    // result on both ways out.
    std::unique_ptr<PGresult, decltype(&PQclear)> res(
        PQexecParams(conn, sql.toUtf8().constData(), int(values.size()), nullptr,
                     values.constData(), nullptr, nullptr, 0),
        &PQclear);
    const ExecStatusType status = PQresultStatus(res.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return {};
    return QString::fromLatin1(PQresultErrorField(res.get(), PG_DIAG_SQLSTATE));
}

} // namespace

// Qt Test runs initTestCase first and cleanupTestCase last. raw is the connection that prepares
// and clears away, feed is the one logged in as the restricted role, and the tests in between
// judge that role by the SQLSTATE failureOf() gives back.
class TestFeedRole : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(db.available(), qPrintable(db.error()));
        // Roles belong to the whole cluster, which other test programs share.
        const QString tag = QString::number(QRandomGenerator::global()->generate64(), 16);
        // The names are lower-case letters, digits and underscores, so cleanupTestCase can put
        // them into SQL without quoting.
        role = "zbt_app_" + tag;
        feedRole = "zbt_feed_" + tag;
        // The space and the apostrophe make the password one that breaks careless quoting, in the
        // script as well as in a login.
        feedPassword = "feed '" + tag;
        raw.reset(db.connect());
        // The script takes CONNECT from PUBLIC on the cluster's other databases; given
        // back at the end, as the least-privilege test does.
        for (const auto &row : TestDatabase::query(
                 raw.get(), "SELECT datname FROM pg_database "
                            "WHERE datallowconn AND has_database_privilege('public', oid, "
                            "'CONNECT') AND datname <> current_database()"))
            openToPublic << row[0].value_or(QString());
        // Passwords reach psql through its environment, and the argument list carries only names.
        // PGPASSWORD is the variable libpq itself reads, so psql does not stop to ask.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PGPASSWORD", db.password());
        env.insert("ZIMBETA_ROLE_PASSWORD", "app " + tag);
        env.insert("ZIMBETA_FEED_ROLE_PASSWORD", feedPassword);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardInputFile(ZIMBETA_SOURCE_DIR "/db/roles.sql");
        // With stderr merged into stdout, one read gives the errors to report and also lets the
        // password check below cover both streams.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("psql", QStringList{"-X", "-h", db.host(), "-p", QString::number(db.port()), "-U",
                                    db.user(), "-d", db.name(), "-v", "role=" + role, "-v",
                                    "feed_role=" + feedRole, "-f", "-"});
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAll());
        QVERIFY2(p.exitCode() == 0, qPrintable(out));
        QVERIFY2(!out.contains(feedPassword), qPrintable(out));

        TestDatabase::query(raw.get(), "INSERT INTO habilidades (hab_id, hab_login, hab_pass) "
                                       "VALUES (2, 'ANA', 'x')");
        TestDatabase::query(raw.get(), "INSERT INTO clientes (cli_id, cli_fantasia, cli_cnpj) "
                                       "VALUES (10, 'ACME', '00.000.000/0001-00')");
        // The appointment starts now, inside the window readsTheCalendar() asks for, and its key 5
        // comes back there in the UID.
        TestDatabase::query(raw.get(),
                            "INSERT INTO zimbeta (zim_id, zim_idhabilidade, zim_idcliente, "
                            "zim_hrini, zim_descricao, zim_st) VALUES "
                            "(5, 2, 10, now(), 'VISITA', '0')");
        // Only the hash goes to the database. The text is kept for the link, as a reader of the
        // calendar would hold it.
        token = NewFeedToken();
        const SqlStatement save = FeedTokenSaveStatement(2, token.hash);
        QStringList params;
        for (const Value &v : save.params)
            params << v.value_or(QString());
        TestDatabase::query(raw.get(), save.sql, params);

        // The role can log in only once the script has made it. libpq hands back a connection
        // object even for a failed login, so the status has to be asked.
        feed.reset(connectAs(feedRole, feedPassword));
        QVERIFY2(PQstatus(feed.get()) == CONNECTION_OK, PQerrorMessage(feed.get()));
    }

    void cleanupTestCase()
    {
        feed.reset();
        for (const QString &name : std::as_const(openToPublic)) {
            try {
                // A database name cannot be a statement parameter, so it is quoted here with inner
                // quotes doubled: a"b becomes "a""b".
                TestDatabase::query(raw.get(), QString("GRANT CONNECT ON DATABASE \"%1\" TO PUBLIC")
                                                   .arg(QString(name).replace('"', "\"\"")));
            } catch (const std::exception &) {
                // The test databases of other programs come and go: one dropped meanwhile
                // needs nothing back.
            }
        }
        // PostgreSQL refuses to drop a role that still owns objects or holds rights. REASSIGN
        // first saves what it owns, DROP OWNED then removes its grants, and only then can the role
        // go. The try is inside the loop, so trouble with one role still leaves the other its
        // turn.
        for (const QString &r : {role, feedRole}) {
            try {
                for (const char *sql :
                     {"REASSIGN OWNED BY %1 TO CURRENT_USER", "DROP OWNED BY %1", "DROP ROLE %1"})
                    TestDatabase::query(raw.get(), QString(sql).arg(r));
            } catch (const std::exception &e) {
                qWarning("%s", e.what());
            }
        }
    }

    // What the feed asks: whose link a token is, the site's id, and the technician's page.
    void readsTheCalendar()
    {
        // The statement is the program's own, so a column it starts to read without a grant in the
        // script fails here.
        const SqlStatement owner = FeedTokenOwnerStatement(token.hash);
        QCOMPARE(failureOf(feed.get(), owner.sql, owner.params), QString());
        QCOMPARE(failureOf(feed.get(), "SELECT cal_site_id FROM calendario_site"), QString());
        QCOMPARE(failureOf(feed.get(), "SELECT hab_login FROM habilidades WHERE hab_id = 2"),
                 QString());
        AgendaFilter filter;
        filter.user = 2;
        filter.from = QDate::currentDate().addDays(-30);
        filter.to = QDate::currentDate().addDays(90);
        const SqlStatement page = CalendarPageStatement(filter, std::nullopt, 100);
        QCOMPARE(failureOf(feed.get(), page.sql, page.params), QString());

        // And the feed itself on the role: the calendar, then a 304.
        CalendarFeed server({{"Database", db.name()},
                             {"User_Name", feedRole},
                             {"Password", feedPassword},
                             {"Server", QString("%1:%2").arg(db.host()).arg(db.port())},
                             {"CharacterSet", "UTF8"},
                             {"DriverID", "PG"}},
                            1);
        // The link carries the token's text, and the feed has to get from it to the stored hash.
        const QByteArray link = "/agenda/" + token.text.toLatin1() + ".ics";
        const FeedAnswer full = server.answer(link, {});
        QCOMPARE(full.status, 200);
        QVERIFY(full.body.contains("UID:zimbeta-5@"));
        // Sending the first answer's etag back must give 304, which also shows that the tag stays
        // the same while the data does.
        QCOMPARE(server.answer(link, full.etag).status, 304);
    }

    // Everything else is refused by the server.
    void refusesTheRest_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("a client's document") << "SELECT cli_cnpj FROM clientes";
        // A star needs the right on every column, so one withheld column is enough to refuse it.
        QTest::newRow("whole client rows") << "SELECT * FROM clientes";
        QTest::newRow("a user's password") << "SELECT hab_pass FROM habilidades";
        QTest::newRow("a proposal's value") << "SELECT zim_vrproposta FROM zimbeta";
        QTest::newRow("closing notes") << "SELECT zim_obsfechamento FROM zimbeta";
        QTest::newRow("what changed") << "SELECT his_alteracoes FROM historico";
        QTest::newRow("who changed") << "SELECT his_usuario FROM historico";
        QTest::newRow("when a link was made") << "SELECT tok_criado FROM calendario_tokens";
        QTest::newRow("add an appointment") << "INSERT INTO zimbeta (zim_descricao) VALUES ('x')";
        QTest::newRow("move an appointment") << "UPDATE zimbeta SET zim_hrini = now()";
        // Rights are checked before any row is touched, so the refusal does not depend on what the
        // table holds.
        QTest::newRow("delete appointments") << "DELETE FROM zimbeta";
        QTest::newRow("make a link") << "INSERT INTO calendario_tokens (tok_habilidade, tok_hash) "
                                        "VALUES (2, '\\x00')";
        QTest::newRow("revoke a link") << "DELETE FROM calendario_tokens";
        QTest::newRow("change the site id") << "UPDATE calendario_site SET cal_site_id = 'x'";
        // Sequences have rights of their own, apart from those of the table they number.
        QTest::newRow("a key") << "SELECT nextval('zimbeta_zim_id_seq')";
        QTest::newRow("create a table") << "CREATE TABLE public.outra (id integer)";
        // PUBLIC may create temporary tables by default, so this refusal needs that right taken
        // away, not merely left ungranted.
        QTest::newRow("temporary table") << "CREATE TEMP TABLE t (id integer)";
        // Functions too are open to PUBLIC unless that is revoked.
        QTest::newRow("reset the board's counter") << "SELECT pulsezimbeta_reset(0)";
    }
    void refusesTheRest()
    {
        QFETCH(QString, sql);
        const QString state = failureOf(feed.get(), sql);
        // 42501 is insufficient_privilege. Asking for exactly this code keeps a misspelt table
        // (42P01) or column (42703) from passing as a refusal.
        QVERIFY2(state == "42501", qPrintable(state));
    }

private:
    PGconn *connectAs(const QString &user, const QString &pass) const
    {
        // Named variables keep the bytes alive while the array below points into them.
        const QByteArray host = db.host().toUtf8(), port = QByteArray::number(db.port()),
                         u = user.toUtf8(), pw = pass.toUtf8(), name = db.name().toUtf8();
        // Both arrays run in step and end with a null pointer. Since each value travels
        // separately, the password needs no escaping. The caller owns the connection returned.
        const char *keys[] = {"host", "port", "user", "password", "dbname", nullptr};
        const char *values[] = {host.constData(), port.constData(), u.constData(),
                                pw.constData(),   name.constData(), nullptr};
        return PQconnectdbParams(keys, values, 0);
    }

    // Members are destroyed in reverse order, so both connections close before db goes.
    TestDatabase db;
    std::unique_ptr<PGconn, PgConnCloser> raw, feed;
    QString role, feedRole, feedPassword;
    QStringList openToPublic;
    FeedToken token;
};

QTEST_GUILESS_MAIN(TestFeedRole)
#include "tst_feedrole.moc"
