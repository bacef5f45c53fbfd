/*
 * Drives the main panel against a real test database and checks its menus and keys, the user line,
 * and what login, user switch and exit do to the windows a user opened. Each test builds its own
 * panel and usually calls userLoggedIn() before it can act on it. The server connection in
 * MDServidor and globals such as vgUserLogado and vgSair outlive the tests, so a test sets the
 * values it depends on. Questions that would block are answered by a helper armed beforehand, and
 * stored results are read back over a separate database connection.
 */
#include "data/uMDServidor.h"
#include "foundation/uGlobalVars.h"
#include "registers/ufrmClientes.h"
#include "registers/ufrmHabilidades.h"
#include "shell/UserWindows.h"
#include "shell/uPrincipal.h"
#include "shell/ufrmSisParams.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TestDatabase.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

class TestPrincipal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        data = std::make_unique<DataModuleDatabase>();
        // setUp() reports failure as text, so an empty string means the database is ready. A
        // failure here makes Qt Test skip the test functions.
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { data.reset(); }
    void cleanup()
    {
        // Runs after each test and each data row, failed ones included. A window left open would
        // otherwise count in the next test's UserWindows().size().
        for (QWidget *t : UserWindows())
            delete t;
    }

    void layoutAndMenus()
    {
        TfrmPrincipal p;
        QCOMPARE(p.windowTitle(), QString(" SmartPanel"));
        QCOMPARE(p.size(), QSize(216, 467));
        QCOMPARE(p.Info_Flag->text(), QString(" Iniciando Modulo de Dados"));
        QStringList items;
        for (QAction *a : p.popZimbeta->actions())
            items << (a->isSeparator() ? QString("-") : a->text());
        QCOMPARE(items, QStringList({"=-=-=-=-=-=-=[ Opções ]=-=-=-=-=-=", "Mostrar SmartPanel",
                                     "-", "Cadastro de Habilidades", "Cadastro de Clientes",
                                     "Cadastro de Agendamentos", "-", "Pendências",
                                     "Painel de Agendamentos", "Quadro da Semana", "Relatórios",
                                     "-", "Iniciar Modo Dashboard F10", "Parametros F11", "-",
                                     "Troca de Usuário", "Minimizar", "Sair ( Fechar Zimbeta )"}));
        QStringList reports;
        // Index 10 is "Relatórios" in the list above, counting the title entry and the separators.
        // An entry added before it moves the index, and menu() is null on an entry without a
        // submenu.
        for (QAction *a : p.popZimbeta->actions().at(10)->menu()->actions())
            reports << a->text();
        QCOMPARE(reports, QStringList({"Treinamento ( Visitas )", "Comercial por Representante",
                                       "Comercial por Situação do Cliente"}));
        QStringList dash;
        for (QAction *a : p.PopDashBoard->actions())
            dash << a->text();
        QCOMPARE(dash, QStringList({"Atualiza DashBoard", "Fechar DashBoard"}));
        QCOMPARE(p.AcHabilidade->shortcut(), QKeySequence(Qt::Key_F2));
        QCOMPARE(p.AcTrocaUser->shortcut(), QKeySequence(Qt::Key_F12));
        QVERIFY(!p.AcIniciaDashBoard->isEnabled());
        QVERIFY(!p.AcMinimizar->isEnabled());
    }

    // The captions of F10 and F11 name their key already: the menu shows every key once,
    // in the caption or beside it (a pop-up menu shows an entry's key beside its caption
    // unless the entry says not to), and F11 still opens the parameters.
    void menuShowsEachKeyOnce()
    {
        MDServidor->SrvConnect1.setParam(
            "Server", QString("%1:%2").arg(data->db.host()).arg(data->db.port()));
        TfrmPrincipal p;
        int withKey = 0;
        for (QAction *a : p.popZimbeta->actions()) {
            const QString key = a->shortcut().toString(QKeySequence::NativeText);
            if (key.isEmpty())
                continue;
            ++withKey;
            // Rebuilds what the user reads. "Parametros F11" with its key also shown beside it
            // would give "Parametros F11", a tab and "F11", a count of 2; a key neither in the
            // caption nor beside it gives 0.
            const QString shown =
                a->text() + (a->isShortcutVisibleInContextMenu() ? u'\t' + key : QString());
            QVERIFY2(shown.count(key) == 1, qPrintable(shown));
        }
        // Keeps the loop from passing merely because the actions lost their shortcuts.
        QCOMPARE(withKey, 8); // F2, F3, F4, F6, F7, F10, F11, F12
        QVERIFY(p.AcHabilidade->isShortcutVisibleInContextMenu());

        vfModificado = false;
        p.userLoggedIn();
        QVERIFY(QTest::qWaitForWindowActive(&p));
        bool parameters = false;
        ModalDriver driver;
        // The cast gives null for any other window, so the flag turns true only for the parameters
        // dialog.
        driver.inspect = [&](QWidget *w) { parameters = qobject_cast<TfrmSisParams *>(w); };
        driver.keys = {Qt::Key_Escape};
        // Must start before the key press: the dialog is modal, so keyClick() returns only after
        // the driver has closed it with Esc.
        driver.start();
        QTest::keyClick(&p, Qt::Key_F11);
        QVERIFY(driver.seen);
        QVERIFY(parameters);
    }

    // The user line fits the panel: its letters get smaller, down to 10 pixels, and then
    // the login is cut; the sector with its closing bracket always shows; the whole line
    // is the tooltip.
    void userLineFits_data()
    {
        // The rows cover the three outcomes in order: fits at full size, fits with smaller
        // letters, and still too wide at the smallest size, so the login is cut too.
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("sector");
        QTest::addColumn<bool>("fullSize");
        QTest::addColumn<bool>("loginCut");
        QTest::newRow("short") << "ANA"
                               << "4 - Suporte" << true << false;
        QTest::newRow("development") << "DIEGO"
                                     << "5 - Desenvolvimento" << false << false;
        QTest::newRow("longest login") << "WWWWWWWWWWWWWWW"
                                       << "5 - Desenvolvimento" << false << true;
    }
    void userLineFits()
    {
        QFETCH(QString, login);
        QFETCH(QString, sector);
        QFETCH(bool, fullSize);
        QFETCH(bool, loginCut);
        // The panel takes the user from these globals, so they are filled before userLoggedIn().
        vgUserLogado.UserLogin = login;
        vgUserLogado.Setor = sector;
        TfrmPrincipal p;
        p.userLoggedIn();
        QLabel *line = p.Info_User;
        // Drops the one-digit code and its dash: "5 - Desenvolvimento" becomes "Desenvolvimento",
        // and the tail " - [ Desenvolvimento ]". A two-digit code would need another offset.
        const QString tail = " - [ " + sector.mid(4) + " ]";
        QVERIFY(line->geometry().right() < line->parentWidget()->width());
        // Measured with the label's own font, which may have been made smaller, so the width is
        // that of the text as drawn.
        const int width = QFontMetrics(line->font()).horizontalAdvance(line->text());
        QVERIFY2(width <= line->contentsRect().width(), qPrintable(line->text()));
        QVERIFY(line->text().endsWith(tail));
        // Compares two truth values: 12 pixels is the full size, and a row with fullSize false
        // fails if the letters were not reduced.
        QCOMPARE(line->font().pixelSize() == 12, fullSize);
        QVERIFY(line->font().pixelSize() >= 10);
        // Even a cut login keeps at least its first two letters before the ellipsis.
        if (loginCut)
            QVERIFY(line->text().startsWith(" WW") && line->text().contains(u'…'));
        else
            QCOMPARE(line->text(), QString(' ' + login + tail));
        QCOMPARE(line->toolTip(), QString(' ' + login + tail));
    }

    // Follows the panel through its states: unreachable before login, then hidden and shown again
    // by hot key or tray, then unreachable once more after the user switch.
    void reachableOnlyAfterLogin()
    {
        TfrmPrincipal p;
        p.hotKeyPressed();
        p.trayDoubleClicked();
        QVERIFY(!p.isVisible());

        vgUserLogado.UserLogin = "JOAO";
        vgUserLogado.Setor = "5 - Desenvolvimento";
        // The title must repeat this address as set. It stays in the shared connection afterwards,
        // which is why later tests set Server again before they need the database.
        MDServidor->SrvConnect1.setParam("Server", "10.1.2.3:5432");
        p.userLoggedIn();
        QVERIFY(p.isVisible());
        QCOMPARE(p.Info_User->text(), QString(" JOAO - [ Desenvolvimento ]"));
        QCOMPARE(p.windowTitle(), QString("10.1.2.3:5432"));

        QVERIFY(QTest::qWaitForWindowActive(&p));
        QTest::keyClick(&p, Qt::Key_Escape);
        QVERIFY(!p.isVisible());
        p.hotKeyPressed();
        QVERIFY(p.isVisible());
        p.close(); // closing only hides
        QVERIFY(!p.isVisible());
        p.trayDoubleClicked();
        QVERIFY(p.isVisible());

        // Set to true first, so that finding it false afterwards proves the switch cleared it.
        vgSair = true;
        p.TrocaUsuario();
        QVERIFY(!p.isVisible());
        QVERIFY(!vgSair);
        QVERIFY(!p.reachable());
        p.hotKeyPressed();
        QVERIFY(!p.isVisible());
        QCOMPARE(vgUserLogado.UserLogin, QString("JOAO")); // until the next login
    }

    void f2OpensANewRegisterEachTime()
    {
        MDServidor->SrvConnect1.setParam(
            "Server", QString("%1:%2").arg(data->db.host()).arg(data->db.port()));
        TfrmPrincipal p;
        p.AcHabilidade->trigger(); // before a login: nothing
        // Registers may appear only once events run, so a count taken at once could miss one
        // opened by mistake.
        QTest::qWait(50);
        QCOMPARE(countRegisters(), 0);
        p.userLoggedIn();
        p.AcHabilidade->trigger();
        p.AcHabilidade->trigger();
        // Two triggers must give two windows; a register brought to the front again would leave
        // the count at 1.
        QTRY_COMPARE(countRegisters(), 2);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmHabilidades *>(w))
                delete w;
    }

    // The tray menu opened before anyone logged in shows every entry greyed; the panel's
    // keys still act once a user logs in, and stop again at the user switch.
    void keysFollowTheLoginNotTheLastMenu()
    {
        MDServidor->SrvConnect1.setParam(
            "Server", QString("%1:%2").arg(data->db.host()).arg(data->db.port()));
        TfrmPrincipal p;
        // popup() returns at once, unlike exec(), so the actions can be checked while the menu is
        // open.
        p.popZimbeta->popup(QPoint(10, 10));
        QTRY_VERIFY(p.popZimbeta->isVisible());
        QVERIFY(!p.AcHabilidade->isEnabled());
        p.popZimbeta->close();
        p.userLoggedIn();
        // Qt matches shortcuts only in the active window; without this wait the F2 below could be
        // lost.
        QVERIFY(QTest::qWaitForWindowActive(&p));
        for (QAction *a : {p.AcHabilidade, p.AcClientes, p.AcParametros, p.AcTrocaUser, p.AcSair})
            QVERIFY2(a->isEnabled(), qPrintable(a->text()));
        // Login does not enable everything: this action stays greyed here.
        QVERIFY(!p.AcPendencias->isEnabled());
        QTest::keyClick(&p, Qt::Key_F2);
        QTRY_COMPARE(countRegisters(), 1);
        p.TrocaUsuario();
        QVERIFY(!p.AcHabilidade->isEnabled());
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmHabilidades *>(w))
                delete w;
    }

    void reloadDashboard()
    {
        MDServidor->SrvConnect1.setParam(
            "Server", QString("%1:%2").arg(data->db.host()).arg(data->db.port()));
        std::unique_ptr<PGconn, PgConnCloser> raw(data->db.connect());
        // Restarted before the login, so numbers drawn from the sequence by userLoggedIn() count
        // as well as those of the reload.
        TestDatabase::query(raw.get(), "ALTER SEQUENCE pulsezimbeta RESTART");
        TfrmPrincipal p;
        p.userLoggedIn();
        p.AcAtualizaDashBoard->trigger();
        // If the sequence starts at 1 and steps by 1, a last_value of 6 means six numbers were
        // drawn, as the first draw returns 1 itself. It is read straight after trigger(), so the
        // reload must have finished within that call.
        QCOMPARE(*TestDatabase::query(raw.get(), "select last_value from pulsezimbeta")[0][0],
                 QString("6"));
        QVERIFY(!MDServidor->SrvConnect1.isOpen());

        // A failure is shown, and the main connection is closed all the same.
        MDServidor->SrvConnect1.setParam("Password", "wrong");
        // Armed before the call, because a message box holds the caller until it is answered.
        MessageBoxAnswer ok(QMessageBox::Ok);
        p.AtualizaDashBoard();
        QVERIFY(ok.seen());
        QVERIFY(!MDServidor->SrvConnect1.isOpen());
        // The connection is shared, so a wrong password left here would keep later tests from
        // connecting.
        MDServidor->SrvConnect1.setParam("Password", data->db.password());
    }

    // F12 and the exit commands first settle what an editor holds unsaved (save, let go or
    // go back); a switch then closes every window of the user, so that the next person
    // finds none of them.
    void switchAndExitSettleTheUsersWindows_data()
    {
        QTest::addColumn<bool>("exit"); // "Sair ( Fechar Zimbeta )" instead of F12
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("phone"); // without one the save is refused by its check
        QTest::addColumn<bool>("wentOn");
        QTest::addColumn<bool>("saved");
        // wentOn and saved differ only for "let go", where the switch goes ahead and nothing is
        // stored. A refused save counts as going back.
        QTest::newRow("switch, back")
            << false << int(QMessageBox::Cancel) << true << false << false;
        QTest::newRow("switch, let go")
            << false << int(QMessageBox::Discard) << true << true << false;
        QTest::newRow("switch, saved") << false << int(QMessageBox::Save) << true << true << true;
        QTest::newRow("switch, the save refused")
            << false << int(QMessageBox::Save) << false << false << false;
        QTest::newRow("exit, back") << true << int(QMessageBox::Cancel) << true << false << false;
        QTest::newRow("exit, saved") << true << int(QMessageBox::Save) << true << true << true;
    }
    void switchAndExitSettleTheUsersWindows()
    {
        QFETCH(bool, exit);
        QFETCH(int, answer);
        QFETCH(bool, phone);
        QFETCH(bool, wentOn);
        QFETCH(bool, saved);
        MDServidor->SrvConnect1.setParam(
            "Server", QString("%1:%2").arg(data->db.host()).arg(data->db.port()));
        std::unique_ptr<PGconn, PgConnCloser> raw(data->db.connect());
        // A row that saves leaves its client behind: without this, "switch, the save refused"
        // would find the one stored by "switch, saved" and count 1 instead of 0.
        TestDatabase::query(raw.get(), "DELETE FROM clientes WHERE cli_fantasia = 'PENDENTE'");
        vgSair = false;
        TfrmPrincipal p;
        p.userLoggedIn();
        p.AcClientes->trigger();
        p.AcPainelAgendas->trigger();
        // One window will hold unsaved text and the other none, so a switch must close both kinds.
        QCOMPARE(UserWindows().size(), 2);
        TfrmClientes *w = nullptr;
        for (QWidget *t : UserWindows())
            if (auto *c = qobject_cast<TfrmClientes *>(t))
                w = c;
        QVERIFY(w);
        QTRY_VERIFY(w->isVisible()); // slid in
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Typed key by key, as a user would, so the editor notices the change. Without a phone the
        // last text is empty and the field only gets the focus.
        for (auto [field, text] :
             {std::pair{w->cli_Fantasia, "pendente"}, std::pair{w->cli_Razao, "pendente ltda"},
              std::pair{w->cli_Tel1, phone ? "2733251234" : ""}}) {
            field->setFocus();
            QTest::keyClicks(field, text);
        }
        {
            // Lives in its own block, armed before the command opens the question; its text is
            // read while it still exists.
            MessageBoxAnswer box{QMessageBox::StandardButton(answer)};
            if (exit)
                p.AcSair->trigger();
            else
                p.TrocaUsuario();
            QVERIFY(box.seen());
            QVERIFY2(box.text().contains("Entidades: PENDENTE / PENDENTE LTDA"),
                     qPrintable(box.text()));
        }
        if (exit) {
            QCOMPARE(vgSair.load(), wentOn); // then the login window's own question, if any
            // Leaving only raises the flag here; the windows stay open even when the exit went on.
            QCOMPARE(UserWindows().size(), 2);
        } else {
            QCOMPARE(p.reachable(), !wentOn);
            // The windows may go only when events run, hence the retry. A refused switch keeps
            // both.
            QTRY_COMPARE(UserWindows().size(), wentOn ? 0 : 2);
        }
        QCOMPARE(
            TestDatabase::query(raw.get(), "SELECT 1 FROM clientes WHERE cli_fantasia = 'PENDENTE'")
                .size(),
            saved ? 1 : 0);
        vgSair = false;
    }

    // Nothing unsaved: the switch asks nothing and closes the windows all the same.
    void switchWithNothingPendingClosesAtOnce()
    {
        MDServidor->SrvConnect1.setParam(
            "Server", QString("%1:%2").arg(data->db.host()).arg(data->db.port()));
        TfrmPrincipal p;
        p.userLoggedIn();
        p.AcPainelAgendas->trigger();
        p.AcHabilidade->trigger();
        QCOMPARE(UserWindows().size(), 2);
        // Should a question appear after all, Cancel answers it, so the test fails instead of
        // hanging.
        MessageBoxAnswer box(QMessageBox::Cancel);
        p.TrocaUsuario();
        QTRY_COMPARE(UserWindows().size(), 0);
        // Checked after the wait, so a question that came late is caught too.
        QVERIFY(!box.seen());
        QVERIFY(!p.reachable());
    }

private:
    static int countRegisters()
    {
        int n = 0;
        // Adds 1 for each visible register; hidden ones are left out.
        for (QWidget *w : QApplication::topLevelWidgets())
            n += qobject_cast<TfrmHabilidades *>(w) && w->isVisible();
        return n;
    }
    std::unique_ptr<DataModuleDatabase> data;
};

QTEST_MAIN(TestPrincipal)
#include "tst_principal.moc"
