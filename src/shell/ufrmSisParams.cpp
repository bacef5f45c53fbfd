/*
 * Edits the connection settings and the machine's login options in one dialog. The constructor
 * copies vgDados, vgMaquina and the main connection's parameters into the fields, and the edits
 * stay in the widgets until Grava copies them back and has the settings file written. Keys pass
 * through keyPreview, which moves the focus, runs the commands and raises vfModificado. Sair reads
 * that flag to decide whether to ask about saving. MDServidor must exist before the dialog is
 * built, because its connection is read straight away.
 */
#include "ufrmSisParams.h"

#include "data/uMDServidor.h"
#include "foundation/SiteSettings.h"
#include "foundation/uConfigIni.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "widgets/WindowPlacement.h"
#include "widgets/uFuncWindows.h"
#include "widgets/uWidgets.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

// One flag for the whole program, not one for each window. It is raised by keys, not by comparing
// values, so typing a digit and deleting it again still counts as a change. Grava lowers it once
// the file is written.
bool vfModificado = false;

namespace {

// Only the display is masked: text() still returns what was typed, which is what Grava stores.
QLineEdit *maskedEdit(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    // The masking character of these fields is "®".
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 174;"));
    return e;
}

} // namespace

TfrmSisParams::TfrmSisParams(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Zimbeta - Configurações"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(6);

    // Header: logo, title and the two commands.
    auto *header = new GradientBand(Colors::bandTop, Colors::bandBottom, this);
    auto *hl = new QHBoxLayout(header);
    auto *logo = new QLabel(header);
    logo->setPixmap(ZimbetaLogo(40));
    hl->addWidget(logo);
    hl->addWidget(MakeLabel(QStringLiteral(" Configurações"), 24, Qt::white, true, true));
    hl->addStretch();
    AcGrava = AddHeaderCommand(this, header, QStringLiteral("Gravar F10"), Qt::Key_F10);
    // No shortcut is set here; Escape reaches Sair through keyPreview, and the caption merely
    // names the key.
    AcSair = AddHeaderCommand(this, header, QStringLiteral("Sair Esc"), {});
    root->addWidget(header);

    auto *content = new QWidget(this);
    auto *cl = new QVBoxLayout(content);
    cl->setContentsMargins(10, 4, 10, 4);

    auto *conn = new QGroupBox(QStringLiteral("Parametros de Conexão"), content);
    auto *cf = new QFormLayout(conn);
    edSrvNet = new QLineEdit(conn);
    auto *btnOK = new QToolButton(conn);
    btnOK->setText(QStringLiteral("OK"));
    btnOK->setFocusPolicy(Qt::NoFocus); // Enter moves between the fields, never onto it
    auto *netRow = new QHBoxLayout;
    netRow->addWidget(edSrvNet);
    netRow->addWidget(btnOK);
    cf->addRow(QStringLiteral("Servidor Internet"), netRow);
    edSrvLocal = new QLineEdit(conn);
    cf->addRow(QStringLiteral("Servidor Local"), edSrvLocal);
    edUserPostgres = new QLineEdit(conn);
    cf->addRow(QStringLiteral("Usuário Postgres"), edUserPostgres);
    edPassPostgres = maskedEdit(conn);
    cf->addRow(QStringLiteral("Senha Postgres"), edPassPostgres);
    auto *link = new QGroupBox(QStringLiteral("Conexão Preferencial "), conn);
    auto *ll = new QHBoxLayout(link);
    rbInternet = new QRadioButton(QStringLiteral("0 - Internet"), link);
    rbRedeLocal = new QRadioButton(QStringLiteral("1 - Rede Local"), link);
    ll->addWidget(rbInternet);
    ll->addWidget(rbRedeLocal);
    // The ids match the numbers in the captions and the values of PrefConect, 0 for Internet and 1
    // for the local network.
    auto *group = new QButtonGroup(this);
    group->addButton(rbInternet, 0);
    group->addButton(rbRedeLocal, 1);
    cf->addRow(link);
    cl->addWidget(conn);

    auto *machine = new QGroupBox(QStringLiteral(" Dados da Maquina"), content);
    auto *mf = new QFormLayout(machine);
    edUser = new QLineEdit(machine);
    mf->addRow(QStringLiteral("Usuário Ativo"), edUser);
    edPass = maskedEdit(machine);
    mf->addRow(QStringLiteral("Senha"), edPass);
    ckAutoLogin = new QCheckBox(QStringLiteral("Auto Login "), machine);
    // The box can also stand half-checked. Grava takes only the fully checked state as true, so
    // half-checked is saved as no automatic login.
    ckAutoLogin->setTristate(true);
    ckAutoInicia = new QCheckBox(QStringLiteral("Iniciar com Windows"), machine);
    ckDesativarDash =
        new QCheckBox(QStringLiteral("DashBoard Desativada p/ Maquina Atual"), machine);
    mf->addRow(ckAutoLogin);
    mf->addRow(ckAutoInicia);
    mf->addRow(ckDesativarDash);
    cl->addWidget(machine);

    // Facts about the connection and the last login.
    auto *strip = new QWidget(content);
    auto *sf = new QFormLayout(strip);
    sf->setContentsMargins(0, 0, 0, 0);
    Info_Linked = new QLabel(strip);
    Info_DBUser = new QLabel(strip);
    Info_NomePC = new QLabel(strip);
    Info_UltLogin = new QLabel(strip);
    Info_UltUsuario = new QLabel(strip);
    sf->addRow(QStringLiteral("Data Linked On"), Info_Linked);
    sf->addRow(QStringLiteral("DB User"), Info_DBUser);
    sf->addRow(QStringLiteral("Nome PC"), Info_NomePC);
    sf->addRow(QStringLiteral("Ult Login"), Info_UltLogin);
    sf->addRow(QStringLiteral("Ult Usuário"), Info_UltUsuario);
    cl->addWidget(strip);
    root->addWidget(content);

    auto *footer = new GradientBand(QColor(60, 60, 60), QColor(20, 20, 20), this);
    auto *fl = new QHBoxLayout(footer);
    fl->addWidget(MakeLabel(SiteSettings::current().banner(), 11, Qt::white, false, true));
    root->addWidget(footer);

    // Opening: every field from the session and the main connection.
    PgConnection &main = MDServidor->SrvConnect1;
    edSrvNet->setText(vgDados.ServPostgresNet);
    edSrvLocal->setText(vgDados.ServPostgres);
    edUserPostgres->setText(main.param(QStringLiteral("User_Name")));
    edPassPostgres->setText(main.param(QStringLiteral("Password")));
    (vgDados.PrefConect == 1 ? rbRedeLocal : rbInternet)->setChecked(true);
    edUser->setText(vgMaquina.Usuario.UserLogin);
    edPass->setText(vgMaquina.Usuario.Pass);
    ckAutoLogin->setCheckState(vgMaquina.AutoLogin ? Qt::Checked : Qt::Unchecked);
    ckAutoInicia->setChecked(vgMaquina.AutoStart);
    ckDesativarDash->setChecked(vgMaquina.DashBoard);
    // These five labels only inform; Grava does not read them back.
    Info_Linked->setText(main.param(QStringLiteral("Server")));
    Info_DBUser->setText(main.param(QStringLiteral("User_Name")));
    Info_NomePC->setText(fcMaq_Nome());
    Info_UltLogin->setText(DateTimeToStr(vgMaquina.DtUltLogon));
    Info_UltUsuario->setText(vgMaquina.UltUserLogon);

    connect(AcGrava, &QAction::triggered, this, &TfrmSisParams::Grava);
    connect(AcSair, &QAction::triggered, this, &TfrmSisParams::Sair);
    connect(btnOK, &QToolButton::clicked, this, [this] {
        Grava();
        Sair();
    });
    m_focus = new FocusColors(this);
    // Owned by the dialog as its parent, so it needs no delete. The handler returns true for a key
    // it has dealt with and false to let the focused field have it.
    new KeyPreview(this, [this](QKeyEvent *e) { return keyPreview(e); });
    edSrvNet->setFocus();
    m_focus->repaint();
    setMinimumWidth(420);
}

void TfrmSisParams::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example on restoring a minimised
    // window; placing again then would undo a move by the user.
    if (event->spontaneous())
        return;
    // In the middle of the owner's screen, not over the owner: the main panel stands at the
    // screen's right edge, and a window centred over it ends up pushed against the edge.
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    // The QPointer becomes null if the screen is removed, and the placement below then falls back
    // to the primary screen, or to a 1024 by 768 area when there is none.
    const QPointer<QScreen> onScreen = owner && owner->screen() ? owner->screen() : screen();
    KeepPlaced(this, [onScreen](const QSize &client, const QMargins &frame) {
        const QScreen *s = onScreen ? onScreen.data() : QGuiApplication::primaryScreen();
        const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        // The position is worked out for the size including the frame, so that the title bar and
        // borders also stay within the screen.
        const QSize framed = FramedSize(client, frame);
        return KeptInside(area, framed, CentredPosition(area, framed));
    });
}

// Marks the change first and acts on the key afterwards, and the order matters for F10: it lies
// within F1 to F11, so it raises the flag, and Grava lowers it again on success. If the write
// fails the flag stays up, and Sair still asks. Arrows, page keys, Enter and Escape are outside
// the ranges, so moving about or leaving does not count as a change.
bool TfrmSisParams::keyPreview(QKeyEvent *e)
{
    const int k = e->key();
    // Keypad digits share their key codes with the main row and fall in the 0 to 9 range below.
    // The operators need the modifier test, which tells a keypad plus from the one on the main
    // keyboard.
    const bool keypadOperator = (e->modifiers() & Qt::KeypadModifier) &&
                                (k == Qt::Key_Plus || k == Qt::Key_Minus || k == Qt::Key_Asterisk ||
                                 k == Qt::Key_Slash || k == Qt::Key_Period || k == Qt::Key_Comma);
    if (k == Qt::Key_Delete || (k >= Qt::Key_0 && k <= Qt::Key_9) ||
        (k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_F1 && k <= Qt::Key_F11) ||
        keypadOperator)
        vfModificado = true;
    switch (k) {
    case Qt::Key_PageDown:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter moves on like Down and is reported as handled, so a form can be filled in with
        // Enter alone without closing the dialog.
        focusNextChild();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_Up:
        focusPreviousChild();
        return true;
    case Qt::Key_F10:
        Grava();
        return true;
    case Qt::Key_Escape:
        Sair();
        return true;
    default:
        return false;
    }
}

// Copies the fields into the shared settings first and writes the file second. The dialog closes
// with Accepted only when the write succeeds; after a failure the shared settings already hold the
// new values, and the user can try again from the open window.
void TfrmSisParams::Grava()
{
    vgDados.ServPostgresNet = edSrvNet->text();
    vgDados.ServPostgres = edSrvLocal->text();
    vgDados.PrefConect = rbRedeLocal->isChecked() ? 1 : 0;
    PgConnection &main = MDServidor->SrvConnect1;
    main.setParam(QStringLiteral("User_Name"), edUserPostgres->text());
    main.setParam(QStringLiteral("Password"), edPassPostgres->text());
    vgMaquina.Usuario.UserLogin = edUser->text();
    vgMaquina.Usuario.Pass = edPass->text();
    vgMaquina.AutoLogin = ckAutoLogin->checkState() == Qt::Checked;
    vgMaquina.AutoStart = ckAutoInicia->isChecked();
    vgMaquina.DashBoard = ckDesativarDash->isChecked();
    try {
        // Takes no arguments, so whatever it should save from this form has to be in the shared
        // state before the call.
        GravDadosINI();
    } catch (const std::exception &e) {
        // A settings file that cannot be read or written: said, and the window stays open.
        ShowErrorBox(this, e);
        return;
    }
    // Stays below the try block so that a failed write leaves the flag raised.
    vfModificado = false;
    done(QDialog::Accepted);
}

// Without a change there is no question and the dialog closes with Rejected, as it also does when
// the user declines to save.
void TfrmSisParams::Sair()
{
    if (vfModificado && ConfirmaCancelaAlerta(QStringLiteral("Deseja salvar as alterações?"))) {
        Grava();
        // Grava has already closed the dialog with Accepted, or kept it open after an error; going
        // on to done here would override either outcome.
        return;
    }
    done(QDialog::Rejected);
}
