// Zimbeta: the program's entry.

#include "foundation/uConfigIni.h"
#include "shell/SingleInstance.h"
#include "shell/uPrincipal.h"
#include "shell/ufrmDiag_Login.h"
#include "shell/ufrmDiag_ReConnect.h"
#include "widgets/uThreads.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zimbeta"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zimbeta"));
    QApplication::setQuitOnLastWindowClosed(false); // the login window ends the program

    const QString config = ConfigPathFromArguments(QApplication::arguments());
    if (!config.isEmpty())
        SetConfigFilePath(config);

    SingleInstance instance;
    if (instance.claim() == SingleInstance::Outcome::BroughtForward)
        return 0;
    instance.setDashboardCheck([] { return FindDashBoardWindow() != nullptr; });

    InstallReconnectWindow();
    TfrmDiag_Login login;
    frmDiag_Login = &login;
    TfrmPrincipal panel;
    frmPrincipal = &panel;
    QObject::connect(&login, &TfrmDiag_Login::loggedIn, &panel, &TfrmPrincipal::userLoggedIn);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &panel, [&] {
        QWidget *front = panel.reachable() ? static_cast<QWidget *>(&panel) : &login;
        front->showNormal();
        front->raise();
        front->activateWindow();
    });

    login.show();
    return app.exec();
}
