#pragma once

// "Link da agenda" of the user register: the link a phone's calendar subscribes to, made,
// shown once (and copied to the clipboard) and revoked. Only its hash is kept.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmLinkAgenda : public QDialog {
    Q_OBJECT
public:
    TfrmLinkAgenda(int user, const QString &name, QWidget *parent = nullptr);

    QLabel *lblEstado;
    QLineEdit *edLink;
    QPushButton *btGerar, *btCopiar, *btRevogar, *btFechar;

    void Gerar();
    void Revogar();

private:
    // Reads whether the user has a link; false when the server failed (said already).
    bool refresh();
    void fitContents();

    int m_user;
    bool m_active = false;
};
