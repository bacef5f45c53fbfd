#include "ufrmRel_Treinamento.h"

#include "ReportRunner.h"

// Never shown, like the commercial report's host.
TfrmRel_Treinamento::TfrmRel_Treinamento(QWidget *owner)
    : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmRel_Treinamento"));
}

int TfrmRel_Treinamento::Imprime_Rel_Treinamento_Cli_por_Horas()
{
    return RunReport(parentWidget(), ReportKind::Treinamento);
}
