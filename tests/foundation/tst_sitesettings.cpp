#include "foundation/SiteSettings.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestSiteSettings : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        for (const char *name :
             {"ZIMBETA_CONF", "ZIMBETA_DB_PASSWORD", "ZIMBETA_DB_PORT", "ZIMBETA_DB_USER",
              "ZIMBETA_CONNECT_TIMEOUT", "ZIMBETA_MAKER_PHONE"})
            qunsetenv(name);
    }

    void defaults()
    {
        qputenv("ZIMBETA_CONF", "/no/such/zimbeta.conf");
        const SiteSettings s = SiteSettings::load();
        QCOMPARE(s.defaultPassword, QString("270k46"));
        QCOMPARE(s.alternatePassword, QString("ravelmint"));
        QCOMPARE(s.databaseName, QString("zimbeta"));
        QCOMPARE(s.databasePort, 5432);
        QCOMPARE(s.databaseUser, QString("postgres"));
        QCOMPARE(s.connectTimeoutSeconds, 10);
        QCOMPARE(s.updateMaxSizeMB, 512);
        QVERIFY(s.refused.isEmpty());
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
        f.write("[Database]\nDefaultPassword=fromfile\nport=6000\nConnectTimeout=abc\n"
                "User=zimbeta_app\n"
                "[display]\nMakerPhone=27 3000-0000\n");
        f.close();
        qputenv("ZIMBETA_CONF", path.toUtf8());
        SiteSettings s = SiteSettings::load();
        QCOMPARE(SiteSettings::locate(), path);
        QCOMPARE(s.defaultPassword, QString("fromfile"));
        QCOMPARE(s.databasePort, 6000);
        QCOMPARE(s.databaseUser, QString("zimbeta_app"));
        QCOMPARE(s.connectTimeoutSeconds, 10); // unreadable: the default stays
        QCOMPARE(s.banner(), QString::fromUtf8("Norvi Informática - Sistemas Para Automação "
                                               "Comercial - ( 27 3000-0000 )"));

        qputenv("ZIMBETA_DB_PASSWORD", "fromenv");
        qputenv("ZIMBETA_CONNECT_TIMEOUT", "3");
        qputenv("ZIMBETA_DB_USER", " "); // blank: would log in as the system user
        s = SiteSettings::load();
        QCOMPARE(s.databaseUser, QString("zimbeta_app"));
        QCOMPARE(s.defaultPassword, QString("fromenv"));
        QCOMPARE(s.connectTimeoutSeconds, 3);
        QCOMPARE(s.alternatePassword, QString("ravelmint"));

        SiteSettings::reload();
        const SiteSettings &current = SiteSettings::current();
        QCOMPARE(current.defaultPassword, QString("fromenv"));
        qputenv("ZIMBETA_DB_PASSWORD", "changed");
        SiteSettings::reload();
        QCOMPARE(current.defaultPassword, QString("changed")); // same object, new values
    }

    // The commented example installed as /etc/zimbeta/zimbeta.conf shows the defaults:
    // with every entry taken in as it stands, nothing changes.
    void exampleShowsTheDefaults()
    {
        const auto environment = QProcessEnvironment::systemEnvironment().keys();
        for (const QString &name : environment)
            if (name.startsWith(u"ZIMBETA_"))
                qunsetenv(name.toLocal8Bit().constData());
        QFile example(QStringLiteral(ZIMBETA_SOURCE_DIR "/share/zimbeta.conf"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(example.readAll());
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
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        QVERIFY(!(SiteSettings::load() == SiteSettings()));
    }
};

QTEST_GUILESS_MAIN(TestSiteSettings)
#include "tst_sitesettings.moc"
