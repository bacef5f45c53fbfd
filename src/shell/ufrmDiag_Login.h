#pragma once

// The login window, the application's main window: fades in, creates the data module,
// reads the settings, and runs login attempts on a worker.

#include "foundation/Worker.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLineEdit;
class QCheckBox;
class QProgressBar;
class QLabel;
class QKeyEvent;
class TfrmDiag_Login;
class FocusColors;
class QTimer;
class UpdateCheck;
struct UpdateResult;

// The fade-in: opacity 0, 5, …, 250, then the data module and the login fields.
class TAlpha : public Worker {
    Q_OBJECT
public:
    explicit TAlpha(TfrmDiag_Login &window);
    ~TAlpha() override;

protected:
    void execute() override;

private:
    TfrmDiag_Login &m_window;
};

// One login attempt: connect, look the user up, decide.
class thLogon : public Worker {
    Q_OBJECT
public:
    explicit thLogon(TfrmDiag_Login &window);
    ~thLogon() override;

protected:
    void execute() override;

private:
    TfrmDiag_Login &m_window;
};

class TfrmDiag_Login : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDiag_Login(QWidget *parent = nullptr);
    ~TfrmDiag_Login() override;

    QLabel *Label1, *Image2, *Info_Flag;
    QWidget *DrawLogin;
    QLineEdit *beUser, *bePass;
    QCheckBox *ckAutoLogin;
    QProgressBar *Gauge1;

    void StartDados();
    void LerDados();
    // Starts a login attempt; nothing while one is running.
    void startLogin();
    bool loginRunning() const;
    // Progress: step of 10 and the status text.
    void Gauga(int position, const QString &message);
    // The decision, on the user-interface thread, after the lookup.
    void TrataLogin();
    // Before showing the window again for a user switch.
    void resetForSwitch();
    // Fade-in steps (user-interface thread).
    void applyOpacity(int value);
    int opacityStep() const { return m_opacity; }
    // Whether the self-update check of this showing is still running.
    bool updateCheckRunning() const { return m_update != nullptr; }

signals:
    // A user logged in: the main panel takes over.
    void loggedIn();
    // The window was closed for good: the program ends.
    void endRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool keyPreview(QKeyEvent *event);
    void place();
    // The showing's steps after the self-update check.
    void continueShow();
    // Starts the check on a thread of its own; false when there is none to wait for.
    bool startUpdateCheck();
    void watchUpdateCheck();
    void finishUpdateCheck(const UpdateResult &result);
    // Takes away the check's progress text, if it showed one.
    void clearUpdateProgress();

    QPointer<TAlpha> m_alpha;
    QPointer<thLogon> m_logon;
    FocusColors *m_focus;
    int m_opacity = 0;
    std::shared_ptr<UpdateCheck> m_update;
    QTimer *m_updateWatch = nullptr;
    qint64 m_updateStarted = 0;
    bool m_updateProgressShown = false;
};

extern TfrmDiag_Login *frmDiag_Login;
