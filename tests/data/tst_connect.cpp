#include "data/ConnectProcedure.h"
#include "data/thConnect.h"
#include "data/uDBFunc.h"
#include "data/uMDServidor.h"
#include "foundation/IniDocument.h"
#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "foundation/uConfigIni.h"
#include "foundation/uGlobalVars.h"
#include "support/PrivateCluster.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTest>

namespace {

const char *const password = "270k46"; // the site's default password

// Stands in for the login window: answers the prompt as scripted and records the rest.
class ScriptedUi : public ConnectUserInterface {
public:
    // Number and text are joined as they come. The blank in "1 Conectando Servidor" belongs to the
    // text, and the expected lists below rely on it.
    void progress(int step, const QString &text) override { steps << QString::number(step) + text; }
    std::optional<QString> askServerAddress(const QString &suggested) override
    {
        // The suggestion is kept even when the answer is a cancel, so a test can tell that the
        // question was asked.
        prompts << suggested;
        return answer;
    }
    void openParameters() override
    {
        ++parameterWindows;
        // Calling an empty std::function throws, and most scripts leave this one unset.
        if (onParameters)
            onParameters();
    }
    void reportFailure(const QString &reason, const QString &) override { failures << reason; }

    // Left unset, it plays a user who cancels the prompt.
    std::optional<QString> answer;
    // Plays what the user does while the parameter window is open. It runs before openParameters()
    // returns, so the next pass already sees the change.
    std::function<void()> onParameters;
    QStringList steps;
    QStringList prompts;
    QStringList failures;
    int parameterWindows = 0;
};

// Keeps states and messages in order of arrival, because the tests look at the first and the last
// of them. The closed flag is what they wait for as the sign of a connection made.
class RecordingView : public ReconnectView {
public:
    void showState(ReconnectState s) override { states << s; }
    void showMessage(const QString &text) override { messages << text; }
    void closeWindow() override { closed = true; }
    QList<ReconnectState> states;
    QStringList messages;
    bool closed = false;
};

// Gives a condition that allows n passes and then refuses. The count sits behind a shared pointer
// so that copies of the std::function draw on the same one. With n = 1 the first call finds 1 and
// says yes, the second finds 0 and says no.
std::function<bool()> passes(int n)
{
    auto left = std::make_shared<int>(n);
    return [left] { return (*left)-- > 0; };
}

} // namespace

class TestConnect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Values set on the machine that runs the tests would otherwise replace the defaults that
        // the tests expect. The reload has to follow, since settings already read keep their old
        // values.
        qunsetenv("ZIMBETA_DB_NAME");
        qunsetenv("ZIMBETA_DB_PASSWORD");
        qunsetenv("ZIMBETA_DB_ALT_PASSWORD");
        SiteSettings::reload();
        cluster = std::make_unique<PrivateCluster>(password);
        QVERIFY2(cluster->available(), qPrintable(cluster->error()));
    }

    void init()
    {
        config = std::make_unique<ScopedConfigFile>();
        CreateMDServidor();
        // Waits shrink to a fiftieth, so 1000 ms becomes 20 ms and a whole countdown fits in a
        // test.
        timing() = Timing().scaled(0.02);
    }
    // Qt calls this after a failed test too. The window hooks capture local variables of their
    // test by reference, so a hook must be gone before the next test can trigger it.
    void cleanup()
    {
        DestroyMDServidor();
        config.reset();
        timing() = Timing();
        SetReconnectWindowHook({});
        qunsetenv("ZIMBETA_DB_NAME");
        SiteSettings::reload();
    }

    void preferredServerFirst_data()
    {
        QTest::addColumn<int>("pref");
        QTest::addColumn<bool>("goodIsLocal");
        QTest::addColumn<int>("pulseServer"); // 0: the Internet address, 1: the local one
        // The first attempt goes to the preferred link; the second to the other address.
        QTest::newRow("local preferred, local up") << 1 << true << 1;
        // The Internet address is tried first and fails, then the local one connects. The pulse
        // connection still holds the Internet address, hence the 0 at the end.
        QTest::newRow("internet preferred, internet down") << 0 << true << 0;
        QTest::newRow("internet preferred, internet up") << 0 << false << 0;
        QTest::newRow("unknown preference acts as internet") << 7 << false << 0;
    }
    void preferredServerFirst()
    {
        QFETCH(int, pref);
        QFETCH(bool, goodIsLocal);
        QFETCH(int, pulseServer);
        vgDados.PrefConect = std::int8_t(pref);
        // Port 1 on the loopback plays the server that is down.
        vgDados.ServPostgres = goodIsLocal ? cluster->address() : "127.0.0.1:1";
        vgDados.ServPostgresNet = goodIsLocal ? "127.0.0.1:1" : cluster->address();
        ScriptedUi ui;
        // A single pass covers both addresses. That is why step 1 is expected once even in the row
        // where the first address fails.
        QVERIFY(RunConnectProcedure(ui, passes(1)));
        QVERIFY(MDServidor->SrvConnect1.isOpen());
        QCOMPARE(ui.steps, QStringList({"1 Conectando Servidor", "9 Linked On"}));
        QVERIFY(ui.prompts.isEmpty());
        QCOMPARE(MDServidor->SrvConnect1.param("Server"), cluster->address());
        // The pulse connection keeps the parameters of the first attempt.
        QCOMPARE(MDServidor->fdcPulse.param("Server"),
                 pulseServer == 1 ? vgDados.ServPostgres : vgDados.ServPostgresNet);
        QCOMPARE(MDServidor->fdcPulse.param("Database"), QString("zimbeta"));
        // The parameters form an ordered list, and their places are checked as well: Database
        // first, DriverID sixth.
        QCOMPARE(MDServidor->SrvConnect1.params().at(0).first, QString("Database"));
        QCOMPARE(MDServidor->SrvConnect1.params().at(5),
                 qMakePair(QString("DriverID"), QString("PG")));
        // The settings were saved after the connection.
        QVERIFY(LoadIniFile(config->path()).value("DataLink", "PostgresSRV") ==
                vgDados.ServPostgres);
    }

    void promptForMissingAddress()
    {
        vgDados.PrefConect = 0;
        vgDados.ServPostgres = "";
        vgDados.ServPostgresNet = "";
        ScriptedUi ui;
        // Typed in capitals to show that the address is stored in lower case. The Internet address
        // stays empty, so the connection can only come from the address typed here.
        ui.answer = cluster->address().replace("127.0.0.1", "LOCALHOST");
        QVERIFY(RunConnectProcedure(ui, passes(1)));
        QCOMPARE(ui.prompts, QStringList({SiteSettings::current().suggestedServer}));
        QCOMPARE(vgDados.ServPostgres, cluster->address().replace("127.0.0.1", "localhost"));
        QCOMPARE(MDServidor->SrvConnect1.param("Server"), vgDados.ServPostgres);

        // Cancelled: the suggested address, in lower case.
        MDServidor->SrvConnect1.close();
        qputenv("ZIMBETA_SUGGESTED_SERVER", "LOCALHOST:1");
        SiteSettings::reload();
        // A lone blank counts as a missing address, just as the empty text does.
        vgDados.ServPostgres = " ";
        ScriptedUi cancelled;
        QVERIFY(!RunConnectProcedure(cancelled, passes(1)));
        QCOMPARE(vgDados.ServPostgres, QString("localhost:1"));
        QCOMPARE(cancelled.parameterWindows, 1); // neither address answers
        QCOMPARE(cancelled.failures, QStringList({" Servidor inacessível"})); // said first
        qunsetenv("ZIMBETA_SUGGESTED_SERVER");
    }

    void otherEngineErrorsOpenTheParameters()
    {
        qputenv("ZIMBETA_DB_NAME", "no_such_database");
        SiteSettings::reload();
        vgDados.PrefConect = 1;
        vgDados.ServPostgres = cluster->address();
        // Both addresses lead to the same server, so neither can get round the missing database.
        vgDados.ServPostgresNet = cluster->address();
        ScriptedUi ui;
        ui.onParameters = [] { // the user corrects the setting in the window
            qunsetenv("ZIMBETA_DB_NAME");
            SiteSettings::reload();
        };
        QVERIFY(RunConnectProcedure(ui, passes(5)));
        QCOMPARE(ui.parameterWindows, 1);
        QCOMPARE(ui.failures, QStringList({" Banco inexistente"}));
        // The first pass fails and opens the window, and the second connects under the corrected
        // name. Three of the five allowed passes are left over.
        QCOMPARE(ui.steps.count("1 Conectando Servidor"), 2);
        QCOMPARE(vgDados.PassPostgres, QString(password)); // untouched
    }

    void settingsThatCannotBeSavedEndTheProcedure()
    {
        // A plain file stands where the path needs a directory, so Config.ini cannot be created
        // whatever rights the user has.
        QFile blocker(config->dir() + "/blocker");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SetConfigFilePath(config->dir() + "/blocker/Config.ini");
        vgDados.PrefConect = 1;
        vgDados.ServPostgres = cluster->address();
        ScriptedUi ui;
        QVERIFY_THROWS_EXCEPTION(IniWriteError, RunConnectProcedure(ui, passes(3)));
        // The exception leaves the procedure during the first pass, although three were allowed.
        QCOMPARE(ui.steps.count("1 Conectando Servidor"), 1);
    }

    void alternatePasswordIsFoundAfterOneFailedPass()
    {
        // A second cluster that accepts only the alternate password. The shared one keeps the
        // default.
        PrivateCluster other("ravelmint");
        QVERIFY2(other.available(), qPrintable(other.error()));
        vgDados.PrefConect = 1;
        vgDados.ServPostgres = other.address();
        vgDados.ServPostgresNet = other.address();
        ScriptedUi ui;
        QVERIFY(RunConnectProcedure(ui, passes(5)));
        // The first pass is refused and reported, the second gets in with the other password,
        // which then stays in vgDados.
        QCOMPARE(ui.steps,
                 QStringList({"1 Conectando Servidor", "1 Conectando Servidor", "9 Linked On"}));
        QCOMPARE(vgDados.PassPostgres, QString("ravelmint"));
        QCOMPARE(ui.parameterWindows, 0);
        QCOMPARE(ui.failures, QStringList({" Senha recusada"}));
        // The password is not saved with the settings.
        QVERIFY(!LoadIniFile(config->path()).lines().join("\n").contains("ravelmint"));

        // Neither password works: the passes alternate them, without a message.
        qputenv("ZIMBETA_DB_ALT_PASSWORD", "still wrong");
        SiteSettings::reload();
        MDServidor->SrvConnect1.close();
        vgDados.PassPostgres.clear();
        ScriptedUi hopeless;
        QStringList seen;
        auto left = std::make_shared<int>(4);
        // The condition is asked before each pass, so it records the password left by the pass
        // before. Four passes and the refused fifth question make five entries, the first of them
        // blank.
        QVERIFY(!RunConnectProcedure(hopeless, [&, left] {
            seen << vgDados.PassPostgres;
            return (*left)-- > 0;
        }));
        QCOMPARE(seen, QStringList({"", "still wrong", "270k46", "still wrong", "270k46"}));
        QCOMPARE(hopeless.parameterWindows, 0);
        qunsetenv("ZIMBETA_DB_ALT_PASSWORD");
    }

    void lostServerAndReconnection()
    {
        vgDados.PassPostgres = password;
        // No connect procedure runs in this test, so the connection gets its parameters by hand.
        MDServidor->SrvConnect1.setParams({{"Database", "zimbeta"},
                                           {"User_Name", "postgres"},
                                           {"Password", password},
                                           {"Server", cluster->address()},
                                           {"CharacterSet", "UTF8"},
                                           {"DriverID", "PG"}});
        int windows = 0;
        // The hook takes the place of the reconnect window: it only counts, and the call that lost
        // the server returns at once.
        SetReconnectWindowHook([&](const QString &) { ++windows; });
        QVERIFY(ConnectServ());
        QVERIFY(ConnectServ()); // already open
        // Committing also closes the connection, so the next ConnectServ() has to open it again.
        CommitServ();
        QVERIFY(!MDServidor->SrvConnect1.isOpen());
        QCOMPARE(windows, 0);

        QVERIFY(cluster->stop());
        QVERIFY(!ConnectServ());
        QCOMPARE(windows, 1);
        QVERIFY(!ReConnectServ());
        QCOMPARE(windows, 2);

        // The reconnect worker counts down, fails, starts again, and connects once the
        // server is back.
        RecordingView view;
        thConnect worker(view);
        worker.start();
        // The server is still down here, so the first countdown has to end in a failed attempt.
        QTRY_VERIFY_WITH_TIMEOUT(view.states.contains(ReconnectState::Failure), 10000);
        QCOMPARE(view.messages.first(), QString("Nova tentativa em 14 segundos..."));
        QVERIFY(view.messages.contains("Nova tentativa em 1 segundos..."));
        QCOMPARE(view.states.first(), ReconnectState::Connecting);
        QVERIFY(!view.closed);
        // The tests after this one use the same cluster, so it has to be running again for them
        // too.
        QVERIFY(cluster->start());
        QTRY_VERIFY_WITH_TIMEOUT(view.closed, 15000);
        QCOMPARE(view.states.last(), ReconnectState::Connected);
        worker.waitServing();
        QVERIFY(MDServidor->SrvConnect1.isOpen());
        QCOMPARE(windows, 2); // the worker's own attempts open no further window
    }

    void f5TriesAtOnceAndEscStops()
    {
        timing().reconnectStepMs = 60000; // only F5 can bring an attempt now
        MDServidor->SrvConnect1.setParams({{"Database", "zimbeta"},
                                           {"User_Name", "postgres"},
                                           {"Password", password},
                                           {"Server", cluster->address()}});
        RecordingView view;
        thConnect worker(view);
        worker.start();
        QTest::qWait(50);
        QVERIFY(view.states.isEmpty());
        // The exact list of messages below shows that the countdown speaks only after a full step.
        // With steps of a minute nothing has appeared yet, and F5 goes straight to the last
        // second.
        worker.attemptNow();
        QTRY_VERIFY_WITH_TIMEOUT(view.closed, 5000);
        // Once connected, the window names the server reached (of a list, the one that
        // took the connection).
        QCOMPARE(view.messages, QStringList({"Nova tentativa em 1 segundos...",
                                             "Conectado a " + cluster->address()}));
        worker.waitServing();

        RecordingView cancelled;
        thConnect idle(cancelled);
        idle.start();
        QTest::qWait(30);
        idle.stopAndWait(); // Esc: no attempt, at once
        QVERIFY(cancelled.states.isEmpty());
    }

    void oneReconnectWindowAtATime()
    {
        int windows = 0;
        // Without a guard in TestaLink() this hook would call itself without end. The second call
        // further down shows that the guard is lifted once the hook has returned.
        SetReconnectWindowHook([&](const QString &) {
            ++windows;
            TestaLink(); // asked again while it shows: no second window
        });
        TestaLink();
        QCOMPARE(windows, 1);
        TestaLink();
        QCOMPARE(windows, 2);
    }

    void pulseConnectionFailsQuietly()
    {
        MDServidor->fdcPulse.setParams({{"Database", "zimbeta"},
                                        {"User_Name", "postgres"},
                                        {"Password", "wrong"},
                                        {"Server", cluster->address()}});
        int windows = 0;
        SetReconnectWindowHook([&](const QString &) { ++windows; });
        // A refused pulse login only returns false. The same failure on the main connection would
        // have called the hook.
        QVERIFY(!ConnectPulser());
        MDServidor->fdcPulse.setParam("Password", password);
        QVERIFY(ConnectPulser());
        CommitPulser();
        QVERIFY(!MDServidor->fdcPulse.isOpen());
        QCOMPARE(windows, 0);
    }

private:
    std::unique_ptr<PrivateCluster> cluster;
    // Dropped in cleanup() after the data module, the reverse of the order in init().
    std::unique_ptr<ScopedConfigFile> config;
};

// Runs without a GUI application, so no real window can be opened here.
QTEST_GUILESS_MAIN(TestConnect)
#include "tst_connect.moc"
