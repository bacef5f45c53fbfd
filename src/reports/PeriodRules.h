#pragma once

// The period dialogs' rules without their windows: the dates each period preset stands
// for, and the client situations a report is limited to, as codes.

#include <QDate>
#include <QList>
#include <QString>

// A period; null dates mean no limit on that side.
struct Period {
    QDate from, to;
    bool operator==(const Period &) const = default;
};

// The period of preset item 0..9 ("&0 - Hoje" ... "&9 - Histórico Completo") on the given
// day; an item outside the list gives no period. A calendar month goes to the same day
// of the other month, or to its last day when that month is shorter.
Period PeriodPreset(int item, const QDate &today);

// The situation codes 0..9 of a stored situation list such as "('0','1')": each item of
// the list that is one digit, quoted or not, in the order given and once; anything else
// in the text is dropped, so that whatever a settings file holds only ever names codes.
QList<int> SituationCodesFrom(const QString &stored);
// The stored form of the codes: "('0','1')", or the empty text for none.
QString SituationListText(const QList<int> &codes);
