#pragma once

// The representative and period of the commercial report by representative.

#include "PeriodDialog.h"

class TfrmDiag_HabilidadePeriodo : public LookupPeriodDialog {
    Q_OBJECT
public:
    TfrmDiag_HabilidadePeriodo();

    QLineEdit *edRep;

protected:
    QString Pesquisa(const QString &typed) override;
};

// Asks for a representative and a period; true when confirmed, the choice then in vgFiltro.
bool Escolhe_Habilidade_Periodo();
