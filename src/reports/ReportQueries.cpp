/*
 * Builds the SELECT statements behind two commercial listings and one of appointments by client. A
 * base function supplies the columns and the FROM clause; the statement functions add conditions
 * and an ORDER BY, put the filter's values in the statement's parameter list and cite them by
 * position. A position is the list's size after the value was appended, so the append has to come
 * before the text that names it. Code descriptions are written into the SQL as CASE expressions,
 * from the global code lists as they stand at the call.
 */
#include "ReportQueries.h"

#include "PeriodRules.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"

#include <QStringList>

namespace {

QString quoted(const QString &text)
{
    // An apostrophe is doubled so that it stays inside the SQL literal: D'Oeste becomes
    // 'D''Oeste'.
    QString out = text;
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

// "CASE column WHEN '0' THEN '0 - Outros' ... ELSE fallback END AS alias", from a code list
// whose entries are in code order.
QString CaseOver(const QString &column, const CodeList &list, const QString &fallback,
                 const QString &alias)
{
    QString out = QStringLiteral("CASE ") + column;
    // The loop index is the code, so an entry's position in the list decides which stored value it
    // describes. The column is compared as text, hence the quotes around %1; NULL and codes past
    // the list's end take the fallback.
    for (int code = 0; code < list.count(); ++code)
        out += QStringLiteral(" WHEN '%1' THEN %2").arg(code).arg(quoted(list.entry(code)));
    return out + QStringLiteral(" ELSE ") + quoted(fallback) + QStringLiteral(" END AS ") + alias;
}

// Only rows of type '3' have their duration counted. The others give a zero interval rather than
// NULL, so the column keeps one type and can be summed as it is.
const QString TotHrs = QStringLiteral("CASE WHEN zim_tipo = '3' THEN zim_hrfin - zim_hrini ELSE "
                                      "INTERVAL '00:00:00' END AS zim_tothrs");

// The period of the filter as bound timestamps: from the first day at 00:00 up to, not
// including, the day after the last one, so that the last day counts to its end
// whatever fraction of a second a start time carries.
QString PeriodCondition(const TDadosFiltro &filtro, QList<Value> &params)
{
    const QDate from = ToQDate(filtro.dtInicial);
    const QDate to = ToQDate(filtro.dtFinal);
    // For 01/03/2024 to 31/03/2024 this binds 2024-03-01 00:00:00 and 2024-04-01 00:00:00. An
    // appointment at 23:59:59.5 on the 31st is in, one at midnight on 1 April is out.
    params << Value(from.toString(QStringLiteral("yyyy-MM-dd 00:00:00")))
           << Value(to.addDays(1).toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
    // The two values just appended are the last in the list, so the numbers are right whatever was
    // bound earlier: $1 and $2 when the list was empty.
    return QStringLiteral(
               "(zimbeta.zim_hrini >= $%1::timestamp AND zimbeta.zim_hrini < $%2::timestamp)")
        .arg(params.size() - 1)
        .arg(params.size());
}

// False for a text that is not a whole number or does not fit an int; the callers then leave their
// condition out and the report covers everyone.
bool IdOf(const QString &text, int &id)
{
    return IsInteger(text) && TryStrToInt(Trim(text), id);
}

} // namespace

QString ComercialBaseSql()
{
    const QStringList columns = {
        QStringLiteral("zimbeta.zim_id"),
        QStringLiteral("zimbeta.zim_nomehabilidade"),
        QStringLiteral("zimbeta.zim_idcliente"),
        QStringLiteral("zimbeta.zim_clinome"),
        QStringLiteral("zimbeta.zim_hrini"),
        QStringLiteral("zimbeta.zim_hrfin"),
        QStringLiteral("zimbeta.zim_descricao"),
        QStringLiteral("zimbeta.zim_tipo"),
        CaseOver(QStringLiteral("zimbeta.zim_tipo"), vgLstTipoAgenda, QStringLiteral("0 - Nenhum"),
                 QStringLiteral("zim_tipodesc")),
        QStringLiteral("zimbeta.zim_obsabertura"),
        QStringLiteral("zimbeta.zim_st"),
        CaseOver(QStringLiteral("zimbeta.zim_st"), vgLstSituacaoAgenda,
                 QStringLiteral("0 - Nenhum"), QStringLiteral("zim_stdesc")),
        QStringLiteral("zimbeta.zim_idpai"),
        QStringLiteral("zimbeta.zim_dtproposta"),
        QStringLiteral("zimbeta.zim_vrproposta"),
        QStringLiteral("zimbeta.zim_dtvldproposta"),
        QStringLiteral("zimbeta.zim_comtipo"),
        CaseOver(QStringLiteral("zimbeta.zim_comtipo"), vgLstTipoComerciais,
                 QStringLiteral("0 - Nenhum"), QStringLiteral("zim_comtipodesc")),
        QStringLiteral("zimbeta.zim_sitcli"),
        CaseOver(QStringLiteral("zimbeta.zim_sitcli"), vgLstSituacaoCliente,
                 QStringLiteral("0 - Nenhum"), QStringLiteral("zim_sitclidesc")),
        QStringLiteral("zimbeta.zim_nos"),
        TotHrs,
        QStringLiteral("clientes.cli_pressoft"),
        QStringLiteral("clientes.cli_sit"),
        CaseOver(QStringLiteral("clientes.cli_sit"), vgLstSituacaoCliente,
                 QStringLiteral("0 - Nenhum"), QStringLiteral("cli_sitdesc")),
    };
    // The inner join leaves out appointments whose client has no row in clientes; the client's own
    // situation, cli_sit, comes from that table.
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM public.zimbeta INNER JOIN public.clientes"
                          " ON (public.clientes.cli_id = public.zimbeta.zim_idcliente)");
}

QString TreinamentoBaseSql()
{
    const QStringList columns = {
        QStringLiteral("zim_id"),
        QStringLiteral("zim_nomehabilidade"),
        QStringLiteral("zim_clinome"),
        QStringLiteral("zim_hrini"),
        QStringLiteral("zim_hrfin"),
        QStringLiteral("zim_descricao"),
        QStringLiteral("zim_tipo"),
        QStringLiteral("zim_obsabertura"),
        QStringLiteral("zim_st"),
        QStringLiteral("zim_idpai"),
        QStringLiteral("zim_dtproposta"),
        QStringLiteral("zim_vrproposta"),
        QStringLiteral("zim_dtvldproposta"),
        QStringLiteral("zim_comtipo"),
        QStringLiteral("zim_sitcli"),
        QStringLiteral("zim_nos"),
        TotHrs,
        CaseOver(QStringLiteral("zim_tipo"), vgLstTipoAgenda, QStringLiteral("0 - ERRO"),
                 QStringLiteral("zim_tipodesc")),
        CaseOver(QStringLiteral("zim_st"), vgLstSituacaoAgenda, QStringLiteral("0 - ERRO"),
                 QStringLiteral("zim_stdesc")),
    };
    // No join here: the client's name is the one stored with the appointment, so a row appears
    // even when its client is gone from clientes.
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM public.zimbeta AS zimbeta");
}

SqlStatement ComercialPorRepresentanteSql(const TDadosFiltro &filtro)
{
    SqlStatement s;
    s.sql = ComercialBaseSql() + QStringLiteral(" WHERE ") + PeriodCondition(filtro, s.params);
    int id = 0;
    // With the period bound as $1 and $2, a valid id becomes $3.
    if (IdOf(filtro.IDHabilidade, id)) {
        s.params << Value(QString::number(id));
        s.sql +=
            QStringLiteral(" AND zimbeta.zim_idhabilidade = $%1::integer").arg(s.params.size());
    }
    s.sql += QStringLiteral(
        " AND zimbeta.zim_tipo = '5' ORDER BY zimbeta.zim_clinome, zimbeta.zim_hrini");
    return s;
}

SqlStatement ComercialPorSituacaoClienteSql(const TDadosFiltro &filtro)
{
    SqlStatement s;
    s.sql = ComercialBaseSql();
    QStringList conditions;
    // Both dates must be set for a period to apply; one alone means no limit.
    if (filtro.dtInicial > 0 && filtro.dtFinal > 0)
        conditions << PeriodCondition(filtro, s.params);
    // An empty list of codes adds no condition, which means clients in any situation.
    const QList<int> codes = SituationCodesFrom(filtro.ST);
    if (!codes.isEmpty()) {
        QStringList items;
        for (int code : codes)
            items << QString::number(code);
        // The codes travel as one array literal, so the statement's text does not change with
        // their number: 1 and 3 give {1,3}, bound as $3 after a period or as $1 without one.
        s.params << Value(u'{' + items.join(u',') + u'}');
        conditions << QStringLiteral("(clientes.cli_sit = ANY ($%1::text[]))").arg(s.params.size());
    }
    // This condition is added in every case, so the WHERE below is never left without one.
    conditions << QStringLiteral("zimbeta.zim_tipo = '5'");
    s.sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")) +
             QStringLiteral(" ORDER BY zimbeta.zim_clinome, zimbeta.zim_hrini");
    return s;
}

SqlStatement TreinamentoPorClienteSql(const TDadosFiltro &filtro)
{
    SqlStatement s;
    s.sql = TreinamentoBaseSql() + QStringLiteral(" WHERE ") + PeriodCondition(filtro, s.params);
    int id = 0;
    if (IdOf(filtro.IDCliente, id)) {
        s.params << Value(QString::number(id));
        s.sql += QStringLiteral(" AND zim_idcliente = $%1::integer").arg(s.params.size());
    }
    // Sorting by client first keeps each client's rows together, in order of start time within the
    // client.
    s.sql += QStringLiteral(" ORDER BY zim_clinome, zim_hrini");
    return s;
}
