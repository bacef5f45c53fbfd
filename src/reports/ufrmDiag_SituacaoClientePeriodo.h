#pragma once

// The client situations and period of the commercial report by client situation.

#include "PeriodDialog.h"

class QButtonGroup;
class QCheckBox;

class TfrmDiag_SituacaoClientePeriodo : public PeriodDialog {
    Q_OBJECT
public:
    TfrmDiag_SituacaoClientePeriodo();

    QCheckBox *chkOutros, *chkVisitaAgendada, *chkAguardandoPosicao, *chkIntressado, *chkIndeciso,
        *chkPropostaEnviada, *chkDesistiu, *chkContratoFechado, *chkSatisfeitoSoftAtual,
        *chkCancelouContrato;
    // The period presets, item i being the button of id i.
    QButtonGroup *RG_Periodo;

protected:
    void Confirma() override;

private:
    QList<QCheckBox *> m_situations; // code i at index i
};

// Asks for client situations and a period; true when confirmed, the choice then in vgFiltro.
bool Escolhe_SituacaoCliente_Periodo();
