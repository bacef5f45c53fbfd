/*
 * Drives the real login window with simulated key presses against a test database and a
 * configuration file made afresh for each test. The users are inserted once; init() and cleanup()
 * then surround each test with shortened timings and tear down the window, the data module and the
 * file. Most tests call open(), which returns control once the fields accept input, then type and
 * watch the status line, the loggedIn signal and the globals vgUserLogado, vgMaquina and vgFiltro.
 * Attempts finish through the event loop, so results are polled with the QTRY macros instead of
 * being read straight after a key press.
 */
#include "data/uMDServidor.h"
#include "foundation/IniDocument.h"
#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "foundation/uConfigIni.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "foundation/uSounds.h"
#include "shell/Program.h"
#include "shell/ufrmDiag_Login.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TcpProxy.h"
#include "support/TestDatabase.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
// The users' rows hold this hash and not the typed text "segredo". The auto-login token is built
// on top of it, so autoLogin() needs the hash as well.
const QString storedPass = MD5("segredo");
}

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. If the database is not available, QVERIFY2 fails here and Qt
    // Test does not go on to the test functions.
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>();
        QVERIFY2(db->available(), qPrintable(db->error()));
        std::unique_ptr<PGconn, PgConnCloser> raw(db->connect());
        // Both users get the same hash through $1, which is why logIn() needs only a name. The
        // numbers 10 and 11 are the ones that can be typed in place of a login.
        TestDatabase::query(
            raw.get(),
            "INSERT INTO HABILIDADES (HAB_ID, HAB_NOME, HAB_SETOR, HAB_LOGIN, HAB_ST, "
            "HAB_PASS) VALUES (10, 'João', '4', 'JOAO', '1', $1), "
            "(11, 'Ana', '2', 'ANA', '1', $1)",
            {storedPass});
        DataModuleFixture::pointSiteAt(*db);
        // The test keeps its own share of the sink so that it can read and clear the recorded
        // tones after handing it over.
        sink = std::make_shared<RecordingToneSink>();
        SetToneSink(sink);
    }

    void init()
    {
        // Starts from fresh defaults each time, so the scaling never adds up over several tests.
        // The two flash times must be set after this assignment, which would otherwise overwrite
        // them.
        timing() = Timing().scaled(0.01);
        timing().flashRedMs = 300; // long enough to be seen between two looks
        timing().flashPlainMs = 300;
        config = std::make_unique<ScopedConfigFile>();
        DataModuleFixture::writeConfigFor(config->path(), *db);
        sink->clear();
    }
    void cleanup()
    {
        // The window goes first, while the data module and the configuration file it works with
        // still exist.
        window.reset();
        DestroyMDServidor();
        config.reset();
        timing() = Timing();
    }

    void fadeInThenFields()
    {
        open();
        QCOMPARE(window->opacityStep(), 250);
        QVERIFY(MDServidor);
        QVERIFY(!window->Image2->isVisible());
        // One sound made of one tone is expected. init() clears the sink, so tones from earlier
        // tests do not count; the wait allows for a sound that comes after the fields are ready.
        QTRY_COMPARE(sink->played(), QList<QList<Tone>>({{{880, 400}}}));
        QCOMPARE(QApplication::focusWidget(), window->beUser);
        QCOMPARE(vgMaquina.NomeMaquina, fcMaq_Nome());
    }

    // Two attempts in one window: the number 10 without a password only turns into the login JOAO,
    // and the second attempt, with the password, logs in.
    void loginByNumberThenPassword()
    {
        open();
        // The spy has to be connected before the first key press, as it counts only signals sent
        // after its creation.
        QSignalSpy loggedIn(window.get(), &TfrmDiag_Login::loggedIn);
        // Both fields empty: Enter only moves on.
        QTest::keyClick(window->beUser, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), window->bePass);
        QVERIFY(!window->loginRunning());
        window->beUser->setFocus();

        QTest::keyClicks(window->beUser, "10");
        QTest::keyClick(window->beUser, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), window->bePass);
        QTRY_COMPARE(window->beUser->text(), QString("JOAO"));
        // The attempt must be over before the count of zero below means anything: a signal could
        // still arrive while it runs.
        QTRY_VERIFY(!window->loginRunning());
        QCOMPARE(window->Info_Flag->text(), QString(" Linked On"));
        QCOMPARE(loggedIn.count(), 0);

        QTest::keyClicks(window->bePass, "segredo");
        QTest::keyClick(window->bePass, Qt::Key_Return);
        // Enter in the password field only moves the focus on; it is Enter on the check box that
        // starts the attempt.
        QCOMPARE(QApplication::focusWidget(), window->ckAutoLogin);
        QTest::keyClick(window->ckAutoLogin, Qt::Key_Return);
        QTRY_COMPARE(loggedIn.count(), 1);
        QVERIFY(!window->isVisible());
        QCOMPARE(window->Info_Flag->text(), QString(" Benvindo Zimbeta"));
        QCOMPARE(window->Gauge1->value(), 10);
        QCOMPARE(vgUserLogado.UserLogin, QString("JOAO"));
        // The row stores just '4'; the session record holds the number together with its
        // description.
        QCOMPARE(vgUserLogado.Setor, QString("4 - Suporte"));
        // Remembered for auto-login, then read back from the file: with auto-login off
        // the token there is empty.
        QCOMPARE(vgMaquina.Usuario.UserLogin, QString("JOAO"));
        QCOMPARE(vgMaquina.Usuario.Pass, QString());
        // The signal can arrive while the attempt is still finishing, so the file is read only
        // after it has ended.
        QTRY_VERIFY(!window->loginRunning());
        const IniDocument ini = LoadIniFile(config->path());
        QCOMPARE(ini.value("Usuario", "UltUser"), std::optional<QString>("JOAO"));
        QCOMPARE(ini.value("Usuario", "AutoPass"), std::optional<QString>("")); // auto login off
    }

    void wrongUserAndWrongPassword_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown user") << "NINGUEM"
                                      << "segredo"
                                      << "Usuário Inválido";
        // Only 10 and 11 exist, so 99 finds no row and the password plays no part in the message.
        QTest::newRow("unknown number") << "99"
                                        << "x"
                                        << "Usuário Inválido";
        QTest::newRow("wrong password") << "JOAO"
                                        << "errada"
                                        << "Senha Inválida";
    }
    void wrongUserAndWrongPassword()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        open();
        QSignalSpy loggedIn(window.get(), &TfrmDiag_Login::loggedIn);
        QTest::keyClicks(window->beUser, user);
        // Only the user name is typed; setting the password directly and focusing the check box
        // skips the Enter steps that loginByNumberThenPassword() covers.
        window->bePass->setText(password);
        window->ckAutoLogin->setFocus();
        QTest::keyClick(window->ckAutoLogin, Qt::Key_Return);
        QTRY_COMPARE(window->Info_Flag->text(), message);
        // The message is temporary: the status line returns to the site banner by itself. The two
        // waits must keep this order, since the banner replaces the text the first one looks for.
        QTRY_COMPARE(window->Info_Flag->text(), SiteSettings::current().banner());
        QCOMPARE(loggedIn.count(), 0);
        QVERIFY(window->isVisible());
        QCOMPARE(window->beUser->text(), user); // the fields keep their contents
    }

    // Both rows use the right user and password hash; only the machine name mixed into the token
    // differs.
    void autoLogin_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("this workstation") << fcMaq_Nome() << true;
        QTest::newRow("another workstation") << "OUTRO-PC" << false;
    }
    void autoLogin()
    {
        QFETCH(QString, machine);
        QFETCH(bool, accepted);
        IniDocument ini = LoadIniFile(config->path());
        ini.setValue("Usuario", "AutoLogin", "1");
        ini.setValue("Usuario", "AutoUser", "JOAO");
        // The token is the MD5 of the stored hash followed by the machine name. One made for
        // OUTRO-PC therefore does not match here, although the password behind it is right.
        ini.setValue("Usuario", "AutoPass", MD5(storedPass + machine));
        SaveIniFile(config->path(), ini);

        window = std::make_unique<TfrmDiag_Login>();
        // open() cannot be used here: it returns after the automatic attempt has ended, too late
        // for a spy to count its signal. The spy is connected between construction and show()
        // instead.
        QSignalSpy loggedIn(window.get(), &TfrmDiag_Login::loggedIn);
        window->show();
        // isHidden() looks at the panel's own flag. isVisible() would also turn false when an
        // accepted login hides the whole window, and this wait could then miss the moment.
        QTRY_VERIFY(!window->DrawLogin->isHidden());
        QVERIFY(window->ckAutoLogin->isChecked());
        QTRY_VERIFY(!window->loginRunning());
        QCOMPARE(loggedIn.count(), accepted ? 1 : 0);
        if (!accepted)
            QTRY_COMPARE(window->Info_Flag->text(), QString("Senha Inválida"));
        else // the next token is written for this workstation again
            QCOMPARE(LoadIniFile(config->path()).value("Usuario", "AutoPass"),
                     std::optional<QString>(MD5(storedPass + fcMaq_Nome())));
    }

    void exitQuestion()
    {
        open();
        // With vgSair set, close() asks first. Cancel makes close() return false, keeps the window
        // open and clears vgSair, so a later close starts from the unset state.
        vgSair = true; // "Sair ( Fechar Zimbeta )" of the main panel
        // The answer has to be prepared before close(), which returns only after the question has
        // been dealt with.
        MessageBoxAnswer decline(QMessageBox::Cancel);
        QVERIFY(!window->close());
        QCOMPARE(decline.text(), QString("Ao fechar o sistema não receberá avisos e alertas!\n"
                                         "Deseja continuar mesmo assim?"));
        QVERIFY(!vgSair);
        QVERIFY(window->isVisible());
    }

    void directCloseAsksNothing()
    {
        open();
        vgSair = false;
        MessageBoxAnswer none(QMessageBox::Cancel);
        QVERIFY(window->close());
        // Gives a question that would open late the time to appear before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!none.seen());
        QVERIFY(vgSair);
    }

    // Logs in as JOAO, ANA, JOAO and ANA in the same window. Each save goes to keys that begin
    // with the login, such as JOAO_Agenda, and each login loads that user's values into the shared
    // globals.
    void eachUserKeepsHerOwnRecentValues()
    {
        open();
        QVERIFY(logIn("JOAO"));
        QCOMPARE(vgMaquina.Usuario.UltAgenda, QString());
        // JOAO saves an appointment and filters the panel.
        vgMaquina.Usuario.UltAgenda = "101";
        vgFiltro.Tipo = "3";
        vgFiltro.CodFiltro = 2;
        // Writes the globals under the user logged in at this moment, so it must come before the
        // switch; the next login replaces their contents.
        GravDadosINI();

        QVERIFY(switchUser());
        QVERIFY(logIn("ANA"));
        QCOMPARE(vgMaquina.Usuario.UltAgenda, QString()); // not JOAO's
        QCOMPARE(vgFiltro.Tipo, QString());
        // A user with no saved filter gets -1, not the 2 left by JOAO. The cast is there because
        // QCOMPARE wants both sides of the same type.
        QCOMPARE(vgFiltro.CodFiltro, std::int8_t(-1));
        IniDocument ini = LoadIniFile(config->path());
        QCOMPARE(ini.value("Recentes", "JOAO_Agenda"), std::optional<QString>("101"));
        QCOMPARE(ini.value("Filtro", "JOAO_Tipo"), std::optional<QString>("3"));
        QCOMPARE(ini.value("Filtro", "JOAO_CodFiltro"), std::optional<QString>("2"));
        vgMaquina.Usuario.UltAgenda = "202";
        GravDadosINI();

        QVERIFY(switchUser());
        QVERIFY(logIn("JOAO"));
        QCOMPARE(vgMaquina.Usuario.UltAgenda, QString("101"));
        QCOMPARE(vgFiltro.Tipo, QString("3"));
        QCOMPARE(vgFiltro.CodFiltro, std::int8_t(2));

        QVERIFY(switchUser());
        QVERIFY(logIn("ANA"));
        QCOMPARE(vgMaquina.Usuario.UltAgenda, QString("202"));
        ini = LoadIniFile(config->path());
        // ANA's save rewrote the same file, and JOAO's entry must have survived it.
        QCOMPARE(ini.value("Recentes", "JOAO_Agenda"), std::optional<QString>("101"));
        QCOMPARE(ini.value("Recentes", "ANA_Agenda"), std::optional<QString>("202"));
    }

    void unreadableSettingsShownAtStart()
    {
        // A directory in place of the file makes reading fail on any account, whatever its
        // permissions. The file has to go first, as mkdir cannot reuse its name.
        QVERIFY(QFile::remove(config->path()));
        QVERIFY(QDir().mkdir(config->path()));
        MessageBoxAnswer box(QMessageBox::Ok);
        window = std::make_unique<TfrmDiag_Login>();
        window->show();
        QTRY_VERIFY(window->DrawLogin->isVisible());
        QTRY_VERIFY(window->DrawLogin->isEnabled()); // the update check has ended
        QVERIFY(box.seen());
        QCOMPARE(box.icon(), QMessageBox::Critical);
        QCOMPARE(box.text(),
                 "Não foi possível ler " + config->path() + ": não é um arquivo comum.");
        // The session keeps its defaults; nothing logs in by itself.
        QVERIFY(!window->ckAutoLogin->isChecked());
        QVERIFY(!window->loginRunning());
        // The directory is still there: starting with unreadable settings did not replace it with
        // a new file.
        QVERIFY(QFileInfo(config->path()).isDir());
    }

    // A site setting refused when read is said at the start, by name and range.
    void refusedSiteSettingsShownAtStart()
    {
        qputenv("ZIMBETA_STATEMENT_TIMEOUT", "99999999");
        SiteSettings::reload();
        // A shared_ptr built from nullptr and a deleter still runs that deleter, so this acts as a
        // scope guard. It is needed because a failing QVERIFY returns at once, and the environment
        // and the settings are shared by the whole process.
        const std::shared_ptr<void> restore(nullptr, [](void *) {
            qunsetenv("ZIMBETA_STATEMENT_TIMEOUT");
            SiteSettings::reload();
        });
        MessageBoxAnswer box(QMessageBox::Ok);
        ShowRefusedSiteSettings(nullptr);
        QVERIFY(box.seen());
        QCOMPARE(box.icon(), QMessageBox::Warning);
        // 99999999 lies above the upper limit of 2678400, which is 31 days of 86400 seconds, so 30
        // applies instead.
        QVERIFY2(box.text().contains("ZIMBETA_STATEMENT_TIMEOUT=99999999 recusado: o valor vai "
                                     "de 1 a 2678400 (segundos); vale 30."),
                 qPrintable(box.text()));
        // Removing the variable is not enough: the settings keep what they read until reload()
        // runs again.
        qunsetenv("ZIMBETA_STATEMENT_TIMEOUT");
        SiteSettings::reload();
        MessageBoxAnswer none(QMessageBox::Ok);
        ShowRefusedSiteSettings(nullptr); // all taken: nothing to say
        QVERIFY(!none.seen());
    }

    // Both temporaries have the same contents and the same kind of name. Only their age tells them
    // apart: the one dated an hour back is removed, the new one stays.
    void startRemovesStaleTemporaries()
    {
        // Left by a save that was killed: it holds the auto-login token.
        const QString stale = config->path() + ".AbcXyz";
        const QString fresh = config->path() + ".XyzAbc"; // another instance, saving now
        for (const QString &path : {stale, fresh}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Usuario]\nAutoPass=0123456789ABCDEF0123456789ABCDEF\n");
        }
        // The time is set in a second step, after the writing QFile has been closed by leaving the
        // loop; a later write would move the time forward again. ReadWrite keeps the contents.
        QFile file(stale);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
        file.close();
        open();
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(QFileInfo::exists(fresh));
    }

    // While an attempt runs (here on a server that stalls), F11 opens nothing: the attempt
    // reads the connection settings that window would change. Once the server answers
    // the attempt ends as usual.
    void parametersWaitForTheRunningAttempt()
    {
        // The proxy forwards at first, so open() gets through its start normally. It is stalled
        // only afterwards, which leaves the login attempt waiting for an answer.
        TcpProxy proxy(db->host(), db->port());
        IniDocument ini = LoadIniFile(config->path());
        ini.setValue("DataLink", "PostgresSRV", proxy.address());
        SaveIniFile(config->path(), ini);
        open();
        proxy.stall();
        QSignalSpy loggedIn(window.get(), &TfrmDiag_Login::loggedIn);
        window->beUser->setText("JOAO");
        window->bePass->setText("segredo");
        window->ckAutoLogin->setFocus();
        QTest::keyClick(window->ckAutoLogin, Qt::Key_Return);
        // Checked without a wait: the key press itself has to put the window in the running state,
        // or F11 could slip in before it.
        QVERIFY(window->loginRunning());
        bool opened = false; // a window F11 opened would be closed again at once
        QTimer closer;
        // A modal dialog would run its own event loop inside keyClick() and hold the test there.
        // Timers still fire in that loop, so this one records the dialog and closes it.
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                opened = true;
                d->reject();
            }
        });
        closer.start(10);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11);
        QTest::qWait(200);
        closer.stop();
        QVERIFY(!opened);
        proxy.forward();
        QTRY_COMPARE(loggedIn.count(), 1);
    }

    // A connection that fails opens the parameters window; the status line has said why
    // by then.
    void failureReasonBeforeTheParameters()
    {
        IniDocument ini = LoadIniFile(config->path());
        // Both server entries lead to a local port where no database is expected, so neither of
        // them can give a connection.
        ini.setValue("DataLink", "PostgresSRV", "127.0.0.1:1");
        ini.setValue("DataLink", "PostgresSRVnet", "127.0.0.1:1");
        SaveIniFile(config->path(), ini);
        open();
        QString shown;
        // Presses Escape in the parameters window once inspect has run. It must be started before
        // the attempt, because that window is modal.
        ModalDriver params{{Qt::Key_Escape}};
        params.inspect = [&](QWidget *) {
            // The text is taken while the parameters window is open, which proves the reason was
            // shown before it and not after it closed.
            shown = window->Info_Flag->text();
            vgSair = true; // no further pass after this one
        };
        params.start();
        window->beUser->setText("JOAO");
        window->bePass->setText("segredo");
        window->ckAutoLogin->setFocus();
        QTest::keyClick(window->ckAutoLogin, Qt::Key_Return);
        QTRY_VERIFY(params.seen);
        QTRY_VERIFY(!window->loginRunning());
        QCOMPARE(shown, QString(" Servidor inacessível"));
        QVERIFY(window->Info_Flag->toolTip().contains("127.0.0.1"));
        // vgSair is global and would change how windows close in the tests that follow.
        vgSair = false;
    }

    void parametersOnlyOnceReady()
    {
        // The window is built but not shown, so its fields cannot be ready yet.
        window = std::make_unique<TfrmDiag_Login>();
        // Before the fields show, F11 opens nothing.
        QTest::keyClick(window.get(), Qt::Key_F11);
        QVERIFY(!QApplication::activeModalWidget());
    }

private:
    // Logs in with the password of the fixture; true once the login window let the user in.
    bool logIn(const QString &user)
    {
        // A new spy for each call starts at zero, although the same window serves several logins
        // in a row.
        QSignalSpy loggedIn(window.get(), &TfrmDiag_Login::loggedIn);
        window->beUser->setFocus();
        QTest::keyClicks(window->beUser, user);
        window->bePass->setText("segredo");
        window->ckAutoLogin->setFocus();
        QTest::keyClick(window->ckAutoLogin, Qt::Key_Return);
        // The name is compared last, once the attempt has ended and the session record is filled.
        // The waits return false on a timeout, so the caller's QVERIFY reports the failure.
        return QTest::qWaitFor([&] { return loggedIn.count() == 1; }) &&
               QTest::qWaitFor([&] { return !window->loginRunning(); }) &&
               vgUserLogado.UserLogin == user;
    }
    // "Troca de Usuário" of the main panel.
    bool switchUser()
    {
        // Reuses the existing window, as the program does on a change of user, so anything left
        // over from the previous login would show up in the next one.
        window->resetForSwitch();
        window->show();
        // The offscreen platform does not hand the activation back to a window shown again.
        QApplication::setActiveWindow(window.get());
        return QTest::qWaitForWindowActive(window.get()) &&
               QTest::qWaitFor([&] { return window->DrawLogin->isEnabled(); }); // update check
    }

    void open()
    {
        window = std::make_unique<TfrmDiag_Login>();
        window->show();
        // Key presses and focus checks need an active window, so this wait comes first. The last
        // one also covers an automatic attempt begun at the start.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(window->DrawLogin->isVisible());
        QTRY_VERIFY(window->DrawLogin->isEnabled()); // the update check has ended
        QTRY_VERIFY(!window->loginRunning());
    }

    // The database serves the whole run, while config and window are rebuilt for each test.
    // Members are destroyed in reverse order, so the database goes last.
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ScopedConfigFile> config;
    std::unique_ptr<TfrmDiag_Login> window;
    std::shared_ptr<RecordingToneSink> sink;
};

// Creates the QApplication that widgets need. The moc include below is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
