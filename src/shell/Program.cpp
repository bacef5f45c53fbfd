#include "Program.h"

#include "foundation/SiteSettings.h"
#include "foundation/Worker.h"
#include "foundation/uGlobalVars.h"
#include "reports/WeekBoardPrinting.h"
#include "uPrincipal.h"
#include "ufrmDiag_Login.h"
#include "ufrmDiag_ReConnect.h"
#include "widgets/BusyMark.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

ZimbetaProgram::ZimbetaProgram()
{
    Worker::reopenUserInterface();
    vgSair = false;
    InstallReconnectWindow();
    InstallBusyMark();
    InstallWeekBoardPrinting();
    m_login = new TfrmDiag_Login;
    frmDiag_Login = m_login;
    m_panel = new TfrmPrincipal;
    frmPrincipal = m_panel;
    connect(m_login, &TfrmDiag_Login::loggedIn, m_panel, &TfrmPrincipal::userLoggedIn);
    connect(m_login, &TfrmDiag_Login::endRequested, this, &ZimbetaProgram::end);
}

ZimbetaProgram::~ZimbetaProgram()
{
    delete m_panel;
    delete m_login;
}

void ShowRefusedSiteSettings(QWidget *parent)
{
    const QStringList refused = SiteSettings::current().problems;
    if (refused.isEmpty() || Worker::userInterfaceClosed())
        return;
    QMessageBox::warning(parent, QStringLiteral("Zimbeta"),
                         QStringLiteral("Configurações do site recusadas (zimbeta.conf ou "
                                        "ambiente):\n\n") +
                             refused.join(u'\n'));
}

void ZimbetaProgram::start()
{
    m_login->show();
    // A setting refused is said once at the start, over the login window; the program
    // goes on with the value in force.
    QTimer::singleShot(0, m_login, [this] { ShowRefusedSiteSettings(m_login); });
}

void ZimbetaProgram::end()
{
    if (m_ending)
        return;
    m_ending = true;
    vgSair = true; // every worker loop ends
    // No window may ask anything any more, and no worker waits for one.
    Worker::closeUserInterface();
    for (QWidget *w : QApplication::topLevelWidgets())
        w->hide();
    // exit(), not quit(): quit() first asks every window to close, and windows that
    // refuse (the panel only hides, editors slide out) would keep the program alive.
    QCoreApplication::exit(0);
    emit ended();
}

bool ZimbetaProgram::shutDown(int ms)
{
    const bool stopped = Worker::waitForAll(ms);
    if (!stopped)
        return false;
    // The windows other than the two of the program (registers and the like).
    QList<QPointer<QWidget>> others;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!w->parentWidget() && w != m_login && w != m_panel)
            others << w;
    for (const QPointer<QWidget> &w : others)
        delete w.data();
    return true;
}
