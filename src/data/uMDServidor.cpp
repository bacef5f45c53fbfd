/*
 * Binds each shared query to one of the two connections and keeps the single data module that
 * other code reaches through MDServidor.
 */
#include "uMDServidor.h"

#include "BackgroundQuery.h"

TMDServidor *MDServidor = nullptr;

// Members are built in the order the class declares them, so both connections exist before the
// queries bound to them.
TMDServidor::TMDServidor(QObject *parent)
    : QObject(parent)
    , Qry(SrvConnect1)
    , QryHabilidades(SrvConnect1, QStringLiteral("select * from habilidades where hab_id = -1"))
    , QryAgendas(SrvConnect1, QStringLiteral("select * from zimbeta where zim_id = -1"))
    , QryClientes(SrvConnect1, QStringLiteral("select * from clientes where cli_id= -1"))
    , SqlScript(SrvConnect1)
    , QryPulse(fdcPulse)
{
    // Nothing connects until the connect procedure has set the parameters.
    SrvConnect1.clearParams();
    fdcPulse.clearParams();
}

BackgroundQuery &TMDServidor::clientSearchRunner()
{
    // The data module is its parent, so Qt deletes it along with the module.
    if (!m_clientSearch)
        m_clientSearch = new BackgroundQuery(this);
    return *m_clientSearch;
}

TMDServidor *CreateMDServidor()
{
    if (!MDServidor)
        MDServidor = new TMDServidor;
    return MDServidor;
}

void DestroyMDServidor()
{
    delete MDServidor;
    MDServidor = nullptr;
}
