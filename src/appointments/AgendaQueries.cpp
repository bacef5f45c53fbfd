/*
 * Builds the SQL text and bound parameters for reading, counting, paging, marking and
 * clash-checking appointments, plus the Portuguese texts and dates that go with them; nothing here
 * runs a statement. The list, the row counts and the totals take their conditions from one shared
 * builder, so the same filter selects the same rows in each. That builder numbers placeholders by
 * the length of the parameter list, so values named by a fixed number must be in the list before
 * it is called. Result rows are read back by column position, which ties the readers to the SELECT
 * lists.
 */
#include "AgendaQueries.h"

#include "data/PgValues.h"
#include "foundation/uFunc.h"

#include <QDateTime>

namespace {

// Midnight at the start of the day: the zeros are not date format characters, so they come out as
// written. An invalid date gives an empty string.
QString iso(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
}

// " WHERE a AND b ..." (or the always-true condition) with its parameters appended.
QString whereOf(const AgendaFilter &f, QList<Value> &params, QStringList extra = {})
{
    QStringList conds;
    // The value goes in first and the new size is its number, so numbering continues after what
    // the caller already bound: with a start and a number in the list, the first filter value
    // becomes $3.
    const auto bind = [&params](const QString &value) {
        params << value;
        return QStringLiteral("$%1").arg(params.size());
    };
    // A half-open range keeps the whole last day: 02/03/2026 to 08/03/2026 becomes >= 2026-03-02
    // 00:00:00 and < 2026-03-09 00:00:00. With one date missing or invalid there is no period at
    // all. Once a period is set, rows without a start drop out, as a comparison with NULL is not
    // true.
    if (f.from && f.to && f.from->isValid() && f.to->isValid()) {
        conds << QStringLiteral("ZIM_HRINI >= ") + bind(iso(*f.from)) +
                     QStringLiteral("::timestamp");
        conds << QStringLiteral("ZIM_HRINI < ") + bind(iso(f.to->addDays(1))) +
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
    // Joined by AND with no parentheses added, so a condition containing OR has to bring its own.
    conds << extra;
    if (conds.isEmpty())
        return QStringLiteral(" WHERE (CURRENT_DATE = CURRENT_DATE) ");
    return QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
}

} // namespace

QString AgendaConditions(const AgendaFilter &filter, QList<Value> &params, const QStringList &extra)
{
    return whereOf(filter, params, extra);
}

SqlStatement AgendaListPage(const AgendaFilter &filter, bool backward,
                            const std::optional<Row> &anchor, int startField, int idField)
{
    // Latest start first, by number among equal starts; the server puts appointments
    // without a start before all others, as the index is read backwards, and after all
    // others in the reverse order. A page next to another starts at that page's edge: an
    // index range for rows with a start, and the rare rows without one by number.
    SqlStatement s;
    QStringList edge;
    // Without an anchor, or with a negative column place, there is no edge and the list starts
    // from its beginning.
    if (anchor && startField >= 0 && idField >= 0) {
        const Value start = anchor->value(startField);
        const bool hasStart = start && !start->isEmpty();
        if (hasStart)
            s.params << start;
        // The number is $2 after a start but $1 without one, hence the placeholder built from the
        // list's size.
        s.params << anchor->value(idField);
        const QString id = QStringLiteral("$%1::integer").arg(s.params.size());
        // After 2026-03-02 09:00 number 7 come number 6 and lower at 09:00, then earlier starts.
        // Rows without a start were passed already, and the comparison leaves them out.
        if (hasStart && !backward)
            edge << QStringLiteral("(ZIM_HRINI, ZIM_ID) < ($1::timestamp, ") + id + u')';
        else if (hasStart)
            edge << QStringLiteral("((ZIM_HRINI, ZIM_ID) > ($1::timestamp, ") + id +
                        QStringLiteral(") OR ZIM_HRINI IS NULL)");
        else if (!backward)
            edge << QStringLiteral("((ZIM_HRINI IS NULL AND ZIM_ID < ") + id +
                        QStringLiteral(") OR ZIM_HRINI IS NOT NULL)");
        else
            edge << QStringLiteral("(ZIM_HRINI IS NULL AND ZIM_ID > ") + id + u')';
    }
    s.sql = QStringLiteral("SELECT * FROM ZIMBETA") + whereOf(filter, s.params, edge) +
            (backward ? QStringLiteral(" ORDER BY ZIM_HRINI, ZIM_ID")
                      : QStringLiteral(" ORDER BY ZIM_HRINI DESC, ZIM_ID DESC"));
    return s;
}

// The arguments describe a position and not necessarily a row: nothing is looked up by number, the
// rows ahead are simply counted.
SqlStatement AgendaRowsBefore(const AgendaFilter &filter, const Value &start, int id)
{
    // Counted in two ranges, each read off an index: the rows with a later start (or the
    // same start and a higher number), and those without a start, which come first.
    SqlStatement s;
    const QString count = QStringLiteral("(SELECT count(*) FROM ZIMBETA");
    if (!start || start->isEmpty()) {
        s.params << QString::number(id);
        s.sql = QStringLiteral("SELECT ") + count +
                whereOf(filter, s.params,
                        {QStringLiteral("ZIM_HRINI IS NULL AND ZIM_ID > $1::integer")}) +
                u')';
        return s;
    }
    // Bound before the filter's values because the condition below names them as $1 and $2.
    s.params << start << QString::number(id);
    // Both calls append to the same list, so a client filter is bound twice, as $3 and $4. Each
    // placeholder is made together with its value, so the numbers match whichever call runs first.
    s.sql = QStringLiteral("SELECT ") + count +
            whereOf(filter, s.params,
                    {QStringLiteral("(ZIM_HRINI, ZIM_ID) > ($1::timestamp, $2::integer)")}) +
            QStringLiteral(") + ") + count +
            whereOf(filter, s.params, {QStringLiteral("ZIM_HRINI IS NULL")}) + u')';
    return s;
}

SqlStatement AgendaRowsBeforeDay(const AgendaFilter &filter, const QDate &day)
{
    // Before the day's latest appointment: every one that starts on a later day.
    return AgendaRowsBefore(filter, Value(iso(day.addDays(1))), -1);
}

QString AgendaHeading(const AgendaFilter &filter, const QString &client, const QString &user)
{
    const auto bracket = [](const QString &text) -> QString {
        return QStringLiteral(" [ ") + Trim(text) + QStringLiteral(" ]");
    };
    QString h = filter.tipo.isEmpty() && filter.st.isEmpty() ? QStringLiteral(" Todas Agendas")
                                                             : QStringLiteral(" Somente Agendas");
    if (filter.client)
        h += QStringLiteral(" do Cliente") + bracket(client);
    if (filter.user)
        h += QStringLiteral(" do Responsavél") + bracket(user);
    if (!filter.tipo.isEmpty())
        h += QStringLiteral(" do Tipo") + bracket(vgLstTipoAgenda.describe(filter.tipo));
    if (!filter.st.isEmpty())
        h += QStringLiteral(" Em") + bracket(vgLstSituacaoAgenda.describe(filter.st));
    if (!filter.description.isEmpty())
        h += QStringLiteral(" com") + bracket(filter.description) + QStringLiteral(" na Descrição");
    // The same test as in the condition builder, so the heading names a period just when the rows
    // are limited by it.
    if (filter.from && filter.to && filter.from->isValid() && filter.to->isValid()) {
        const auto date = [](const QDate &d) { return d.toString(QStringLiteral("dd/MM/yyyy")); };
        if (*filter.from == *filter.to)
            h += QStringLiteral(" do Dia") + bracket(date(*filter.from));
        else
            h += QStringLiteral(" de ") + date(*filter.from) + QStringLiteral(" a ") +
                 date(*filter.to);
    }
    return h;
}

SqlStatement AgendaTotalsStatement(const AgendaFilter &filter)
{
    // Counted by the server per state and type pair (a few dozen rows at most); the codes
    // are read here.
    SqlStatement s;
    const QString where = whereOf(filter, s.params);
    // The reader takes these columns by position: state, type, count.
    s.sql = QStringLiteral("SELECT ZIM_ST, ZIM_TIPO, count(*) FROM ZIMBETA") + where +
            QStringLiteral(" GROUP BY ZIM_ST, ZIM_TIPO");
    return s;
}

TDadosTotals AgendaTotalsFrom(const PgResult &result)
{
    TDadosTotals t;
    // A null, blank or non-numeric code becomes -1, which matches no case below.
    const auto code = [](const Value &v) {
        int n = -1;
        const QString text = Trim(v.value_or(QString()));
        return IsInteger(text) && TryStrToInt(text, n) ? n : -1;
    };
    // Each group is added to the grand total and then to at most one state and one type: state 1,
    // type 3, count 5 adds 5 to TotRegistros, TotEmVista and TotTreinamento. The state totals can
    // therefore sum to less than TotRegistros.
    for (const Row &r : result.rows) {
        const int count = r.value(2).value_or(QStringLiteral("0")).toInt();
        t.TotRegistros += count;
        switch (code(r.value(0))) {
        case 0:
            t.TotAgendadas += count;
            break;
        case 1:
            t.TotEmVista += count;
            break;
        case 2:
            t.TotConcluidas += count;
            break;
        case 4:
            t.TotRemarcadas += count;
            break;
        case 5:
            t.TotCanceladas += count;
            break;
        default:
            break;
        }
        switch (code(r.value(1))) {
        case 0:
            t.TotOutros += count;
            break;
        case 1:
            t.TotInstalacoes += count;
            break;
        case 2:
            t.TotAtualizacoes += count;
            break;
        case 3:
            t.TotTreinamento += count;
            break;
        case 4:
            t.TotReparo += count;
            break;
        case 5:
            t.TotComercial += count;
            break;
        default:
            break;
        }
    }
    return t;
}

SqlStatement AgendaMark(const QString &id, const QString &state)
{
    // The values are bound state first, the reverse of the argument order.
    return {QStringLiteral("UPDATE ZIMBETA SET ZIM_ST = $1 WHERE ZIM_ID = $2"), {state, id}};
}

SqlStatement AgendaOverlap(int user, const QString &exceptId, const QString &start,
                           const QString &end)
{
    // A made-up field that only tells the conversion to treat the text as a timestamp.
    const FieldDef ts{QStringLiteral("t"), FieldType::Timestamp};
    const Value from = PgValues::toServer(ts, start);
    Value to = end.trimmed().isEmpty() ? Value() : PgValues::toServer(ts, end);
    // A start of 14:30 without an end gives 15:30. The parsing relies on the converted start
    // having exactly this form. Without a start the end stays null too, and the comparisons then
    // select nothing.
    if (!to && from) {
        to = QDateTime::fromString(*from, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                 .addSecs(DefaultDurationMinutes * 60)
                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Two ranges, each read off its own index: those with an end that comes after the
    // new start (the pending ones still to come, few), and those without one, which
    // clash when they start less than the default duration before the new start.
    const QString pending = QStringLiteral(
        "SELECT ZIM_ID, ZIM_CLINOME, ZIM_HRINI, ZIM_HRFIN FROM ZIMBETA "
        "WHERE ZIM_IDHABILIDADE = $1 AND ZIM_ST NOT IN ('2', '5') "
        "AND ($2::integer IS NULL OR ZIM_ID <> $2::integer) AND ZIM_HRINI < $4::timestamp ");
    // Each branch yields its earliest clash and the outer query keeps the earlier, the lower
    // number on a tie, so at most one row returns. For a new start at 10:00, another without an
    // end clashes if it starts after 09:00, not at 09:00 itself.
    return {u"SELECT * FROM ((" + pending +
                QStringLiteral("AND ZIM_HRFIN > $3::timestamp ORDER BY ZIM_HRINI LIMIT 1) "
                               "UNION ALL (") +
                pending +
                QStringLiteral("AND ZIM_HRFIN IS NULL AND ZIM_HRINI > $3::timestamp - "
                               "$5::integer * interval '1 minute' ORDER BY ZIM_HRINI LIMIT 1)) "
                               "AS CLASH ORDER BY ZIM_HRINI, ZIM_ID LIMIT 1"),
            {QString::number(user),
             exceptId.trimmed().isEmpty() ? Value() : Value(exceptId.trimmed()), from, to,
             QString::number(DefaultDurationMinutes)}};
}

QString DoubleBookingWarning(const QString &who, const Row &other, bool withoutEnd)
{
    const QString otherEnd = Trim(other.value(3).value_or(QString()));
    // One call fills all the places at once, so a "%1" inside a client's name is not replaced in
    // turn.
    QString text = QStringLiteral("%1 já tem o agendamento %2 neste horário:\n%3\n%4 - %5\n")
                       .arg(who, other.value(0).value_or(QString()),
                            other.value(1).value_or(QString()), other.value(2).value_or(QString()),
                            otherEnd.isEmpty() ? QStringLiteral("(sem fim previsto)") : otherEnd);
    // Integer division: the sentence can only state whole hours, 60 minutes giving 1.
    if (withoutEnd || otherEnd.isEmpty())
        text += QStringLiteral("\nSem fim previsto, um agendamento conta como %1 hora a partir "
                               "do início.\n")
                    .arg(DefaultDurationMinutes / 60);
    return text + QStringLiteral("\nGravar mesmo assim?");
}

QDate MondayOf(const QDate &day)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so Sunday 08/03/2026 moves by -6 to
    // 02/03/2026, and a Monday stays put.
    return day.addDays(1 - day.dayOfWeek());
}

std::pair<QDate, QDate> QuickPeriodDates(QuickPeriod which, const QDate &today)
{
    const QDate monday = MondayOf(today);
    // Month ends are found as the day before a first of the month, so lengths need no table: in
    // January 2026, NextMonth ends at 01/03/2026 less one day, 28/02/2026.
    const QDate first(today.year(), today.month(), 1);
    switch (which) {
    case QuickPeriod::Opening:
        return {monday, monday.addDays(13)};
    case QuickPeriod::ThisWeek:
        return {monday, monday.addDays(6)};
    case QuickPeriod::LastWeek:
        return {monday.addDays(-7), monday.addDays(-1)};
    case QuickPeriod::NextWeek:
        return {monday.addDays(7), monday.addDays(13)};
    case QuickPeriod::ThisMonth:
        return {first, first.addMonths(1).addDays(-1)};
    case QuickPeriod::LastMonth:
        return {first.addMonths(-1), first.addDays(-1)};
    case QuickPeriod::NextMonth:
        return {first.addMonths(1), first.addMonths(2).addDays(-1)};
    }
    // Reached only by a value outside the named periods, which gets today alone.
    return {today, today};
}
