/*
 * Exercises the reconnect window against a test database, first opened directly and then through
 * the hook that ConnectServ() uses when it cannot connect. The tests share one server connection
 * and run in order: the first leaves it open, the second spoils its password, and the third
 * restores that before breaking the address instead. Attempts run in a worker, so their results
 * are awaited with retrying checks.
 */
#include "data/uDBFunc.h"
#include "data/uMDServidor.h"
#include "foundation/Timing.h"
#include "shell/ufrmDiag_ReConnect.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

class TestReconnectWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A minute is far beyond the 5 seconds a QTRY check waits by default, so no timed attempt
        // can slip into one.
        timing().reconnectStepMs = 60000; // only F5 brings an attempt
        timing().reconnectDoneMs = 10;
    }
    void cleanupTestCase()
    {
        data.reset();
        // timing() is shared by the whole process, so the defaults are put back.
        timing() = Timing();
    }

    void f5ConnectsAndCloses()
    {
        TfrmDiag_ReConnect w;
        QCOMPARE(w.state(), ReconnectState::Initial);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_F5);
        // Success closes the window without another key.
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(w.state(), ReconnectState::Connected);
        QCOMPARE(w.message(), "Conectado a " + MDServidor->SrvConnect1.serverReached());
        QVERIFY(MDServidor->SrvConnect1.isOpen());
    }

    void failureAndEsc()
    {
        MDServidor->SrvConnect1.setParam("Password", "wrong");
        TfrmDiag_ReConnect w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_VERIFY(!MDServidor->SrvConnect1.isOpen()); // the worker closes it first
        w.acReconectar->trigger();
        QTRY_COMPARE(w.state(), ReconnectState::Failure);
        // A failed attempt leaves the window open for another try; only Esc gives up, with
        // Rejected.
        QVERIFY(w.isVisible());
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    void hookShowsTheWindow()
    {
        InstallReconnectWindow();
        MDServidor->SrvConnect1.setParam("Password", data->db.password());
        // Closed so that ConnectServ() has to connect anew, to a port where no server is expected.
        MDServidor->SrvConnect1.close();
        MDServidor->SrvConnect1.setParam("Server", "127.0.0.1:1");
        // A window in a corner is the active one: the reconnect window still opens in the
        // middle of the screen.
        QWidget corner;
        corner.setGeometry(10, 10, 200, 120);
        corner.show();
        QVERIFY(QTest::qWaitForWindowActive(&corner));
        // The window opens modally; a press of F5 after the server address is mended
        // connects and closes it, and the routine still answers false.
        QPoint centre, screenCentre;
        QString reason;
        // Scheduled beforehand, since ConnectServ() does not return while the modal window is
        // open; the lambda runs in that window's event loop.
        QTimer::singleShot(50, [&] {
            MDServidor->SrvConnect1.setParam(
                "Server", QString("%1:%2").arg(data->db.host()).arg(data->db.port()));
            if (auto *w = qobject_cast<TfrmDiag_ReConnect *>(QApplication::activeModalWidget())) {
                // Copied out now, as the window may be gone once ConnectServ() returns.
                centre = w->geometry().center();
                screenCentre = w->screen()->availableGeometry().center();
                reason = w->reason();
                w->acReconectar->trigger();
            }
        });
        QVERIFY(!ConnectServ());
        QVERIFY(MDServidor->SrvConnect1.isOpen());
        // Allows for rounding: one pixel off in both directions adds up to 2. Centred on the
        // corner window it would sit near 109,69.
        QVERIFY2((centre - screenCentre).manhattanLength() <= 2,
                 qPrintable(QString("%1,%2 vs %3,%4")
                                .arg(centre.x())
                                .arg(centre.y())
                                .arg(screenCentre.x())
                                .arg(screenCentre.y())));
        QVERIFY2(reason.contains("127.0.0.1"), qPrintable(reason)); // why it failed
        // An empty hook removes the window again.
        SetReconnectWindowHook({});
    }

private:
    std::unique_ptr<DataModuleDatabase> data;
};

QTEST_MAIN(TestReconnectWindow)
#include "tst_reconnectwindow.moc"
