// The options that only print something, tried on the program itself with no display at
// all: a QApplication built before answering them would fail to start.

#include <QProcess>
#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void answersWithoutDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected"); // the output starts with it

        const QString version = QStringLiteral("zimbeta " ZIMBETA_VERSION "\n");
        QTest::newRow("version") << QStringList{"--version"} << version;
        QTest::newRow("help") << QStringList{"--help"} << QStringLiteral("Usage:\n");
        QTest::newRow("short help") << QStringList{"-h"} << QStringLiteral("Usage:\n");
        QTest::newRow("after the settings file")
            << QStringList{"--config", "x.ini", "--version"} << version;
        // The settings file's name is never taken for an option.
        QTest::newRow("settings file named like an option")
            << QStringList{"--config", "--version", "--help"} << QStringLiteral("Usage:\n");
        QTest::newRow("Qt's own options stay")
            << QStringList{"-platform", "xcb", "--version"} << version;
        // After the word report the options are the report command's.
        QTest::newRow("report help") << QStringList{"--config", "x.ini", "report", "--help"}
                                     << QStringLiteral("Uso: zimbeta report");
    }

    void answersWithoutDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZIMBETA_EXE), arguments);
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, qPrintable(err));
        QVERIFY2(out.startsWith(expected), qPrintable(out + err));
    }

    // The help names every way to start the program and where the settings come from.
    void helpText()
    {
        QProcess p;
        p.start(QStringLiteral(ZIMBETA_EXE), {"--help"});
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        for (const char *part :
             {"zimbeta [--config FILE]", "report ...", "--quit-running", "--version", "--help",
              "Config.ini", "/etc/zimbeta/zimbeta.conf", "ZIMBETA_CONF", "ZIMBETA_*"})
            QVERIFY2(out.contains(QLatin1String(part)), part);
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
