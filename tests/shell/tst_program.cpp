#include "data/uMDServidor.h"
#include "foundation/IniDocument.h"
#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "foundation/Worker.h"
#include "foundation/uConfigIni.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "registers/ufrmHabilidades.h"
#include "shell/Program.h"
#include "shell/uPrincipal.h"
#include "shell/ufrmDiag_Login.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TestDatabase.h"
#include "support/TestEnvironment.h"
#include "widgets/uThreads.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

// The whole program, as main() builds it, logged in and then ended the ways a user ends
// it: each time the event loop returns and every window and worker is gone within a
// second, whatever windows were open.
class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>();
        QVERIFY2(db->available(), qPrintable(db->error()));
        std::unique_ptr<PGconn, PgConnCloser> raw(db->connect());
        TestDatabase::query(raw.get(),
                            "INSERT INTO HABILIDADES (HAB_ID, HAB_NOME, HAB_SETOR, HAB_LOGIN, "
                            "HAB_ST, HAB_PASS) VALUES (10, 'JOAO', '4', 'JOAO', '1', $1)",
                            {MD5("segredo")});
        DataModuleFixture::pointSiteAt(*db);
    }

    void init()
    {
        timing() = Timing().scaled(0.01);
        config = std::make_unique<ScopedConfigFile>();
        DataModuleFixture::writeConfigFor(config->path(), *db);
        program = std::make_unique<ZimbetaProgram>();
        program->start();
        logIn();
    }
    void cleanup()
    {
        program.reset();
        DestroyMDServidor();
        config.reset();
        timing() = Timing();
    }

    void exitWithUnsavedRegister()
    {
        QTest::keyClick(program->panel(), Qt::Key_F2);
        TfrmHabilidades *reg = nullptr;
        QTRY_VERIFY((reg = findRegister()) && reg->isVisible());
        reg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(reg));
        QTest::keyClicks(reg->hab_Nome, "meio escrito");
        QTest::keyClicks(reg->hab_Mail, "a@b.c");
        // First what to do with the register's changes (let them go), then the end.
        MessageBoxAnswer discard(QMessageBox::Discard);
        endFrom([this] { program->panel()->AcSair->trigger(); }, true);
        QVERIFY(discard.seen());
        QVERIFY(discard.text().contains("MEIO ESCRITO"));
    }

    void exitFromTheTrayAlone()
    {
        QTest::keyClick(program->panel(), Qt::Key_Escape); // the panel hides
        QVERIFY(!program->panel()->isVisible());
        QVERIFY(!program->login()->isVisible());
        endFrom([this] { program->panel()->AcSair->trigger(); }, true); // the tray's entry
    }

    void exitAfterUserSwitch()
    {
        QTest::keyClick(program->panel(), Qt::Key_F2);
        QTRY_VERIFY(findRegister());
        program->panel()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(program->panel()));
        QTest::keyClick(program->panel(), Qt::Key_F12);
        QTRY_VERIFY(program->login()->isVisible());
        logIn();
        endFrom([this] { program->panel()->AcSair->trigger(); }, true);
    }

    // A board opened from the user line belongs to the panel: the program's end takes
    // both, the board first.
    void exitWithABoardFromTheUserLine()
    {
        QTest::mouseClick(program->panel()->Info_User, Qt::LeftButton);
        QTRY_VERIFY(FindDashBoardWindow());
        // With a board open the end asks nothing: the board gives the warnings.
        endFrom([this] { program->panel()->AcSair->trigger(); }, false);
        program.reset();
    }

    void closingTheLoginWindowEndsWithoutAQuestion()
    {
        QTest::keyClick(program->panel(), Qt::Key_F12);
        QTRY_VERIFY(program->login()->isVisible());
        endFrom([this] { program->login()->close(); }, false);
    }

private:
    void logIn()
    {
        TfrmDiag_Login *login = program->login();
        QVERIFY(QTest::qWaitForWindowExposed(login));
        QTRY_VERIFY(login->DrawLogin->isVisible());
        QTRY_VERIFY(login->DrawLogin->isEnabled()); // the update check has ended
        QTRY_VERIFY(!login->loginRunning());
        // The window manager activates the window shown again after a switch; offscreen,
        // the test does, or the keys would go nowhere.
        login->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(login));
        login->beUser->setText("JOAO");
        login->bePass->setText("segredo");
        login->ckAutoLogin->setFocus();
        QTest::keyClick(login->ckAutoLogin, Qt::Key_Return);
        QTRY_VERIFY(program->panel()->isVisible());
        QTRY_VERIFY(!login->loginRunning());
        program->panel()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(program->panel()));
    }

    static TfrmHabilidades *findRegister()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *r = qobject_cast<TfrmHabilidades *>(w))
                return r;
        return nullptr;
    }

    // Runs the event loop, ends the program from inside it, and checks that the loop,
    // the workers and the windows are all gone within a second.
    void endFrom(const std::function<void()> &how, bool asks)
    {
        std::unique_ptr<MessageBoxAnswer> ok;
        if (asks)
            ok = std::make_unique<MessageBoxAnswer>(QMessageBox::Ok);
        QElapsedTimer clock;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(10000);
        QTimer::singleShot(0, [&] {
            clock.start();
            how();
        });
        const int status = QCoreApplication::exec();
        watchdog.stop();
        QCOMPARE(status, 0);
        if (asks)
            QVERIFY(ok->seen());
        QVERIFY(program->shutDown(1000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->windowTitle()));
        QVERIFY(!findRegister());
        QVERIFY(vgSair);
    }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ScopedConfigFile> config;
    std::unique_ptr<ZimbetaProgram> program;
};

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
