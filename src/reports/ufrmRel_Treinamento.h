#pragma once

// The training report's host: lives for one report, reads the period and client from the
// session's filter record and shows the report.

#include <QWidget>

class TfrmRel_Treinamento : public QWidget {
    Q_OBJECT
public:
    explicit TfrmRel_Treinamento(QWidget *owner = nullptr);

    int Imprime_Rel_Treinamento_Cli_por_Horas();
};
