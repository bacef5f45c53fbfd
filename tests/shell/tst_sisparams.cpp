/*
 * Drives the connection settings window by key presses, clicks and widget state, then checks what
 * it leaves in the globals, in the data module's connection parameters and in the config file.
 * Each test starts from the session init() builds, since the window fills its fields from that
 * shared state. The global vfModificado links the tests of closing: typing sets it, and Esc asks
 * about saving only while it is set. F10 is the way to save without that question.
 */
#include "data/uMDServidor.h"
#include "foundation/IniDocument.h"
#include "foundation/uGlobalVars.h"
#include "shell/ufrmSisParams.h"
#include "support/GuiTestHelpers.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

class TestSisParams : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test. The data module has to exist before its connection gets parameters,
    // and vfModificado is cleared because it is global: left set by one test, it would make Esc
    // ask in the next.
    void init()
    {
        config = std::make_unique<ScopedConfigFile>();
        CreateMDServidor();
        MDServidor->SrvConnect1.setParams({{"Database", "zimbeta"},
                                           {"User_Name", "postgres"},
                                           {"Password", "270k46"},
                                           {"Server", "10.0.0.5"},
                                           {"CharacterSet", "UTF8"},
                                           {"DriverID", "PG"}});
        vgDados.ServPostgres = "10.0.0.5";
        vgDados.ServPostgresNet = "zimbeta.example.com";
        // 1 selects the local network, as opensWithTheSession() sees on rbRedeLocal; saving with
        // rbInternet checked stores 0.
        vgDados.PrefConect = 1;
        vgMaquina.UltUserLogon = "ANA";
        vfModificado = false;
    }
    void cleanup()
    {
        DestroyMDServidor();
        config.reset();
    }

    // The window opens in the middle of its owner's screen, frame included. The main panel
    // stands at the screen's right edge: centred over it, the window was pushed flush
    // against the edge, over the panel.
    void opensCentredOnTheOwnersScreen()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget owner;
        // On an area 1920 wide starting at 0 the owner spans 1684 to 1900, so a window wider than
        // the owner plus its margins, centred over it, would run past the screen's right edge.
        owner.setGeometry(area.x() + area.width() - 236, area.y() + 40, 216, 467);
        owner.show();
        TfrmSisParams w(&owner);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Worked out anew at each try, because the frame's size may be known only some time after
        // the window is exposed. The max keeps the title bar reachable: a framed height of 700 on
        // an area of 600 would give an offset of -50, and the top of the area is used instead.
        const auto centred = [&] {
            const QSize framed = w.frameGeometry().size();
            return QPoint(area.x() + (area.width() - framed.width()) / 2,
                          std::max(area.y(), area.y() + (area.height() - framed.height()) / 2));
        };
        QTRY_COMPARE(w.pos(), centred());
        // With no frame around the window, the position check above could not tell centring the
        // frame from centring the contents.
        QVERIFY(w.frameGeometry().size() != w.size()); // the frame counted
    }

    // The window is never shown here: its constructor alone must fill the fields and the
    // information labels.
    void opensWithTheSession()
    {
        TfrmSisParams w;
        QCOMPARE(w.edSrvNet->text(), QString("zimbeta.example.com"));
        QCOMPARE(w.edSrvLocal->text(), QString("10.0.0.5"));
        QCOMPARE(w.edUserPostgres->text(), QString("postgres"));
        QCOMPARE(w.edPassPostgres->text(), QString("270k46"));
        QVERIFY(w.edPassPostgres->echoMode() == QLineEdit::Password);
        QVERIFY(w.rbRedeLocal->isChecked());
        QCOMPARE(w.Info_Linked->text(), QString("10.0.0.5"));
        QCOMPARE(w.Info_DBUser->text(), QString("postgres"));
        QCOMPARE(w.Info_UltUsuario->text(), QString("ANA"));
        // The computer's name differs from machine to machine, so only its presence can be
        // checked.
        QVERIFY(!w.Info_NomePC->text().isEmpty());
    }

    // Follows vfModificado through two windows: Cancel closes the first without saving and leaves
    // the flag set, Ok in the second saves and clears it.
    void escAfterTypingAsks()
    {
        {
            TfrmSisParams w;
            w.show();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            w.edSrvLocal->setFocus();
            QTest::keyClick(w.edSrvLocal, Qt::Key_X);
            QVERIFY(vfModificado);
            // Has to stand ready before Esc is pressed: the question is already answered when
            // keyClick returns, as the checks right after it rely on.
            MessageBoxAnswer cancel(QMessageBox::Cancel);
            QTest::keyClick(w.edSrvLocal, Qt::Key_Escape);
            QCOMPARE(cancel.text(), QString("Deseja salvar as alterações?"));
            QCOMPARE(cancel.icon(), QMessageBox::Warning);
            QVERIFY(!w.isVisible());
            QCOMPARE(w.result(), int(QDialog::Rejected));
        }
        QCOMPARE(vgDados.ServPostgres, QString("10.0.0.5")); // not saved
        QVERIFY(!QFile::exists(config->path()));

        // The flag outlives the window: the next Esc asks again without typing.
        TfrmSisParams again;
        again.show();
        QVERIFY(QTest::qWaitForWindowActive(&again));
        MessageBoxAnswer ok(QMessageBox::Ok);
        // Nothing was typed in this window, so the question can only come from the flag the first
        // one left. Ok then writes the config file that was still absent above.
        QTest::keyClick(again.edSrvNet, Qt::Key_Escape);
        QVERIFY(ok.seen());
        QVERIFY(!vfModificado);
        QVERIFY(QFile::exists(config->path()));
    }

    // Clicks on the check box and the radio button do not set vfModificado, so Esc closes without
    // asking and the globals keep their values.
    void mouseOnlyChangesAreLost()
    {
        TfrmSisParams w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::mouseClick(w.ckDesativarDash, Qt::LeftButton);
        QTest::mouseClick(w.rbInternet, Qt::LeftButton);
        QVERIFY(w.ckDesativarDash->isChecked());
        // Expected to go unused; it is there so that a question appearing by mistake is answered
        // and reported instead of blocking the test.
        MessageBoxAnswer none(QMessageBox::Cancel);
        QTest::keyClick(w.edSrvNet, Qt::Key_Escape);
        // Gives a question that comes up late the time to be seen before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!none.seen());
        QVERIFY(!w.isVisible());
        QVERIFY(!vgMaquina.DashBoard);
        QCOMPARE(vgDados.PrefConect, std::int8_t(1));
    }

    // One F10 has three destinations: the globals, the connection parameters for the user and
    // password, and the config file for the rest.
    void f10Saves()
    {
        TfrmSisParams w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.edSrvNet->setText("novo.example.com");
        w.edUserPostgres->setText("outro");
        w.edPassPostgres->setText("segredo");
        w.rbInternet->setChecked(true);
        w.ckDesativarDash->setChecked(true);
        w.ckAutoLogin->setCheckState(Qt::PartiallyChecked); // only checked counts
        QTest::keyClick(w.edSrvNet, Qt::Key_F10);
        QVERIFY(!w.isVisible());
        QCOMPARE(vgDados.ServPostgresNet, QString("novo.example.com"));
        QCOMPARE(vgDados.PrefConect, std::int8_t(0));
        QVERIFY(vgMaquina.DashBoard);
        QVERIFY(!vgMaquina.AutoLogin);
        QCOMPARE(MDServidor->SrvConnect1.param("User_Name"), QString("outro"));
        QCOMPARE(MDServidor->SrvConnect1.param("Password"), QString("segredo"));
        const IniDocument ini = LoadIniFile(config->path());
        QCOMPARE(ini.value("DataLink", "PostgresSRVnet"),
                 std::optional<QString>("novo.example.com"));
        // The box is worded as a deactivation: checked, it makes vgMaquina.DashBoard true and is
        // written as 1 under Desativada.
        QCOMPARE(ini.value("DashBoard", "Desativada"), std::optional<QString>("1"));
        QVERIFY(!ini.lines().join("\n").contains("segredo")); // the account is not stored
    }

    // Enter and Page Down go forward and Up goes back; none of them may count as a change to the
    // data.
    void keysMoveTheFocus()
    {
        TfrmSisParams w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.edSrvLocal->setFocus();
        QTest::keyClick(w.edSrvLocal, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w.edUserPostgres);
        QTest::keyClick(w.edUserPostgres, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), w.edSrvLocal);
        QTest::keyClick(w.edSrvLocal, Qt::Key_PageDown);
        QCOMPARE(QApplication::focusWidget(), w.edUserPostgres);
        QVERIFY(!vfModificado);
        // Enter walks every field and never stops on a button (the small OK one beside the
        // first field included), where Space would press it.
        w.edSrvNet->setFocus();
        // Each key goes to whatever holds the focus by then, so the walk follows the window's own
        // order. Twenty steps are a fixed bound, not a count of the fields.
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // Check boxes and radio buttons derive from QAbstractButton too, so they are let
            // through by name. On failure the message gives the class of the widget that took the
            // focus.
            QVERIFY2(!qobject_cast<QAbstractButton *>(QApplication::focusWidget()) ||
                         qobject_cast<QCheckBox *>(QApplication::focusWidget()) ||
                         qobject_cast<QRadioButton *>(QApplication::focusWidget()),
                     QApplication::focusWidget()->metaObject()->className());
        }
    }

private:
    // Made anew by init() and dropped by cleanup(), so no test finds a config file saved by
    // another.
    std::unique_ptr<ScopedConfigFile> config;
};

QTEST_MAIN(TestSisParams)
#include "tst_sisparams.moc"
