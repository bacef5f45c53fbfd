/*
 * Checks how the settings are built up from three layers: built-in defaults, then the
 * configuration file named by ZIMBETA_CONF, then single ZIMBETA_ environment variables, the later
 * layer winning. The tests set variables or write a temporary file, call SiteSettings::load(), and
 * compare the fields and the problems list, in which a refused value leaves a sentence in
 * Portuguese. The environment belongs to the whole process and is the state the tests share, so
 * init() clears part of it and the data-driven tests unset their own variables before comparing.
 */
#include "foundation/SiteSettings.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestSiteSettings : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row. Variables outlive the test
    // that set them, as the password and time-out of fileThenEnvironment() do, and values from the
    // shell that started the tests would count too. The calendar and host-list variables are not
    // among these names, so the tests that set them must unset them.
    void init()
    {
        for (const char *name :
             {"ZIMBETA_CONF", "ZIMBETA_DB_PASSWORD", "ZIMBETA_DB_PORT", "ZIMBETA_DB_USER",
              "ZIMBETA_CONNECT_TIMEOUT", "ZIMBETA_STATEMENT_TIMEOUT", "ZIMBETA_UPDATE_TIMEOUT",
              "ZIMBETA_UPDATE_MAX_SIZE", "ZIMBETA_MAKER_PHONE"})
            qunsetenv(name);
    }

    void defaults()
    {
        // A path that does not exist leaves only the built-in values to show. The empty problems
        // list below also settles that a missing file is not reported as a problem.
        qputenv("ZIMBETA_CONF", "/no/such/zimbeta.conf");
        const SiteSettings s = SiteSettings::load();
        QCOMPARE(s.defaultPassword, QString("270k46"));
        QCOMPARE(s.alternatePassword, QString("ravelmint"));
        QCOMPARE(s.databaseName, QString("zimbeta"));
        QCOMPARE(s.databasePort, 5432);
        QCOMPARE(s.databaseUser, QString("postgres"));
        QCOMPARE(s.connectTimeoutSeconds, 10);
        QCOMPARE(s.updateMaxSizeMB, 512);
        QVERIFY(s.problems.isEmpty());
        // Only its presence is checked, because no fixed value is expected here, unlike the fields
        // above.
        QVERIFY(!s.suggestedServer.isEmpty());
        QCOMPARE(s.banner(),
                 QString::fromUtf8("Norvi Informática - Sistemas Para Automação Comercial"));
    }

    void fileThenEnvironment()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("zimbeta.conf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Sections and keys are written in differing case, [Database] beside [display] and port
        // beside User, and are expected to be taken all the same. ConnectTimeout=abc is the one
        // entry meant to be refused, and it must not keep the entries after it from being read.
        f.write("[Database]\nDefaultPassword=fromfile\nport=6000\nConnectTimeout=abc\n"
                "User=zimbeta_app\n"
                "[display]\nMakerPhone=27 3000-0000\n");
        // Closing writes out what QFile still buffers; load() reads the file by its path and could
        // otherwise find it empty or cut short.
        f.close();
        qputenv("ZIMBETA_CONF", path.toUtf8());
        SiteSettings s = SiteSettings::load();
        QCOMPARE(SiteSettings::locate(), path);
        QCOMPARE(s.defaultPassword, QString("fromfile"));
        QCOMPARE(s.databasePort, 6000);
        QCOMPARE(s.databaseUser, QString("zimbeta_app"));
        QCOMPARE(s.connectTimeoutSeconds, 10); // unreadable: the default stays, and is said
        QCOMPARE(s.problems,
                 QStringList{"zimbeta.conf [Database] ConnectTimeout=abc recusado: o valor vai "
                             "de 1 a 3600 (segundos); vale 10."});
        QCOMPARE(s.banner(), QString::fromUtf8("Norvi Informática - Sistemas Para Automação "
                                               "Comercial - ( 27 3000-0000 )"));

        // The file stays in force while the environment is laid over it. The time-out shows all
        // three layers: 10 built in, still 10 after the file's abc is refused, then 3 from the
        // variable.
        qputenv("ZIMBETA_DB_PASSWORD", "fromenv");
        qputenv("ZIMBETA_CONNECT_TIMEOUT", "3");
        qputenv("ZIMBETA_DB_USER", " "); // blank: would log in as the system user
        s = SiteSettings::load();
        // The blank variable counts as not set, so the layer below it shows through: the file's
        // zimbeta_app, not the built-in postgres.
        QCOMPARE(s.databaseUser, QString("zimbeta_app"));
        QCOMPARE(s.defaultPassword, QString("fromenv"));
        QCOMPARE(s.connectTimeoutSeconds, 3);
        QCOMPARE(s.alternatePassword, QString("ravelmint"));

        SiteSettings::reload();
        // The reference is bound once, before the second reload(). The last comparison therefore
        // holds only if reload() assigns into the existing object, which callers that keep the
        // reference rely on.
        const SiteSettings &current = SiteSettings::current();
        QCOMPARE(current.defaultPassword, QString("fromenv"));
        qputenv("ZIMBETA_DB_PASSWORD", "changed");
        SiteSettings::reload();
        QCOMPARE(current.defaultPassword, QString("changed")); // same object, new values
    }

    // Numbers beyond what the program can honour are refused by name, with their range,
    // and the value in force stays: one setting never stops every workstation.
    void numbersOutOfRange_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("kept"); // the field's value afterwards
        QTest::addColumn<QString>("problem");
        // 50 days are 50 * 86400 = 4320000 seconds. The limit is 31 days, 31 * 86400 = 2678400,
        // and the next row sets exactly that value, so the upper bound itself is accepted.
        QTest::newRow("statement, 50 days")
            << QByteArray("ZIMBETA_STATEMENT_TIMEOUT") << QByteArray("4320000") << 30
            << "ZIMBETA_STATEMENT_TIMEOUT=4320000 recusado: o "
               "valor vai de 1 a 2678400 (segundos); vale 30.";
        QTest::newRow("statement, a month")
            << QByteArray("ZIMBETA_STATEMENT_TIMEOUT") << QByteArray("2678400") << 2678400 << "";
        QTest::newRow("connect, 32768 s")
            << QByteArray("ZIMBETA_CONNECT_TIMEOUT") << QByteArray("32768") << 10
            << "ZIMBETA_CONNECT_TIMEOUT=32768 recusado: o valor "
               "vai de 1 a 3600 (segundos); vale 10.";
        QTest::newRow("connect, zero")
            << QByteArray("ZIMBETA_CONNECT_TIMEOUT") << QByteArray("0") << 10
            << "ZIMBETA_CONNECT_TIMEOUT=0 recusado: o valor vai de 1 "
               "a 3600 (segundos); vale 10.";
        // A port has no unit, so its message goes straight from the range to the value in force,
        // without the bracketed unit of the other rows.
        QTest::newRow("port") << QByteArray("ZIMBETA_DB_PORT") << QByteArray("70000") << 5432
                              << "ZIMBETA_DB_PORT=70000 recusado: o valor vai de 1 a 65535; "
                                 "vale 5432.";
        QTest::newRow("update time-out")
            << QByteArray("ZIMBETA_UPDATE_TIMEOUT") << QByteArray("-5") << 10
            << "ZIMBETA_UPDATE_TIMEOUT=-5 recusado: o valor vai de "
               "1 a 3600 (segundos); vale 10.";
        QTest::newRow("update size, zero")
            << QByteArray("ZIMBETA_UPDATE_MAX_SIZE") << QByteArray("0") << 512
            << "ZIMBETA_UPDATE_MAX_SIZE=0 recusado: o valor vai de 1 a 4096 (MB); vale 512.";
        QTest::newRow("update size, 4097 MB")
            << QByteArray("ZIMBETA_UPDATE_MAX_SIZE") << QByteArray("4097") << 512
            << "ZIMBETA_UPDATE_MAX_SIZE=4097 recusado: o valor vai de 1 a 4096 (MB); vale 512.";
        // Together with the row before, this pins the edge: 4096 is taken without a problem, 4097
        // falls back to 512.
        QTest::newRow("update size, 4096 MB")
            << QByteArray("ZIMBETA_UPDATE_MAX_SIZE") << QByteArray("4096") << 4096 << "";
    }
    void numbersOutOfRange()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(int, kept);
        QFETCH(QString, problem);
        qputenv("ZIMBETA_CONF", "/no/such/zimbeta.conf");
        qputenv(variable.constData(), value);
        const SiteSettings s = SiteSettings::load();
        // Unset before the comparisons, because a failing QCOMPARE returns from the function at
        // once and would skip any cleanup placed after it.
        qunsetenv(variable.constData());
        // Picks the field that belongs to the row's variable. The last branch takes whatever is
        // left, so a row for a further variable needs its own branch here, or it would be compared
        // with the update time-out.
        const int got = variable == "ZIMBETA_STATEMENT_TIMEOUT" ? s.statementTimeoutSeconds
                        : variable == "ZIMBETA_CONNECT_TIMEOUT" ? s.connectTimeoutSeconds
                        : variable == "ZIMBETA_DB_PORT"         ? s.databasePort
                        : variable == "ZIMBETA_UPDATE_MAX_SIZE" ? s.updateMaxSizeMB
                                                                : s.updateTimeoutSeconds;
        QCOMPARE(got, kept);
        // Comparing the whole list, not just looking for the sentence, also fails when some other
        // setting complains or the same problem is noted twice.
        QCOMPARE(s.problems, problem.isEmpty() ? QStringList() : QStringList{problem});
    }

    // Texts that end up in calendars are refused when they are not of their form, and
    // the value in force stays.
    void calendarTexts_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("problem");
        // Blanks around the text are trimmed before the form is judged, so this one is taken; the
        // blank inside the next row's text remains and is refused.
        QTest::newRow("site id") << QByteArray("ZIMBETA_CALENDAR_SITE_ID")
                                 << QByteArray(" matriz-2.ex ") << "matriz-2.ex"
                                 << "";
        // The site id kept here is empty, so the message ends by naming the default instead of
        // quoting a value as the zone and feed rows do.
        QTest::newRow("site id with a blank")
            << QByteArray("ZIMBETA_CALENDAR_SITE_ID") << QByteArray("matriz sul") << ""
            << "ZIMBETA_CALENDAR_SITE_ID=matriz sul recusado: deve ser letras, dígitos, '.' e "
               "'-', até 64; vale o padrão.";
        QTest::newRow("site id with an at")
            << QByteArray("ZIMBETA_CALENDAR_SITE_ID") << QByteArray("a@b") << ""
            << "ZIMBETA_CALENDAR_SITE_ID=a@b recusado: deve ser letras, dígitos, '.' e '-', até "
               "64; vale o padrão.";
        QTest::newRow("zone") << QByteArray("ZIMBETA_CALENDAR_TIMEZONE")
                              << QByteArray("America/New_York") << "America/New_York"
                              << "";
        QTest::newRow("zone as a path")
            << QByteArray("ZIMBETA_CALENDAR_TIMEZONE") << QByteArray("../../etc/passwd")
            << "America/Sao_Paulo"
            << "ZIMBETA_CALENDAR_TIMEZONE=../../etc/passwd recusado: deve ser um fuso horário "
               "como America/Sao_Paulo; vale America/Sao_Paulo.";
        QTest::newRow("feed address")
            << QByteArray("ZIMBETA_CALENDAR_FEED_URL") << QByteArray("https://agenda.example.com")
            << "https://agenda.example.com"
            << "";
        QTest::newRow("feed address, another scheme")
            << QByteArray("ZIMBETA_CALENDAR_FEED_URL") << QByteArray("javascript:alert(1)")
            << "http://127.0.0.1:8088"
            << "ZIMBETA_CALENDAR_FEED_URL=javascript:alert(1) recusado: deve ser um endereço "
               "http:// ou https://; vale http://127.0.0.1:8088.";
        // Blank means not set: the default zone stays as after a refusal, but no problem is noted.
        QTest::newRow("blank zone")
            << QByteArray("ZIMBETA_CALENDAR_TIMEZONE") << QByteArray(" ") << "America/Sao_Paulo"
            << "";
    }
    void calendarTexts()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(QString, kept);
        QFETCH(QString, problem);
        qputenv("ZIMBETA_CONF", "/no/such/zimbeta.conf");
        qputenv(variable.constData(), value);
        const SiteSettings s = SiteSettings::load();
        // init() does not clear the calendar variables, so without this line a row's value would
        // still be set for the rows and tests that follow.
        qunsetenv(variable.constData());
        QCOMPARE(variable == "ZIMBETA_CALENDAR_SITE_ID"    ? s.calendarSiteId
                 : variable == "ZIMBETA_CALENDAR_FEED_URL" ? s.calendarFeedUrl
                                                           : s.calendarTimeZone,
                 kept);
        QCOMPARE(s.problems, problem.isEmpty() ? QStringList() : QStringList{problem});
    }

    // The lists of servers: what libpq takes as hosts and ports, nothing that could carry
    // another connection keyword; a blank one means no list.
    void hostLists_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("taken");
        QTest::newRow("two with ports") << QByteArray("db1:5432,db2:5433") << true;
        QTest::newRow("blanks around") << QByteArray(" db1 , 10.0.0.2:5432 ") << true;
        // The brackets keep the colons of the address apart from the one before the port; the
        // second entry shows that the port may be left out.
        QTest::newRow("IPv6") << QByteArray("[::1]:5432,[fe80::1]") << true;
        QTest::newRow("blank") << QByteArray("") << true;
        // Unlike an empty value, which means no list, commas without a host between them are a
        // malformed list and are refused.
        QTest::newRow("only commas") << QByteArray(" , ") << false;
        QTest::newRow("port 0") << QByteArray("db1:0") << false;
        QTest::newRow("port too large") << QByteArray("db1:65536") << false;
        QTest::newRow("another keyword") << QByteArray("db1 sslmode=disable") << false;
        QTest::newRow("a path") << QByteArray("/var/run/postgresql") << false;
        QTest::newRow("quote") << QByteArray("db1',db2") << false;
        QTest::newRow("seventeen") << QByteArray("a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q") << false;
    }
    void hostLists()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, taken);
        qputenv("ZIMBETA_CONF", "/no/such/zimbeta.conf");
        qputenv("ZIMBETA_DB_HOSTS", value);
        qputenv("ZIMBETA_DB_REPORT_HOSTS", value);
        const SiteSettings s = SiteSettings::load();
        qunsetenv("ZIMBETA_DB_HOSTS");
        qunsetenv("ZIMBETA_DB_REPORT_HOSTS");
        QCOMPARE(s.databaseHosts, taken ? QString::fromUtf8(value).trimmed() : QString());
        QCOMPARE(s.reportHosts, s.databaseHosts);
        // Both variables carry the same value, so a refused one is reported twice, and the check
        // below expects the main list's problem first.
        QCOMPARE(s.problems.size(), taken ? 0 : 2);
        if (!taken)
            QVERIFY(s.problems[0].startsWith("ZIMBETA_DB_HOSTS=") &&
                    s.problems[0].contains("db1:5432,db2:5432"));
        if (value == "db1:5432,db2:5433")
            QCOMPARE(SiteSettings::hostList(s.databaseHosts), QStringList({"db1:5432", "db2:5433"}));
    }

    // The commented example installed as /etc/zimbeta/zimbeta.conf shows the defaults:
    // with every entry taken in as it stands, nothing changes.
    void exampleShowsTheDefaults()
    {
        // Clears by prefix rather than by a fixed list, so variables that init() leaves alone
        // cannot override the file either.
        const auto environment = QProcessEnvironment::systemEnvironment().keys();
        for (const QString &name : environment)
            if (name.startsWith(u"ZIMBETA_"))
                qunsetenv(name.toLocal8Bit().constData());
        QFile example(QStringLiteral(ZIMBETA_SOURCE_DIR "/share/zimbeta.conf"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(example.readAll());
        // Uncomments entries only: "#" must be followed directly by a key and "=", so "#port=5432"
        // becomes "port=5432" while a prose line starting with "# " stays a comment.
        text.replace(QRegularExpression("^#(\\w+=)", QRegularExpression::MultilineOption), "\\1");

        QTemporaryDir dir;
        const QString path = dir.filePath("zimbeta.conf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        qputenv("ZIMBETA_CONF", path.toUtf8());
        QVERIFY(SiteSettings::load() == SiteSettings());

        // The entries were taken in: one changed value shows.
        text.replace("Name=zimbeta", "Name=other");
        // Without this second round the equality above would also hold if the file had been
        // ignored altogether. It depends on the example containing the text Name=zimbeta.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        QVERIFY(!(SiteSettings::load() == SiteSettings()));
    }
};

QTEST_GUILESS_MAIN(TestSiteSettings)
#include "tst_sitesettings.moc"
