/*
 * Works out preset periods from a given day and turns client situation codes to and from their
 * stored text, without reading the clock or any shared state.
 */
#include "PeriodRules.h"

Period PeriodPreset(int item, const QDate &today)
{
    // Counting months from the first day never meets a shorter month's end.
    const QDate monthStart(today.year(), today.month(), 1);
    const auto monthEnd = [](const QDate &d) {
        return QDate(d.year(), d.month(), d.daysInMonth());
    };
    switch (item) {
    case 0:
        return {today, today};
    case 1: {
        // Monday is 1 and Sunday 7: a Wednesday goes back 2 days, a Sunday 6.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return {monday, monday.addDays(6)};
    }
    case 2:
        return {monthStart, monthEnd(today)};
    case 3:
        // QDate::addMonths keeps the day, or takes the shorter month's last day.
        return {today, today.addMonths(1)};
    case 4:
        return {today.addMonths(-1), today};
    case 5:
        // On 15/08/2024 this gives 01/02/2024 to 31/08/2024: six whole months and the current one.
        return {monthStart.addMonths(-6), monthEnd(today)};
    case 6:
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case 7:
        return {monthStart.addMonths(-12), monthEnd(today)};
    case 8:
        return {monthStart, monthEnd(monthStart.addMonths(12))};
    default:
        return {};
    }
}

QList<int> SituationCodesFrom(const QString &stored)
{
    QString inner = stored.trimmed();
    if (inner.startsWith(u'(') && inner.endsWith(u')'))
        inner = inner.mid(1, inner.size() - 2);
    QList<int> codes;
    // "('1',x,12,1)" gives 1 alone: x is no digit, 12 has two characters and the second 1 is a
    // repeat.
    for (QString item : inner.split(u',')) {
        item = item.trimmed();
        if (item.size() == 3 && item.front() == u'\'' && item.back() == u'\'')
            item = item.mid(1, 1);
        if (item.size() != 1 || item.front() < u'0' || item.front() > u'9')
            continue;
        const int code = item.front().unicode() - u'0';
        if (!codes.contains(code))
            codes << code;
    }
    return codes;
}

QString SituationListText(const QList<int> &codes)
{
    QStringList items;
    // Codes outside 0 to 9 are left out, as SituationCodesFrom could not read them back.
    for (int c : codes)
        if (c >= 0 && c <= 9)
            items << QStringLiteral("'%1'").arg(c);
    return items.isEmpty() ? QString() : u'(' + items.join(u',') + u')';
}
