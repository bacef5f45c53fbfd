// zimbeta calendar-server over real sockets: the feed's answers (200, 304, 404, 405), a
// revoked link, and hostile requests answered or closed without harm.

#include "registers/CalendarTokens.h"
#include "reports/CalendarServer.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>

namespace {

struct Reply {
    int status = 0;                        // 0: the connection closed without an answer
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    bool closed = false;
};

// Without the blank line that ends the headers, status stays 0 even if some bytes arrived; only
// `closed` is filled in.
Reply parse(const QByteArray &raw, bool closed)
{
    Reply r;
    r.closed = closed;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return r;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    // "HTTP/1.1 304 Not Modified" gives "304" as its second word. A missing or non-numeric word
    // becomes 0, the same as no answer.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.status = first.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a name before the colon are skipped. A header sent twice keeps its last
        // value, since insert replaces.
        if (colon > 0)
            r.headers.insert(lines[i].left(colon).trimmed().toLower(),
                             lines[i].mid(colon + 1).trimmed());
    }
    // The body is whatever follows the blank line, with no check against Content-Length and no
    // decoding of chunks.
    r.body = raw.mid(end + 4);
    return r;
}

} // namespace

// The tests share one server, one database and its rows, and Qt Test runs them in the order
// declared. notModified() leaves appointment 5 cancelled and revoked() leaves technician 3 without
// a link, so the tests after it use only Ana's.
class TestCalendarServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(db.available(), qPrintable(db.error()));
        // A connection apart from the server's, used to change rows while the server is running.
        raw.reset(db.connect());
        TestDatabase::query(raw.get(), "INSERT INTO habilidades (hab_id, hab_login) VALUES "
                                       "(2, 'ANA'), (3, 'BRUNO')");
        // Dates are relative to the current day so that the rows keep their place in the feed's
        // window. Ana's feed should hold 6 and 5; 7 is 40 days back, outside the window, and 8
        // belongs to the other technician.
        TestDatabase::query(raw.get(),
                            "INSERT INTO zimbeta (zim_id, zim_idhabilidade, zim_clinome, "
                            "zim_descricao, zim_hrini, zim_st) VALUES "
                            "(5, 2, 'ACME', 'VISITA', current_date + 1 + time '09:00', '0'), "
                            "(6, 2, 'ACME', 'VOLTA', current_date - 2 + time '14:00', '2'), "
                            "(7, 2, 'ACME', 'ANTIGA', current_date - 40 + time '14:00', '0'), "
                            "(8, 3, 'ACME', 'OUTRO', current_date + 1 + time '10:00', '0')");
        ana = saveToken(2);
        bruno = saveToken(3);
        CalendarServerSettings &s = settings;
        // Port 0 lets the system pick a free one; server.port() then tells which.
        s.port = 0;
        // Short, so that the slow clients of hostile() are closed well within the time exchange()
        // waits for them.
        s.idleTimeoutSeconds = 1;
        s.maxRequestBytes = 8192;
        s.maxConnectionsPerAddress = 4;
        s.database = {
            {"Database", db.name()},     {"User_Name", db.user()},
            {"Password", db.password()}, {"Server", QString("%1:%2").arg(db.host()).arg(db.port())},
            {"CharacterSet", "UTF8"},    {"DriverID", "PG"}};
        QString error;
        QVERIFY2(server.start(s, &error), qPrintable(error));
        QVERIFY(server.port() > 0);
    }
    void cleanupTestCase() { server.stop(); }

    // The technician's calendar: the events of the window of the link's owner only, as a
    // calendar reads them, with what a calendar program needs to poll it.
    void servesTheCalendar()
    {
        const Reply r = get(path(ana));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.headers.value("content-type"), QByteArray("text/calendar; charset=utf-8"));
        QCOMPARE(r.headers.value("cache-control"), QByteArray("private, max-age=300"));
        QVERIFY2(QRegularExpression("^W/\"[0-9a-f]{40}\"$")
                     .match(QString::fromLatin1(r.headers.value("etag")))
                     .hasMatch(),
                 r.headers.value("etag").constData());
        // In start order, not by number: 6 was two days ago, 5 is tomorrow.
        QCOMPARE(uidsOf(r.body), QStringList({"zimbeta-6", "zimbeta-5"}));
        // HEAD: the same headers, no body.
        const Reply head = exchange("HEAD " + path(ana) +
                                    " HTTP/1.1\r\nHost: x\r\n"
                                    "Connection: close\r\n\r\n");
        QCOMPARE(head.status, 200);
        QCOMPARE(head.headers.value("etag"), r.headers.value("etag"));
        QCOMPARE(head.body, QByteArray());
    }

    // Polled with the tag of what it has: 304 until something changes.
    void notModified()
    {
        const QByteArray tag = get(path(ana)).headers.value("etag");
        Reply r = get(path(ana), tag);
        QCOMPARE(r.status, 304);
        QCOMPARE(r.body, QByteArray());
        QCOMPARE(r.headers.value("etag"), tag);
        // If-None-Match may carry a list; a match in second place is enough.
        QCOMPARE(get(path(ana), "\"other\", " + tag).status, 304);
        // Another technician's tag is not this one's.
        QCOMPARE(get(path(bruno), tag).status, 200);

        TestDatabase::query(raw.get(), "UPDATE zimbeta SET zim_st = '5' WHERE zim_id = 5");
        // The old tag no longer matches after the update, so the whole calendar comes again under
        // a new tag, which in turn gives 304.
        r = get(path(ana), tag);
        QCOMPARE(r.status, 200);
        QVERIFY(r.headers.value("etag") != tag);
        QVERIFY(r.body.contains("STATUS:CANCELLED"));
        QCOMPARE(get(path(ana), r.headers.value("etag")).status, 304);
    }

    // Anything but a live link: the same bare 404, whatever was wrong; each a miss of
    // the client's address.
    void notFound_data()
    {
        QTest::addColumn<QByteArray>("target");
        // Data functions run after initTestCase(), so the token already exists here.
        const QByteArray t = ana.toLatin1();
        // Well formed but never saved, so only the lookup can refuse it.
        QTest::newRow("unknown link") << path(NewFeedToken().text);
        QTest::newRow("not a token") << QByteArray("/agenda/abc.ics");
        QTest::newRow("root") << QByteArray("/");
        QTest::newRow("a file of the system") << QByteArray("/etc/passwd");
        // The rows from here to "other extension" carry Ana's live token. A server that tidied the
        // path or ignored case would find her calendar and answer 200, so they require the target
        // to be matched as sent.
        QTest::newRow("dot segments") << QByteArray("/agenda/../agenda/" + t + ".ics");
        QTest::newRow("encoded dot segments") << QByteArray("/agenda/%2e%2e/agenda/" + t + ".ics");
        QTest::newRow("double slash") << QByteArray("/agenda//" + t + ".ics");
        QTest::newRow("trailing slash") << QByteArray("/agenda/" + t + ".ics/");
        QTest::newRow("encoded NUL") << QByteArray("/agenda/" + t + ".ics%00");
        QTest::newRow("other case") << QByteArray("/AGENDA/" + t + ".ics");
        QTest::newRow("other extension") << QByteArray("/agenda/" + t + ".ICS");
        QTest::newRow("absolute form") << QByteArray("http://evil.example/agenda/x.ics");
    }
    void notFound()
    {
        QFETCH(QByteArray, target);
        // The key is the character 4 followed by the four bytes of 127.0.0.1. The length has to be
        // given, since the zero bytes would otherwise end the string after two. Misses add up
        // across the rows, so the test compares with the count before its own request.
        const int before = server.misses().count(QByteArray("4\x7f\0\0\x01", 5));
        const Reply r = get(target);
        QCOMPARE(r.status, 404);
        QCOMPARE(r.body, QByteArray("404 Not Found\n"));
        QVERIFY(!r.headers.contains("etag"));
        QCOMPARE(server.misses().count(QByteArray("4\x7f\0\0\x01", 5)), before + 1);
    }

    // A revoked link is a link never made.
    void revoked()
    {
        const QString carla = saveToken(3); // replaces Bruno's
        QCOMPARE(get(path(bruno)).status, 404);
        QCOMPARE(get(path(carla)).status, 200);
        // The row goes while the server runs, and the very next request must miss: a link that
        // worked a moment ago may not be remembered.
        TestDatabase::query(raw.get(), "DELETE FROM calendario_tokens WHERE tok_habilidade = 3");
        const Reply r = get(path(carla));
        QCOMPARE(r.status, 404);
        QCOMPARE(r.body, QByteArray("404 Not Found\n"));
    }

    void otherMethods_data()
    {
        QTest::addColumn<QByteArray>("method");
        for (const char *m : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"})
            QTest::newRow(m) << QByteArray(m);
    }
    void otherMethods()
    {
        QFETCH(QByteArray, method);
        const Reply r = exchange(method + ' ' + path(ana) +
                                 " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n"
                                 "Connection: close\r\n\r\n");
        QCOMPARE(r.status, 405);
        QCOMPARE(r.headers.value("allow"), QByteArray("GET, HEAD"));
        QVERIFY(!r.body.contains("BEGIN:VCALENDAR"));
    }

    // Requests meant to hurt: refused or closed, never a calendar, and the server goes
    // on serving.
    void hostile_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("waitsForClose"); // the client stops sending
        // Hides the member get() inside this function. It stops after the Host line without the
        // closing blank line, so each row decides whether and how the headers end.
        const QByteArray get = "GET " + path(ana) + " HTTP/1.1\r\nHost: x\r\n";
        QTest::newRow("huge header")
            << QByteArray(get + "X-Big: " + QByteArray(65536, 'a') + "\r\n\r\n") << false;
        QByteArray many = get;
        // About 20,900 bytes in all, well past the 8192 allowed, though each line is tiny.
        for (int i = 0; i < 2000; ++i)
            many += "X-" + QByteArray::number(i) + ": b\r\n";
        QTest::newRow("many headers") << QByteArray(many + "\r\n") << false;
        QTest::newRow("huge path")
            << "GET /agenda/" + QByteArray(100000, 'a') + ".ics HTTP/1.1\r\nHost: x\r\n\r\n"
            << false;
        QTest::newRow("garbage") << QByteArray(
                                        "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n")
                                 << false;
        QTest::newRow("no version") << QByteArray("GET " + path(ana) + "\r\n\r\n") << false;
        // Nothing more is sent, so only the server's idle timeout of one second can end this
        // connection.
        QTest::newRow("slow client, headers never end") << get << true;
        QTest::newRow("slow client, half a line") << QByteArray("GET /agen") << true;
        QTest::newRow("body on a GET, chunked and sized")
            << get +
                   "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"
            << false;
    }
    void hostile()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, waitsForClose);
        // Both times are upper limits; exchange() returns as soon as the server closes.
        const Reply r = exchange(request, waitsForClose ? 15000 : 10000);
        // Checked first, because a wait that ran out also gives status 0 and would pass the next
        // check.
        QVERIFY2(r.closed, "the server kept the connection");
        QVERIFY2(r.status != 200 && !r.body.contains("BEGIN:VCALENDAR"),
                 qPrintable(QString::number(r.status)));
        QCOMPARE(get(path(ana)).status, 200);
    }

    // One address holds at most its share of the connections: the next one is turned
    // away while the others stay, and another address is served meanwhile. (A server of
    // its own, whose idle connections are not closed during the test.)
    void connectionsPerAddress()
    {
        CalendarServer patient;
        CalendarServerSettings s = settings;
        s.idleTimeoutSeconds = 300;
        s.maxConnectionsPerAddress = 2;
        QString error;
        QVERIFY2(patient.start(s, &error), qPrintable(error));
        // Holds the sockets open until the test ends; closing one would free a place.
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 2; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost("127.0.0.1", quint16(patient.port()));
            QVERIFY(idle.back()->waitForConnected(5000));
        }
        const Reply turnedAway = get(path(ana), {}, patient.port());
        QVERIFY(turnedAway.closed);
        QVERIFY(turnedAway.status != 200);
        // Other addresses are not held up by it.
        QTcpSocket other;
        // Binding the source address makes the server see a different client, though both ends are
        // on this machine.
        other.bind(QHostAddress("127.0.0.2"));
        other.connectToHost("127.0.0.1", quint16(patient.port()));
        QVERIFY(other.waitForConnected(5000));
        other.write("GET " + path(ana) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QByteArray got;
        while (other.state() == QAbstractSocket::ConnectedState && other.waitForReadyRead(10000))
            got += other.readAll();
        // Takes the bytes that arrived together with the close, after which the loop no longer
        // runs.
        got += other.readAll();
        QCOMPARE(parse(got, true).status, 200);
    }

    // The slowing of misses: free at first, then waits that double up to a ceiling, per
    // address, forgotten after a quiet while; a hit in between does not reset it.
    void slowingOfMisses()
    {
        // The tracker is given its time in milliseconds by the caller, so the test moves the clock
        // without sleeping.
        MissTracker t;
        const QByteArray a("4\x0a\0\0\x01", 5), b("4\x0a\0\0\x02", 5);
        QList<int> delays;
        for (int i = 0; i < 12; ++i)
            delays << t.miss(a, 1000 + i);
        // Five misses are free, the sixth waits 250 ms and each one after it twice as long; after
        // 4000 the next would be 8000 and is held at 5000.
        QCOMPARE(delays, (QList<int>{0, 0, 0, 0, 0, 250, 500, 1000, 2000, 4000, 5000, 5000}));
        QCOMPARE(t.miss(b, 2000), 0);
        QCOMPARE(t.count(a), 12);
        // The last miss of this address was at 1011, so this one comes 89 ms after the forgetting
        // time has run out and counts as a first.
        QCOMPARE(t.miss(a, 1000 + MissTracker::forgetAfterMs + 100), 0);
        // Bounded: a flood of addresses never grows it past its size.
        for (int i = 0; i < MissTracker::maxAddresses + 50; ++i)
            t.miss(QByteArray::number(i), 5000);
        QVERIFY(t.size() <= MissTracker::maxAddresses);
    }

    // The command, as the service runs it: settings from the environment, serving until
    // SIGTERM, which ends it with 0; settings refused, a database it cannot reach or an
    // address it cannot take end it at once with the report command's statuses.
    void command_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status"); // -1: serves
        QTest::newRow("serves") << ""
                                << "" << -1;
        QTest::newRow("port out of range") << "ZIMBETA_CALENDAR_SERVER_PORT"
                                           << "70000" << 2;
        QTest::newRow("wrong password") << "ZIMBETA_CALENDAR_SERVER_PASSWORD"
                                        << "errada" << 3;
        QTest::newRow("not an address") << "ZIMBETA_CALENDAR_SERVER_ADDRESS"
                                        << "localhost" << 2;
        // "taken" is not an environment variable but a mark for command(), which then keeps the
        // port occupied.
        QTest::newRow("address taken") << "taken"
                                       << "" << 4;
    }
    void command()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(int, status);
        // Listening without a port number gets a free one. Closed again, it is left for the
        // command to take; for "taken" it stays open until the function returns, so the command
        // finds it in use.
        QTcpServer probe; // a free port, or the one taken
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        if (variable != u"taken")
            probe.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZIMBETA_CONF", "/no/such/zimbeta.conf");
        env.insert("ZIMBETA_DB_NAME", db.name());
        env.insert("ZIMBETA_CALENDAR_SERVER_DATABASE",
                   QString("%1:%2").arg(db.host()).arg(db.port()));
        env.insert("ZIMBETA_CALENDAR_SERVER_USER", db.user());
        env.insert("ZIMBETA_CALENDAR_SERVER_PASSWORD", db.password());
        env.insert("ZIMBETA_CALENDAR_SERVER_PORT", QString::number(port));
        // Set after the working values, so it replaces one of them: with "port out of range",
        // 70000 takes the place of the free port.
        if (!variable.isEmpty() && variable != u"taken")
            env.insert(variable, value);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZIMBETA_EXE), {"calendar-server"});
        QVERIFY(p.waitForStarted());
        if (status >= 0) {
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), status);
            QVERIFY(!p.readAllStandardError().isEmpty());
            return;
        }
        // Serving once it says so.
        QByteArray said;
        // The condition is evaluated again and again, and each read returns only what is new.
        // Adding up the pieces finds the word even when it arrives in two parts.
        QTRY_VERIFY2_WITH_TIMEOUT((said += p.readAllStandardError()).contains("servindo"),
                                  said.constData(), 20000);
        QCOMPARE(get(path(ana), {}, port).status, 200);
        QCOMPARE(get("/", {}, port).status, 404);
        p.terminate();
        QVERIFY(p.waitForFinished(20000));
        // terminate() sends SIGTERM. A process that died of the signal would count as a crash
        // exit, so a normal exit shows that the command handled it.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

private:
    // Gives the technician a new link, replacing the one before. Only the hash goes into the
    // statement, so the returned text is the test's only copy of the link.
    QString saveToken(int user)
    {
        const FeedToken t = NewFeedToken();
        const SqlStatement s = FeedTokenSaveStatement(user, t.hash);
        TestDatabase::query(
            raw.get(), s.sql,
            {s.params.value(0).value_or(QString()), s.params.value(1).value_or(QString())});
        return t.text;
    }
    static QByteArray path(const QString &token) { return "/agenda/" + token.toLatin1() + ".ics"; }
    Reply get(const QByteArray &target, const QByteArray &ifNoneMatch = {}, int port = 0)
    {
        QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: agenda\r\n";
        if (!ifNoneMatch.isEmpty())
            request += "If-None-Match: " + ifNoneMatch + "\r\n";
        // exchange() reads until the server closes, so the request asks for that; a connection
        // kept alive would hold it until a timeout.
        return exchange(request + "Connection: close\r\n\r\n", 10000, port);
    }
    // Sends the bytes and reads until the server closes (or `waitMs` pass).
    Reply exchange(const QByteArray &request, int waitMs = 10000, int port = 0)
    {
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", quint16(port ? port : server.port()));
        // No connection gives status 0 with `closed` false, unlike a server that accepted and then
        // hung up.
        if (!socket.waitForConnected(5000))
            return {};
        socket.write(request);
        socket.waitForBytesWritten(5000);
        QByteArray got;
        QElapsedTimer waited;
        waited.start();
        while (socket.state() == QAbstractSocket::ConnectedState && waited.elapsed() < waitMs) {
            // Waits in short slices so that the time limit is checked between them. A slice
            // without data is no reason to stop, so its result is ignored.
            socket.waitForReadyRead(100);
            got += socket.readAll();
        }
        got += socket.readAll();
        return parse(got, socket.state() != QAbstractSocket::ConnectedState);
    }
    // Reads the calendar with an independent parser and returns the UIDs in file order, without
    // the part from the @ on: the site id differs between databases.
    static QStringList uidsOf(const QByteArray &body)
    {
        QTemporaryFile f;
        if (!f.open())
            return {};
        f.write(body);
        // Another process opens the file by name, so the bytes must have left this one's buffer
        // first.
        f.flush();
        QProcess p;
        // Debian's interpreter, which holds Debian's python3-icalendar.
        p.start("/usr/bin/python3",
                {"-c",
                 "import sys\nfrom icalendar import Calendar\n"
                 "c = Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                 "print(' '.join(str(e['UID']).split('@')[0] for e in c.walk('VEVENT')))",
                 f.fileName()});
        // On failure the reader's error text is returned as the only entry, so the failed
        // comparison shows it.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return {QString::fromUtf8(p.readAllStandardError())};
        return QString::fromUtf8(p.readAllStandardOutput())
            .simplified()
            .split(' ', Qt::SkipEmptyParts);
    }

    // Members are destroyed in reverse order, so the server and the raw connection go before the
    // database they use.
    TestDatabase db;
    std::unique_ptr<PGconn, PgConnCloser> raw;
    CalendarServerSettings settings;
    CalendarServer server;
    QString ana, bruno;
};

QTEST_GUILESS_MAIN(TestCalendarServer)
#include "tst_calendarserver.moc"
