/*
 * Collects client situations and a period into the shared filter. Choosing a preset only rewrites
 * the two date edits, and Confirma reads those edits rather than the preset, so dates changed by
 * hand afterwards are the ones that count. Situations are identified by their position in
 * m_situations, which ties the order in which the boxes are created to the codes stored.
 */
#include "ufrmDiag_SituacaoClientePeriodo.h"

#include "PeriodRules.h"
#include "foundation/Clock.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmDiag_SituacaoClientePeriodo::TfrmDiag_SituacaoClientePeriodo()
    : PeriodDialog(QStringLiteral(" Comercial / Vendas"))
{
    auto *situations = new QGroupBox(QStringLiteral("Situação do Cliente"), this);
    auto *sl = new QVBoxLayout(situations);
    // Alt and a digit choose a period preset (the captions' underlined digits); the boxes
    // answer to Ctrl and their digit, as one key cannot serve both.
    const auto box = [&](const QString &caption, const QString &name) {
        auto *b = new QCheckBox(caption, situations);
        b->setObjectName(name);
        // The list's size before the box is added is the box's digit and its code: the third box
        // finds 2, answers to Ctrl+2 and is stored as code 2.
        const int digit = int(m_situations.size());
        // This replaces the Alt shortcut that Qt derives from the ampersand in the caption. A
        // caption that does not start with an ampersand gets no shortcut.
        b->setShortcut(caption.startsWith(u'&')
                           ? QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + digit))
                           : QKeySequence());
        sl->addWidget(b);
        m_situations << b;
        return b;
    };
    // Keep these calls in the order of their digits: inserting or moving one shifts the codes of
    // those after it.
    chkOutros = box(QStringLiteral("&0 - Outros"), QStringLiteral("chkOutros"));
    chkVisitaAgendada =
        box(QStringLiteral("&1 - Visita Agendada"), QStringLiteral("chkVisitaAgendada"));
    chkAguardandoPosicao =
        box(QStringLiteral("&2 - Aguardando Posição"), QStringLiteral("chkAguardandoPosicao"));
    chkIntressado = box(QStringLiteral("&3 - Intressado"), QStringLiteral("chkIntressado"));
    chkIndeciso = box(QStringLiteral("&4 - Indeciso"), QStringLiteral("chkIndeciso"));
    chkPropostaEnviada =
        box(QStringLiteral("&5 - Proposta Enviada"), QStringLiteral("chkPropostaEnviada"));
    chkDesistiu = box(QStringLiteral("6 - Desistiu"), QStringLiteral("chkDesistiu"));
    chkContratoFechado =
        box(QStringLiteral("&7 - Contrato Fechado"), QStringLiteral("chkContratoFechado"));
    chkSatisfeitoSoftAtual =
        box(QStringLiteral("&8 - Satisfeito Soft Atual"), QStringLiteral("chkSatisfeitoSoftAtual"));
    chkCancelouContrato =
        box(QStringLiteral("&9 - Cancelou Contrato"), QStringLiteral("chkCancelouContrato"));

    auto *periods = new QGroupBox(QStringLiteral("Período "), this);
    auto *pl = new QVBoxLayout(periods);
    RG_Periodo = new QButtonGroup(this);
    RG_Periodo->setObjectName(QStringLiteral("RG_Periodo"));
    const QString items[] = {QStringLiteral("&0 - Hoje"),
                             QStringLiteral("&1 - Semana Atual"),
                             QStringLiteral("&2 - Mês Atual"),
                             QStringLiteral("&3 - Próximos 30 Dias"),
                             QStringLiteral("&4 - Últimos 30 Dias"),
                             QStringLiteral("&5 - Ultimos 6 Meses"),
                             QStringLiteral("&6 - Ano Atual"),
                             QStringLiteral("&7 - Ultimos 12 Meses"),
                             QStringLiteral("&8 - Próximos 12 Meses"),
                             QStringLiteral("&9 - Histórico Completo")};
    for (int i = 0; i < 10; ++i) {
        auto *r = new QRadioButton(items[i], periods);
        // The button's id is its place in the list, and is the number later passed to
        // PeriodPreset.
        RG_Periodo->addButton(r, i);
        pl->addWidget(r);
    }
    // The presets are one stop on the way through the dialog, at the chosen item; the
    // arrow keys that stay inside the group move among them.
    const auto oneStop = [this] {
        // Only the checked button accepts Tab; the others still take focus on a click. All are
        // gone over again at each toggle, since the checked one moves.
        for (QAbstractButton *r : RG_Periodo->buttons())
            r->setFocusPolicy(r->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    // Connected before the initial choice below, so that the choice already sets the focus
    // policies.
    connect(RG_Periodo, &QButtonGroup::buttonToggled, this, oneStop);
    // Shown, not applied: the dates stay those of the last choice.
    RG_Periodo->button(2)->setChecked(true);

    auto *groups = new QHBoxLayout;
    groups->setSpacing(10);
    groups->addWidget(situations);
    groups->addWidget(periods);
    Fields->addLayout(groups, 0, 0, 1, 4);
    Fields->setRowMinimumHeight(1, 8);
    addPeriodFields(2, 0, QStringLiteral("Dt Inicial"), QStringLiteral("Dt Final"));
    Fields->addWidget(btnIr, 3, 2);
    Fields->setColumnStretch(3, 1);

    // Connected after the initial choice, which therefore leaves the dates alone. A change of
    // preset signals twice, once for the button released and once for the one chosen; only the
    // latter fills in the dates.
    connect(RG_Periodo, &QButtonGroup::idToggled, this, [this](int item, bool checked) {
        if (!checked)
            return;
        const Period p = PeriodPreset(item, CurrentDate());
        edDtINI->setText(p.from.toString(QStringLiteral("dd/MM/yyyy")));
        edDtFIM->setText(p.to.toString(QStringLiteral("dd/MM/yyyy")));
    });

    // The widgets in the order they are to be visited: situations, presets, dates, button. All ten
    // presets are listed because any of them may become the one that accepts Tab.
    QList<QWidget *> order(m_situations.begin(), m_situations.end());
    for (QAbstractButton *r : RG_Periodo->buttons())
        order << r;
    order << edDtINI << edDtFIM << btnIr;
    finishLayout(order);
}

void TfrmDiag_SituacaoClientePeriodo::Confirma()
{
    // Starting from a copy keeps the filter values this dialog does not ask for, and vgFiltro is
    // not touched before grava gets the finished choice.
    TDadosFiltro choice = vgFiltro;
    // A date that is not one leaves that side of the period open.
    choice.dtInicial = dateOf(edDtINI).value_or(0);
    choice.dtFinal = dateOf(edDtFIM).value_or(0);
    // Positions are the codes, so ticking the second and fourth boxes gives 1 and 3, in ascending
    // order whatever the order of ticking. With no box ticked the list is empty.
    QList<int> codes;
    for (int code = 0; code < m_situations.size(); ++code)
        if (m_situations[code]->isChecked())
            codes << code;
    choice.ST = SituationListText(codes);
    choice.DescFiltro = QStringLiteral("Situação do Cliente/Período");
    grava(choice);
}

// Runs the dialog modally; closing it in any way other than accepting gives false.
bool Escolhe_SituacaoCliente_Periodo()
{
    TfrmDiag_SituacaoClientePeriodo dialog;
    return dialog.exec() == QDialog::Accepted;
}
