/*
 * Turns what a person typed into a record's display text, by number or through a search window.
 * LookupUserText plugs the user functions into the general LookupByNumberOrSearch. The row found
 * stays in the shared QryHabilidades, from which UserIdLogin builds the result, so that function
 * has to run after a successful load or pick.
 */
#include "UserLookup.h"

#include "data/uMDServidor.h"
#include "foundation/uFunc.h"
#include "ufrmHabilidadesPesq.h"
#include "widgets/uFuncWindows.h"

bool PickUser(QWidget *owner)
{
    TfrmHabilidadesPesq pesq(owner);
    if (owner)
        pesq.move(owner->x() + 5, owner->y() + 88);
    return pesq.exec() == QDialog::Accepted;
}

bool LoadUser(int number)
{
    SharedQuery &q = MDServidor->QryHabilidades;
    q.close();
    q.setSql(QStringLiteral("SELECT * FROM HABILIDADES WHERE HAB_ID = $1"),
             {QString::number(number)});
    q.open();
    return !q.isEmpty();
}

QString UserIdLogin()
{
    const SharedQuery &q = MDServidor->QryHabilidades;
    return Trim(q.text(QStringLiteral("HAB_ID"))) + QStringLiteral(" - ") +
           Trim(q.text(QStringLiteral("HAB_LOGIN")));
}

QString LookupByNumberOrSearch(QWidget *owner, const QString &typed,
                               const std::function<bool(int)> &load,
                               const std::function<bool(const QString &)> &search,
                               const std::function<QString()> &idName,
                               const std::function<void()> &notFound)
{
    const QString text = Trim(typed);
    if (text.isEmpty())
        return {};
    const QString code = IsInteger(text) ? text : PegaID(text);
    int number = 0;
    try {
        // Digits that do not convert to an int, such as a number too large, fall through to the
        // search, which gets the whole trimmed text.
        if (IsInteger(code) && TryStrToInt(Trim(code), number)) {
            if (load(number))
                return idName();
            // The callback may be empty; calling an empty std::function would throw.
            if (notFound)
                notFound();
            return {};
        }
        return search(text) ? idName() : QString();
    } catch (const std::exception &e) {
        ShowErrorBox(owner, e);
        return {};
    }
}

QString LookupUserText(QWidget *owner, const QString &typed, const std::function<void()> &notFound)
{
    return LookupByNumberOrSearch(
        owner, typed, LoadUser, [owner](const QString &) { return PickUser(owner); }, UserIdLogin,
        notFound);
}
