#pragma once

// The commercial report's host: lives for one report, reads the period, representative
// or client situations from the session's filter record and shows the report.

#include "ReportData.h"

#include <QWidget>

class TfrmRel_Comercial : public QWidget {
    Q_OBJECT
public:
    explicit TfrmRel_Comercial(QWidget *owner = nullptr);

    // Both return the page count of the report shown, or -1 when none was.
    int Imprime_Relatorio_Comercial_Por_Representante();
    int Imprime_Relatorio_Comercial_Por_SituacaoCliente();
};
