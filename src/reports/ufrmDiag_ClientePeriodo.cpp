/*
 * Specialises the lookup period dialog for clients: the constructor gives the base its captions,
 * messages and target filter fields, and Pesquisa supplies the ways to find a client.
 */
#include "ufrmDiag_ClientePeriodo.h"

#include "registers/ClientLookup.h"

#include <QLineEdit>

// The member pointers name the filter fields this dialog is about. edCliente is another name for
// the base's m_field, not a second edit.
TfrmDiag_ClientePeriodo::TfrmDiag_ClientePeriodo()
    : LookupPeriodDialog({QStringLiteral("  Cliente / Período"), QStringLiteral("Cliente"),
                          QStringLiteral("Dt Inicial"), QStringLiteral("Dt Final"),
                          QStringLiteral("Cliente não selecionado!"),
                          QStringLiteral("Cliente/Período"), &TDadosFiltro::IDCliente,
                          &TDadosFiltro::DescCliente})
    , edCliente(m_field)
{
    edCliente->setObjectName(QStringLiteral("edCliente"));
}

QString TfrmDiag_ClientePeriodo::Pesquisa(const QString &typed)
{
    const auto search = [this] {
        // The search lists every kind of client; the filter keeps the kind it had.
        const QString kind = vgFiltro.Tipo;
        // The result is held until the kind is back in place, so that it is restored whether or
        // not a client was picked.
        const bool picked = PickAmongAllClients(this, QStringLiteral("-"));
        vgFiltro.Tipo = kind;
        return picked;
    };
    return lookup(
        typed, search, [](int number) { return LoadClient(number); }, ClientIdName,
        QStringLiteral("Cliente não encontrado..."));
}

bool Escolhe_Cliente_Periodo()
{
    TfrmDiag_ClientePeriodo dialog;
    return dialog.exec() == QDialog::Accepted;
}
