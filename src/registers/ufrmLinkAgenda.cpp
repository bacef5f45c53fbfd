/*
 * Makes, shows and revokes the calendar link of one user. refresh asks the server whether a link
 * is active and keeps the answer in m_active, which sets the texts, whether Revogar can be pressed
 * and whether Gerar asks before replacing. Gerar stores the hash of a new token and only then
 * shows the link made from the token's text. That text is held by edLink and the clipboard alone,
 * so once the window is closed the link cannot be built again from the database.
 */
#include "ufrmLinkAgenda.h"

#include "CalendarTokens.h"
#include "data/uMDServidor.h"
#include "widgets/uFuncWindows.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

TfrmLinkAgenda::TfrmLinkAgenda(int user, const QString &name, QWidget *parent)
    : QDialog(parent)
    , m_user(user)
{
    setWindowTitle(QStringLiteral("Link da agenda"));
    auto *layout = new QVBoxLayout(this);
    auto *who = new QLabel(QStringLiteral("Agenda de %1 (usuário %2) para assinar no celular ou "
                                          "no computador: os agendamentos de 30 dias atrás a "
                                          "90 dias à frente.")
                               .arg(name.toHtmlEscaped())
                               .arg(user),
                           this);
    who->setWordWrap(true);
    who->setMinimumWidth(520);
    layout->addWidget(who);
    lblEstado = new QLabel(this);
    lblEstado->setWordWrap(true);
    lblEstado->setMinimumWidth(520);
    layout->addWidget(lblEstado);
    edLink = new QLineEdit(this);
    edLink->setReadOnly(true);
    edLink->setMinimumWidth(520);
    // The box and btCopiar stay hidden until Gerar has a link to put there; an existing link
    // cannot be shown, only its state.
    edLink->hide();
    layout->addWidget(edLink);
    auto *buttons = new QHBoxLayout;
    btGerar = new QPushButton(QStringLiteral("&Gerar link"), this);
    btCopiar = new QPushButton(QStringLiteral("&Copiar"), this);
    btRevogar = new QPushButton(QStringLiteral("&Revogar"), this);
    btFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    btCopiar->hide();
    for (QPushButton *b : {btGerar, btCopiar, btRevogar, btFechar})
        buttons->addWidget(b);
    // Enter presses the button that has the focus, and closes from the link's box.
    btFechar->setDefault(true);
    layout->addLayout(buttons);
    connect(btGerar, &QPushButton::clicked, this, &TfrmLinkAgenda::Gerar);
    connect(btRevogar, &QPushButton::clicked, this, &TfrmLinkAgenda::Revogar);
    connect(btCopiar, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(edLink->text()); });
    connect(btFechar, &QPushButton::clicked, this, &QDialog::accept);
    // Comes after all the widgets are made, since it writes lblEstado and changes btRevogar and
    // btGerar.
    refresh();
    btGerar->setFocus();
}

// A row in the answer means an active link, and its first column says when it was made. If the
// server fails, exec throws before m_active and the texts are touched, so they keep their earlier
// values.
bool TfrmLinkAgenda::refresh()
{
    try {
        const SqlStatement s = FeedTokenStateStatement(m_user);
        const PgResult r = MDServidor->SrvConnect1.exec(s.sql, s.params);
        m_active = r.rows.size() > 0;
        lblEstado->setText(
            m_active ? QStringLiteral("Há um link ativo, gerado em %1. Ele só é mostrado ao ser "
                                      "gerado; um novo link substitui o atual, que deixa de "
                                      "funcionar.")
                           .arg(r.rows.value(0, 0).value_or(QString()))
                     : QStringLiteral("Nenhum link ativo."));
        btRevogar->setEnabled(m_active);
        btGerar->setText(m_active ? QStringLiteral("&Gerar novo link")
                                  : QStringLiteral("&Gerar link"));
        fitContents();
        return true;
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return false;
    }
}

void TfrmLinkAgenda::Gerar()
{
    // Asks only when there is a link to lose, with No as the default, so a stray Enter keeps the
    // current one. The first link of a user is made without a question.
    if (m_active && QMessageBox::question(
                        this, windowTitle(),
                        QStringLiteral("O link atual deixa de funcionar: as agendas que o "
                                       "assinaram param de receber os agendamentos.\n\n"
                                       "Gerar um novo link?"),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // The token has two halves with separate ways: the hash goes to the database, the text into
    // the link. If the save throws, the method returns before showing anything, so nobody is given
    // a link the database does not know.
    const FeedToken token = NewFeedToken();
    try {
        const SqlStatement s = FeedTokenSaveStatement(m_user, token.hash);
        MDServidor->SrvConnect1.exec(s.sql, s.params);
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return;
    }
    // Has to come before the texts below: it sets m_active, so the next press asks first and
    // Revogar is enabled, but it also writes its own words in lblEstado, which the one-time notice
    // then replaces.
    refresh();
    // Shown this once: the database keeps only its hash.
    edLink->setText(FeedLink(token.text));
    edLink->show();
    btCopiar->show();
    QApplication::clipboard()->setText(edLink->text());
    lblEstado->setText(QStringLiteral("Link gerado e copiado para a área de transferência. "
                                      "Ele não será mostrado de novo: assine-o agora no "
                                      "calendário do celular ou do computador."));
    fitContents();
    edLink->setFocus();
    // With the whole link selected, the copy shortcut takes it again if the clipboard has been
    // overwritten.
    edLink->selectAll();
}

// Asks first, again with No as the default, since the calendars that subscribed to the link stop
// receiving appointments.
void TfrmLinkAgenda::Revogar()
{
    if (QMessageBox::question(this, windowTitle(),
                              QStringLiteral("O link deixa de funcionar: as agendas que o "
                                             "assinaram param de receber os agendamentos.\n\n"
                                             "Revogar o link?"),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        const SqlStatement s = FeedTokenRevokeStatement(m_user);
        MDServidor->SrvConnect1.exec(s.sql, s.params);
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return;
    }
    // Reached only when the server has accepted the revocation. The dead link is taken away
    // together with its copy button, and refresh then disables Revogar and gives btGerar its first
    // wording back.
    edLink->clear();
    edLink->hide();
    btCopiar->hide();
    refresh();
}

void TfrmLinkAgenda::fitContents()
{
    // The texts change length and the link comes and goes: the window follows them, so no
    // line is drawn over another.
    layout()->activate();
    // The layout is activated first because adjustSize takes the window's size from the layout's
    // hint, which must already count the new texts and leave out the hidden widgets.
    adjustSize();
}
