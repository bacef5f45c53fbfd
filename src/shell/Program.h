#pragma once

// The program as a whole: the login window (its main window), the main panel and the
// ways they meet, and its end. Closing the login window for good ends it at once: every
// window goes, whatever it would say to a close of its own, and no worker holds it up.

#include <QObject>

class QWidget;
class TfrmDiag_Login;
class TfrmPrincipal;

// The site settings refused when they were read, said in one box over `parent`; nothing
// when all were taken.
void ShowRefusedSiteSettings(QWidget *parent);

class ZimbetaProgram : public QObject {
    Q_OBJECT
public:
    ZimbetaProgram();
    ~ZimbetaProgram() override;

    TfrmDiag_Login *login() const { return m_login; }
    TfrmPrincipal *panel() const { return m_panel; }

    // Shows the login window; the event loop does the rest.
    void start();
    // Ends the program: windows hidden, workers told to stop, every event loop left.
    void end();
    // After the event loop: waits up to ms milliseconds for the workers and releases the
    // windows. False when a worker is still busy (a server that does not answer): the
    // process should then end without waiting for it.
    bool shutDown(int ms);

signals:
    // The last event loop was told to leave.
    void ended();

private:
    TfrmDiag_Login *m_login;
    TfrmPrincipal *m_panel;
    bool m_ending = false;
};
