/*
 * The same lookup period dialog set up for users: Pesquisa offers PickUser for searching and
 * LoadUser for a number, and the choice concerns IDHabilidade and DescHabilidade.
 */
#include "ufrmDiag_HabilidadePeriodo.h"

#include "registers/UserLookup.h"

#include <QLineEdit>

// edRep takes its value from m_field, which the base constructor has to set first; base classes
// are initialised before members.
TfrmDiag_HabilidadePeriodo::TfrmDiag_HabilidadePeriodo()
    : LookupPeriodDialog({QStringLiteral(" Comercial / Vendas"), QStringLiteral("Representante"),
                          QStringLiteral("Data Inicial"), QStringLiteral("Data Final"),
                          QStringLiteral("Por favor selecione o representante corretamente!"),
                          QStringLiteral("Habilidade/Período"), &TDadosFiltro::IDHabilidade,
                          &TDadosFiltro::DescHabilidade})
    , edRep(m_field)
{
    edRep->setObjectName(QStringLiteral("edRep"));
}

QString TfrmDiag_HabilidadePeriodo::Pesquisa(const QString &typed)
{
    return lookup(
        typed, [this] { return PickUser(this); }, LoadUser, UserIdLogin,
        QStringLiteral("Registro não encontrado..."));
}

bool Escolhe_Habilidade_Periodo()
{
    TfrmDiag_HabilidadePeriodo dialog;
    return dialog.exec() == QDialog::Accepted;
}
