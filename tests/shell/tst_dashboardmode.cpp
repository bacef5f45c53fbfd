// The main panel on a workstation with two monitors, the second full HD: the dashboard
// prompt, dashboard mode, the user line and the reload command. The offscreen platform is
// given the two monitors before the application starts.

#include "dashboard/ufrmDashBoard_02.h"
#include "data/uMDServidor.h"
#include "foundation/Timing.h"
#include "foundation/uGlobalVars.h"
#include "foundation/uSounds.h"
#include "shell/thDescansaTela.h"
#include "shell/uPrincipal.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TestEnvironment.h"
#include "widgets/uThreads.h"
#include "widgets/uWidgets.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

class TestDashboardMode : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::screens().at(1)->geometry(), QRect(1280, 0, 1920, 1080));
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        SetToneSink(std::make_shared<NullToneSink>());
    }
    void cleanupTestCase()
    {
        SetToneSink({});
        data.reset();
    }
    void init()
    {
        timing() = Timing().scaled(0.02);
        timing().marqueeStepMs = 20;
        vgSair = false;
        vgMaquina.DashBoard = false;
        vgUserLogado.UserLogin = "ANA";
        vgUserLogado.Setor = "4 - Suporte";
        SetApplicationTitle("Zimbeta");
    }
    void cleanup()
    {
        StopDescansaTela();
        if (QWidget *board = FindDashBoardWindow()) {
            QPointer<QWidget> gone(board);
            board->close();
            QTRY_VERIFY(gone.isNull());
        }
        SetApplicationTitle("Zimbeta");
        timing() = Timing();
    }

    void promptEntersDashboardMode()
    {
        TfrmPrincipal panel;
        MessageBoxAnswer yes(QMessageBox::Ok);
        panel.userLoggedIn();
        QTRY_VERIFY(yes.seen());
        QCOMPARE(yes.text(), QString("Foi identificado 2º monitor 1080p!\nDeseja abrir DashBoard"));
        QWidget *board = FindDashBoardWindow();
        QVERIFY(board);
        QVERIFY(!board->parentWidget());             // the application's, not the panel's
        QTRY_COMPARE(board->pos(), QPoint(1280, 1)); // on the full-HD monitor
        QCOMPARE(ApplicationTitle(), QString("DashBoard"));
        QCOMPARE(panel.TrayIcon1->contextMenu(), panel.PopDashBoard);
        QTRY_VERIFY(!panel.isVisible()); // out of sight 200 ms later

        // Reachable again by the hot key, without a second question; the tray's double
        // click does nothing in dashboard mode.
        panel.trayDoubleClicked();
        QVERIFY(!panel.isVisible());
        MessageBoxAnswer none(QMessageBox::Cancel);
        panel.hotKeyPressed();
        QVERIFY(panel.isVisible());
        QTest::qWait(100);
        QVERIFY(!none.seen());
    }

    void declinedPromptComesBackAtTheNextShowing()
    {
        TfrmPrincipal panel;
        {
            MessageBoxAnswer no(QMessageBox::Cancel);
            panel.userLoggedIn();
            QTRY_VERIFY(no.seen());
        }
        QVERIFY(!FindDashBoardWindow());
        QCOMPARE(ApplicationTitle(), QString("Zimbeta"));
        panel.hide();
        MessageBoxAnswer again(QMessageBox::Cancel);
        panel.hotKeyPressed();
        QTRY_VERIFY(again.seen());
        QVERIFY(!FindDashBoardWindow());
    }

    void switchedOffHereNeverAsks()
    {
        vgMaquina.DashBoard = true;
        TfrmPrincipal panel;
        MessageBoxAnswer none(QMessageBox::Ok);
        panel.userLoggedIn();
        QTest::qWait(100);
        QVERIFY(!none.seen());
        QVERIFY(!FindDashBoardWindow());
    }

    void userLineOpensOneBoardOwnedByThePanel()
    {
        vgMaquina.DashBoard = true; // no prompt in the way
        TfrmPrincipal panel;
        panel.userLoggedIn();
        QTest::mouseClick(panel.Info_User, Qt::LeftButton);
        QWidget *board = FindDashBoardWindow();
        QVERIFY(board);
        QCOMPARE(board->parentWidget(), &panel);
        QCOMPARE(ApplicationTitle(), QString("ZimDashboard"));
        QVERIFY(panel.isVisible());
        QTest::mouseClick(panel.Info_User, Qt::LeftButton);
        int boards = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            boards += w->windowTitle() == u"DashBoard";
        QCOMPARE(boards, 1);
    }

    // Reopened at once, whether or not the board just closed has wound down yet: the new
    // one never waits for the old one.
    void reopenedFromTheUserLineRightAfterAClose()
    {
        vgMaquina.DashBoard = true;
        TfrmPrincipal panel;
        panel.userLoggedIn();
        QTest::mouseClick(panel.Info_User, Qt::LeftButton);
        QPointer<TfrmDashBoard> first = qobject_cast<TfrmDashBoard *>(FindDashBoardWindow());
        QVERIFY(first);
        QTRY_VERIFY(first->Pulse()->reloads() >= 1);
        first->close();
        QTest::mouseClick(panel.Info_User, Qt::LeftButton);
        auto *second = qobject_cast<TfrmDashBoard *>(FindDashBoardWindow());
        QVERIFY(second);
        QVERIFY(second != first);
        QTRY_VERIFY(second->Pulse()->reloads() >= 1);
        QTRY_VERIFY(first.isNull());
        QCOMPARE(FindDashBoardWindow(), second);
        second->close();
        QTRY_COMPARE(ApplicationTitle(), QString("Zimbeta")); // as before the board
    }

    void reloadCommandReloadsTheBoard()
    {
        vgMaquina.DashBoard = true;
        timing().pulseQuietMs = 600000; // only the command can bring a reload
        TfrmPrincipal panel;
        panel.userLoggedIn();
        QTest::mouseClick(panel.Info_User, Qt::LeftButton);
        auto *board = qobject_cast<TfrmDashBoard *>(FindDashBoardWindow());
        QVERIFY(board);
        QTRY_VERIFY(board->Pulse() && board->Pulse()->quietCount() >= 1);
        const int reloads = board->Pulse()->reloads();
        panel.AcAtualizaDashBoard->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(board->Pulse()->reloads() > reloads, 5000);
        QVERIFY(!MDServidor->SrvConnect1.isOpen()); // the command closes it after itself
    }

private:
    std::unique_ptr<DataModuleDatabase> data;
    ScopedConfigFile config;
};

int main(int argc, char **argv)
{
    // Two monitors: a 1280x1024 one, then a full-HD one to its right.
    QTemporaryFile screens(QDir::tempPath() + QStringLiteral("/zimbeta-screens-XXXXXX.json"));
    if (!screens.open())
        return 1;
    screens.write(R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1280, "height": 1024},
        {"name": "right", "x": 1280, "y": 0, "width": 1920, "height": 1080}]})");
    screens.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toUtf8());
    QApplication app(argc, argv);
    TestDashboardMode test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dashboardmode.moc"
