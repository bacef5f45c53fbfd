#pragma once

// The reconnect window: shown modally when the main connection cannot be opened; its
// worker counts down and tries again until it connects or the user cancels.

#include "data/thConnect.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QAction;

class TfrmDiag_ReConnect : public QDialog, public ReconnectView {
    Q_OBJECT
public:
    explicit TfrmDiag_ReConnect(QWidget *parent = nullptr);
    ~TfrmDiag_ReConnect() override;

    void showState(ReconnectState state) override;
    void showMessage(const QString &text) override;
    void closeWindow() override;

    ReconnectState state() const { return m_state; }
    QString message() const;
    // What went wrong, shown under the window's own text.
    void setReason(const QString &reason);
    QString reason() const;

    QAction *acReconectar = nullptr;
    QAction *acCancelar = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void stopWorker();

    thConnect m_worker;
    ReconnectState m_state = ReconnectState::Initial;
    QLabel *m_failure = nullptr;
    QLabel *m_connected = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_reason = nullptr;
};

// Makes the connection routines show this window when the main connection fails.
void InstallReconnectWindow();
