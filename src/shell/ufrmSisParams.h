#pragma once

// The system parameters window: server addresses and preferred link, the database account
// for this run, the remembered auto-login user and the workstation switches.

#include <QDialog>

class QLineEdit;
class QCheckBox;
class QRadioButton;
class QAction;
class QLabel;
class FocusColors;

// Set by typing in the window, cleared by saving; outlives the window.
extern bool vfModificado;

class TfrmSisParams : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSisParams(QWidget *parent = nullptr);

    QLineEdit *edSrvNet, *edSrvLocal, *edUserPostgres, *edPassPostgres, *edUser, *edPass;
    QRadioButton *rbInternet, *rbRedeLocal;
    QCheckBox *ckAutoLogin, *ckAutoInicia, *ckDesativarDash;
    QAction *AcGrava, *AcSair;
    QLabel *Info_Linked, *Info_DBUser, *Info_NomePC, *Info_UltLogin, *Info_UltUsuario;

    void Grava(); // save and close
    void Sair();  // leave, asking when something was typed

protected:
    void reject() override { Sair(); }
    void showEvent(QShowEvent *event) override;

private:
    bool keyPreview(class QKeyEvent *event);
    FocusColors *m_focus;
};
