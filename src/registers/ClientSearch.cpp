#include "ClientSearch.h"

#include "foundation/uFunc.h"

SqlStatement StrComando;
QString vfOrderBy;

namespace {

const QString selectAll = QStringLiteral("SELECT * FROM CLIENTES WHERE ");

QString contains(const QString &text)
{
    return u'%' + text + u'%';
}

// "(A LIKE $1 OR B LIKE $1 ...)"; fixed-size columns compared as text, with their
// padding dropped, which is what their trigram indexes hold.
QString anyLike(std::initializer_list<const char *> columns, bool asText = false)
{
    QStringList parts;
    for (const char *c : columns)
        parts << QString::fromLatin1(c) + (asText ? QStringLiteral("::text") : QString()) +
                     QStringLiteral(" LIKE $1");
    return u'(' + parts.join(QStringLiteral(" OR ")) + u')';
}

QString kindLetter(const ClientSearchRequest &r, const QString &text)
{
    if (!r.typeFilter.isEmpty() && r.typeFilter != u"-")
        return r.typeFilter;
    return text.mid(1, 1);
}

} // namespace

int SectorCode(const QString &setor)
{
    const qsizetype dash = setor.indexOf(QStringLiteral(" - "));
    int code = 0;
    if (!TryStrToInt(Trim(dash >= 0 ? setor.left(dash) : setor), code))
        return 0;
    return code;
}

bool ClientSearchNeedsKind(const ClientSearchRequest &request)
{
    const QString text = Trim(request.text);
    return text.startsWith(u'=') && kindLetter(request, text).isEmpty();
}

std::optional<SqlStatement> BuildClientSearch(const ClientSearchRequest &request)
{
    const QString text = Trim(request.text);
    if (text.isEmpty() || ClientSearchNeedsKind(request))
        return std::nullopt;
    const QString rest = text.mid(1);
    SqlStatement s;
    QString where;
    bool kindInCondition = false;
    int number = 0;
    switch (text.at(0).unicode()) {
    case u'$':
        where = anyLike({"CLI_TEL1", "CLI_TEL2", "CLI_TEL3", "CLI_TEL4", "CLI_CONTATO1TEL",
                         "CLI_CONTATO2TEL", "CLI_CONTATO3TEL", "CLI_CONTATO4TEL",
                         "CLI_CONTADORTEL1", "CLI_CONTADORTEL2", "CLI_CONTADORCEL"},
                        true);
        s.params << contains(rest);
        break;
    case u'*':
        where = QStringLiteral("(CLI_CNPJ::text LIKE $1)");
        s.params << contains(rest);
        break;
    case u'/':
        where = anyLike({"CLI_CONTATO1", "CLI_CONTATO2", "CLI_CONTATO3", "CLI_CONTATO4",
                         "CLI_CONTADORCONTATO"});
        s.params << contains(rest);
        break;
    case u'=':
        // The name from the third character on: trimmed for the trade name, as typed
        // for the company name.
        where = QStringLiteral("(CLI_TIPO LIKE $1 AND (CLI_FANTASIA LIKE $2 OR "
                               "CLI_RAZAOSOCIAL LIKE $3))");
        s.params << contains(kindLetter(request, text)) << contains(Trim(text.mid(2)))
                 << contains(text.mid(2));
        kindInCondition = true;
        break;
    case u'@':
        // Addresses are kept in small letters and the box types capitals.
        where = QStringLiteral("(CLI_EMAIL ILIKE $1)");
        s.params << contains(rest);
        break;
    default:
        if (IsInteger(text) && TryStrToInt(text, number)) {
            where = QStringLiteral("(CLI_ID = $1)");
            s.params << QString::number(number);
        } else {
            where = QStringLiteral("((CLI_FANTASIA LIKE $1) OR (CLI_RAZAOSOCIAL LIKE $1))");
            s.params << contains(text);
        }
    }
    if (!kindInCondition && request.sectorCode == 4) {
        s.params << contains(request.typeFilter);
        where += QStringLiteral(" AND CLI_TIPO LIKE $%1").arg(s.params.size());
    }
    s.sql = selectAll + where;
    return s;
}

QString DefaultClientOrder()
{
    return QStringLiteral(" ORDER BY CLI_FANTASIA");
}

QString NextClientOrder(const QString &order, const QString &field)
{
    QString rest = order;
    const qsizetype at = rest.indexOf(QStringLiteral("ORDER BY "));
    if (at >= 0)
        rest.remove(at, 9);
    const qsizetype words = rest.split(u' ').size() + 1;
    if (words < 5)
        return QStringLiteral(" ORDER BY ") + field + QStringLiteral(", ") + rest;
    return QStringLiteral(" ORDER BY ") + field;
}

QString ClientPageSql(const QString &statement, const QString &order, bool backward)
{
    // The rows found first, then ordered: left to itself the planner walks the names in
    // order through their index and tests each, which for a fragment of a common first
    // word ("PAD" of every PADARIA) reads most of the table before it has one page.
    QString keys = order + QStringLiteral(", CLI_ID");
    if (backward) {
        // Every key descending: the server then puts empty values first, as the reverse
        // of their place last when ascending.
        const qsizetype at = keys.indexOf(QStringLiteral("ORDER BY "));
        QStringList parts = keys.mid(at + 9).split(u',');
        for (QString &p : parts)
            p = p.trimmed() + QStringLiteral(" DESC");
        keys = QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
    }
    return QStringLiteral("SELECT * FROM (") + statement +
           QStringLiteral(" OFFSET 0) AS CLIENTES") + keys;
}

QString ClientCountSql(const QString &statement)
{
    return QStringLiteral("SELECT count(*) FROM (") + statement + QStringLiteral(") AS CLIENTES");
}
