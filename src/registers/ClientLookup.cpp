/*
 * Finds a client by number or through the search window, and leaves it as the current row of the
 * shared QryClientes, from which ClientIdName reads. Callers must use that row before another
 * lookup replaces it. The kind filter and the search statement are shared state too, and outlive
 * the window.
 */
#include "ClientLookup.h"

#include "ClientSearch.h"
#include "UserLookup.h"
#include "data/uMDServidor.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "ufrmClientesPesq.h"
#include "widgets/uFuncWindows.h"
#include "widgets/uThreads.h"

namespace {

int runSearch(QWidget *owner, const std::function<void(TfrmClientesPesq &)> &prepare = {})
{
    TfrmClientesPesq pesq(owner);
    if (owner)
        pesq.move(owner->x() + 5, owner->y() + 88);
    // Runs before exec, so the window opens with its list already filled.
    if (prepare)
        prepare(pesq);
    return pesq.exec();
}

// The clients whose trade name holds the text, all of them for an empty one.
void listByName(TfrmClientesPesq &pesq, const QString &text)
{
    // The list the search window opens on is a search like any other: its titles order
    // it, and reopening the window shows it again.
    StrComando = {QStringLiteral("SELECT * FROM CLIENTES WHERE (CLI_FANTASIA LIKE $1)"),
                  {u'%' + text + u'%'}};
    // Executa takes no statement, so StrComando has to be set first. An empty text gives the
    // pattern %%, which matches every name that is not null.
    pesq.Executa();
}

} // namespace

bool PickClient(QWidget *owner, const QString &kind)
{
    vgFiltro.Tipo = kind;
    return runSearch(owner) == QDialog::Accepted;
}

bool PickAmongAllClients(QWidget *owner, const QString &kind)
{
    vgFiltro.Tipo = kind;
    TfrmClientesPesq pesq(owner);
    Alinha_Form(&pesq, 2, 2);
    listByName(pesq, QString());
    return pesq.exec() == QDialog::Accepted;
}

bool LoadClient(int number, const QString &kind)
{
    SharedQuery &q = MDServidor->QryClientes;
    // The previous client is gone from here on, even when the new one is not found.
    q.close();
    if (kind.isEmpty())
        q.setSql(QStringLiteral("SELECT * FROM CLIENTES WHERE CLI_ID = $1"),
                 {QString::number(number)});
    else
        q.setSql(QStringLiteral("SELECT * FROM CLIENTES WHERE CLI_ID = $1 AND CLI_TIPO LIKE $2"),
                 {QString::number(number), u'%' + kind + u'%'});
    q.open();
    return !q.isEmpty();
}

QString ClientIdName()
{
    const SharedQuery &q = MDServidor->QryClientes;
    return Trim(q.text(QStringLiteral("CLI_ID"))) + QStringLiteral(" - ") +
           Trim(q.text(QStringLiteral("CLI_FANTASIA")));
}

QString LookupClientText(QWidget *owner, const QString &typed,
                         const std::function<void()> &notFound)
{
    const auto search = [owner](const QString &text) {
        // Holding text by reference is enough, as runSearch calls the lambda before it returns.
        return runSearch(owner, [&text](TfrmClientesPesq &pesq) { listByName(pesq, text); }) ==
               QDialog::Accepted;
    };
    // LoadClient gets no kind here, so a typed number finds clients of any kind.
    return LookupByNumberOrSearch(
        owner, typed, [](int number) { return LoadClient(number); }, search, ClientIdName,
        notFound);
}
