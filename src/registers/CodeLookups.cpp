/*
 * Turns stored or typed codes into the text to show, using the shared lists. An empty optional
 * means there is no text for the code, and the caller decides what to do next; nothing here opens
 * a window or changes a list.
 */
#include "CodeLookups.h"

#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"

std::optional<QString> LookupCode(const CodeList &list, const QString &vpStr)
{
    if (Trim(vpStr).isEmpty())
        return std::nullopt;
    return list.describe(vpStr);
}

std::optional<QString> LookupRegime(const QString &vpStr)
{
    int n = -1;
    // Text that is no number is set to -1, so the range test below turns it away together with
    // numbers past the list's end.
    if (!TryStrToInt(Trim(vpStr), n))
        n = -1;
    if (n < 0 || n >= vgLstRegime.count())
        return std::nullopt;
    return vgLstRegime.entry(n);
}

std::optional<QString> LookupSimNao(const QString &vpStr)
{
    if (Trim(vpStr).isEmpty())
        return std::nullopt;
    // The blank test trims but this one does not: "S" gives "Sim", while " S" and "s" give "Não".
    return vpStr.startsWith(u'S') ? QStringLiteral("Sim") : QStringLiteral("Não");
}

bool StateAccepted(const QString &vpStr)
{
    const QString t = Trim(vpStr);
    // The empty text needs its own test, since contains() finds an empty string in any text.
    return !t.isEmpty() && vgLstUF.stored().contains(t);
}

const QStringList &StateNames()
{
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    static const QStringList names = {
        QStringLiteral("AC - Acre"),
        QStringLiteral("AL - Alagoas"),
        QStringLiteral("AM - Amazonas"),
        QStringLiteral("AP - Amapá"),
        QStringLiteral("BA - Bahia"),
        QStringLiteral("CE - Ceará"),
        QStringLiteral("DF - Distrito Federal"),
        QStringLiteral("ES - Espírito Santo"),
        QStringLiteral("GO - Goiás"),
        QStringLiteral("MA - Maranhão"),
        QStringLiteral("MG - Minas Gerais"),
        QStringLiteral("MS - Mato Grosso do Sul"),
        QStringLiteral("MT - Mato Grosso"),
        QStringLiteral("PA - Pará"),
        QStringLiteral("PB - Paraíba"),
        QStringLiteral("PE - Pêrnambuco"),
        QStringLiteral("PI - Piauí"),
        QStringLiteral("PR - Paraná"),
        QStringLiteral("RJ - Rio de Janeiro"),
        QStringLiteral("RN - Rio Grande do Norte"),
        QStringLiteral("RO - Rôndonia"),
        QStringLiteral("RR - Roraima"),
        QStringLiteral("RS - Rio Grande do Sul"),
        QStringLiteral("SC - Santa Catarina"),
        QStringLiteral("SE - Sergipe"),
        QStringLiteral("SP - São Paulo"),
        QStringLiteral("TO - Tocântins"),
        QStringLiteral("EX - Exterior"),
    };
    return names;
}
