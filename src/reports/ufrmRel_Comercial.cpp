#include "ufrmRel_Comercial.h"

#include "ReportRunner.h"

// The hosts are never shown: they stand for the report while it runs, as the owner of
// its progress and preview windows.
TfrmRel_Comercial::TfrmRel_Comercial(QWidget *owner)
    : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmRel_Comercial"));
}

int TfrmRel_Comercial::Imprime_Relatorio_Comercial_Por_Representante()
{
    return RunReport(parentWidget(), ReportKind::ComercialRepresentante);
}

int TfrmRel_Comercial::Imprime_Relatorio_Comercial_Por_SituacaoCliente()
{
    return RunReport(parentWidget(), ReportKind::ComercialSituacao);
}
