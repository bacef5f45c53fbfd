#include "AgendaQueries.h"

#include "data/PgValues.h"

namespace {

QString iso(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
}

// " WHERE a AND b ..." (or the always-true condition) with its parameters appended.
QString whereOf(const AgendaFilter &f, QList<Value> &params, QStringList extra = {})
{
    QStringList conds;
    const auto bind = [&params](const QString &value) {
        params << value;
        return QStringLiteral("$%1").arg(params.size());
    };
    if (f.from && f.to && f.from->isValid() && f.to->isValid()) {
        conds << AgendaStartKey() + QStringLiteral(" >= ") + bind(iso(*f.from)) +
                     QStringLiteral("::timestamp");
        conds << AgendaStartKey() + QStringLiteral(" < ") + bind(iso(f.to->addDays(1))) +
                     QStringLiteral("::timestamp");
    }
    if (f.client)
        conds << QStringLiteral("ZIM_IDCLIENTE = ") + bind(QString::number(*f.client));
    if (f.user)
        conds << QStringLiteral("ZIM_IDHABILIDADE = ") + bind(QString::number(*f.user));
    if (!f.description.isEmpty())
        conds << QStringLiteral("ZIM_DESCRICAO LIKE ") + bind(u'%' + f.description + u'%');
    if (!f.tipo.isEmpty())
        conds << QStringLiteral("ZIM_TIPO = ") + bind(f.tipo);
    if (!f.st.isEmpty())
        conds << QStringLiteral("ZIM_ST = ") + bind(f.st);
    conds << extra;
    if (conds.isEmpty())
        return QStringLiteral(" WHERE (CURRENT_DATE = CURRENT_DATE) ");
    return QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
}

} // namespace

QString AgendaStartKey()
{
    return QStringLiteral("COALESCE(ZIM_HRINI, '-infinity'::timestamp)");
}

SqlStatement AgendaListPage(const AgendaFilter &filter, const std::optional<Row> &last,
                            int startField, int idField)
{
    SqlStatement s;
    QStringList after;
    if (last && startField >= 0 && idField >= 0) {
        const Value start = last->value(startField);
        QString key = QStringLiteral("-infinity");
        if (start && !start->isEmpty())
            key = *PgValues::toServer(FieldDef{QStringLiteral("zim_hrini"), FieldType::Timestamp},
                                      *start);
        s.params << key << last->value(idField);
        after << QStringLiteral("(%1, ZIM_ID) < ($1::timestamp, $2::integer)")
                     .arg(AgendaStartKey());
    }
    s.sql = QStringLiteral("SELECT * FROM ZIMBETA") + whereOf(filter, s.params, after) +
            QStringLiteral(" ORDER BY ") + AgendaStartKey() + QStringLiteral(" DESC, ZIM_ID DESC");
    return s;
}

SqlStatement AgendaTotalsStatement(const AgendaFilter &filter)
{
    SqlStatement s;
    const QString where = whereOf(filter, s.params);
    const auto code = [](const char *column) {
        return QStringLiteral("CASE WHEN btrim(%1) ~ '^[0-9]+$' THEN btrim(%1)::int END")
            .arg(QString::fromLatin1(column));
    };
    QStringList counts{QStringLiteral("count(*)")};
    for (int st : {0, 1, 2, 4, 5})
        counts << QStringLiteral("count(*) FILTER (WHERE st = %1)").arg(st);
    for (int tp = 0; tp <= 5; ++tp)
        counts << QStringLiteral("count(*) FILTER (WHERE tp = %1)").arg(tp);
    s.sql = QStringLiteral("SELECT ") + counts.join(QStringLiteral(", ")) +
            QStringLiteral(" FROM (SELECT ") + code("ZIM_ST") + QStringLiteral(" AS st, ") +
            code("ZIM_TIPO") + QStringLiteral(" AS tp FROM ZIMBETA") + where +
            QStringLiteral(") AS t");
    return s;
}

TDadosTotals AgendaTotalsFrom(const PgResult &result)
{
    TDadosTotals t;
    if (result.rows.isEmpty())
        return t;
    const Row &r = result.rows.constFirst();
    const auto n = [&r](int i) { return r.value(i).value_or(QStringLiteral("0")).toInt(); };
    t.TotRegistros = n(0);
    t.TotAgendadas = n(1);
    t.TotEmVista = n(2);
    t.TotConcluidas = n(3);
    t.TotRemarcadas = n(4);
    t.TotCanceladas = n(5);
    t.TotOutros = n(6);
    t.TotInstalacoes = n(7);
    t.TotAtualizacoes = n(8);
    t.TotTreinamento = n(9);
    t.TotReparo = n(10);
    t.TotComercial = n(11);
    return t;
}

SqlStatement AgendaMark(const QString &id, const QString &state)
{
    return {QStringLiteral("UPDATE ZIMBETA SET ZIM_ST = $1 WHERE ZIM_ID = $2"), {state, id}};
}

SqlStatement AgendaOverlap(int user, const QString &exceptId, const QString &start,
                           const QString &end)
{
    const FieldDef ts{QStringLiteral("t"), FieldType::Timestamp};
    return {QStringLiteral(
                "SELECT ZIM_ID, ZIM_CLINOME, ZIM_HRINI, ZIM_HRFIN FROM ZIMBETA "
                "WHERE ZIM_IDHABILIDADE = $1 AND ZIM_ST NOT IN ('2', '5') "
                "AND ($2::integer IS NULL OR ZIM_ID <> $2::integer) "
                "AND ZIM_HRINI < $4::timestamp AND ZIM_HRFIN > $3::timestamp "
                "ORDER BY ZIM_HRINI LIMIT 1"),
            {QString::number(user), exceptId.trimmed().isEmpty() ? Value() : Value(exceptId.trimmed()),
             PgValues::toServer(ts, start), PgValues::toServer(ts, end)}};
}

QDate MondayOf(const QDate &day)
{
    return day.addDays(1 - day.dayOfWeek());
}
