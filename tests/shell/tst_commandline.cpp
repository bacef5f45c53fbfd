// The options that only print something, tried on the program itself with no display at
// all: a QApplication built before answering them would fail to start.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The tests start the program as a child process and judge it from outside, by its output and
// exit. A slot ending in _data fills the table that the slot of the same name runs through, once
// per row.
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
        // --config takes the next argument with it, so the option after the file name is still
        // answered.
        QTest::newRow("after the settings file")
            << QStringList{"--config", "x.ini", "--version"} << version;
        // The settings file's name is never taken for an option.
        QTest::newRow("settings file named like an option")
            << QStringList{"--config", "--version", "--help"} << QStringLiteral("Usage:\n");
        // The xcb platform needs a display to start, so an answer here shows that the version is
        // printed before Qt acts on its own option.
        QTest::newRow("Qt's own options stay")
            << QStringList{"-platform", "xcb", "--version"} << version;
        // After the word report (or history) the options are that command's.
        QTest::newRow("report help") << QStringList{"--config", "x.ini", "report", "--help"}
                                     << QStringLiteral("Uso: zimbeta report");
        // The command's help is expected even though --version follows it.
        QTest::newRow("history help") << QStringList{"history", "--help", "--version"}
                                      << QStringLiteral("Uso: zimbeta history");
        QTest::newRow("calendar help") << QStringList{"calendar", "--help", "--version"}
                                       << QStringLiteral("Uso: zimbeta calendar");
    }

    void answersWithoutDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With QT_QPA_PLATFORM left at a value such as offscreen, a QApplication could start
        // without a display and the rows would pass for the wrong reason.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZIMBETA_EXE), arguments);
        // False both when the program did not start and when it still runs after 30 seconds; the
        // failed check leaves the slot, and the QProcess destructor kills the child.
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // The exit code means something only after a normal exit, so this is checked first.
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
             {"zimbeta [--config FILE]", "report ...", "history ...", "calendar ...",
              "--quit-running", "--version", "--help", "Config.ini", "/etc/zimbeta/zimbeta.conf",
              "ZIMBETA_CONF", "ZIMBETA_*"})
            QVERIFY2(out.contains(QLatin1String(part)), part);
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
    }

    // A site setting out of its range is refused by name, with its range and the value
    // used instead, on the error output of every start (the report command's included).
    void refusedSiteSetting_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("says");
        QTest::newRow("from the file")
            << "[Update]\nMaxSize=0\n"
            << ""
            << "zimbeta: zimbeta.conf [Update] MaxSize=0 recusado: o valor vai de 1 a 4096 (MB); "
               "vale 512.\n";
        // 5000 is over 4096, so the file's 100 stays in force, not the 512 used when the file
        // gives no valid value.
        QTest::newRow("from the environment")
            << "[Update]\nMaxSize=100\n"
            << "5000"
            << "zimbeta: ZIMBETA_UPDATE_MAX_SIZE=5000 recusado: o valor vai de 1 a 4096 (MB); "
               "vale 100.\n";
        // Digits followed by a unit are refused whole, not read as 512; the message quotes the
        // text as given.
        QTest::newRow("not a number") << ""
                                      << "512MB"
                                      << "zimbeta: ZIMBETA_UPDATE_MAX_SIZE=512MB recusado: o "
                                         "valor vai de 1 a 4096 (MB); vale 512.\n";
        // The upper bound itself is accepted, so no refusal is expected.
        QTest::newRow("within the range") << "[Update]\nMaxSize=4096\n"
                                          << ""
                                          << "";
    }
    void refusedSiteSetting()
    {
        QFETCH(QString, file);
        QFETCH(QString, environment);
        QFETCH(QString, says);
        QTemporaryDir dir;
        QFile conf(dir.filePath("zimbeta.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(file.toUtf8());
        conf.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZIMBETA_CONF", conf.fileName());
        // A value inherited from the tester's environment would affect the rows. An empty column
        // means the variable stays unset, not set to an empty text.
        env.remove("ZIMBETA_UPDATE_MAX_SIZE");
        if (!environment.isEmpty())
            env.insert("ZIMBETA_UPDATE_MAX_SIZE", environment);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZIMBETA_EXE), {"report", "--help"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QStringList refusals = err.split(u'\n', Qt::SkipEmptyParts);
        // Drops whatever else reaches the error output, such as warnings from Qt.
        refusals.removeIf([](const QString &line) { return !line.startsWith("zimbeta:"); });
        // The split removed the line ends, so one is put back: a single refusal compares as its
        // text plus a newline, none as an empty string. A second refusal would fail the row.
        QCOMPARE(refusals.join(u'\n') + (refusals.isEmpty() ? "" : "\n"), says);
    }
};

// Builds a QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
