/*
 * Asks a yes/no question with two radio buttons in a frameless modal window: the constructor marks
 * one and gives it the focus, and Enter turns the mark into the text the opener finds in
 * vgFiltro.ID.
 */
#include "ufrmDiag_SimNao.h"

#include "foundation/uGlobalVars.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScreen>

TfrmDiag_SimNao::TfrmDiag_SimNao(const QString &caption, bool naoMarked, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setModal(true);
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    OpFiltro = new QGroupBox(caption, this);
    OpFiltro->setObjectName(QStringLiteral("OpFiltro"));
    auto *g = new QHBoxLayout(OpFiltro);
    // Both buttons have OpFiltro as parent, so marking one clears the other.
    rbSim = new QRadioButton(QStringLiteral("Sim"), OpFiltro);
    rbNao = new QRadioButton(QStringLiteral("Não"), OpFiltro);
    g->addWidget(rbSim);
    g->addWidget(rbNao);
    l->addWidget(OpFiltro);
    QRadioButton *marked = naoMarked ? rbNao : rbSim;
    marked->setChecked(true);
    marked->setFocus();
    adjustSize();
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TfrmDiag_SimNao::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        vgFiltro.ID = rbNao->isChecked() ? QStringLiteral("Não") : QStringLiteral("Sim");
        accept();
        return;
    }
    // Esc gets this far and QDialog rejects, which leaves vgFiltro.ID as it was.
    QDialog::keyPressEvent(event);
}
