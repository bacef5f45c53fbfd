#pragma once

// The client and period of the training report.

#include "PeriodDialog.h"

class TfrmDiag_ClientePeriodo : public LookupPeriodDialog {
    Q_OBJECT
public:
    TfrmDiag_ClientePeriodo();

    QLineEdit *edCliente;

protected:
    QString Pesquisa(const QString &typed) override;
};

// Asks for a client and a period; true when confirmed, the choice then in vgFiltro.
bool Escolhe_Cliente_Periodo();
