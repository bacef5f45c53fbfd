#pragma once

// The appointment statements: the panel's filtered list, a page at a time by start and
// number, its totals in one aggregate, the state marks, and the check for a responsible
// already booked at the same time.

#include "data/uDBFunc.h"
#include "foundation/uGlobalVars.h"

#include <QDate>

#include <optional>

struct AgendaFilter {
    std::optional<QDate> from, to; // the period, when both are given (the end day whole)
    std::optional<int> client;
    std::optional<int> user;
    QString description; // LIKE "%text%" when not empty
    QString tipo;        // a type code, when chosen
    QString st;          // a state code, when chosen
};

// The list in its order, latest start first and by number among equal starts (backward:
// the reverse order), after (before) `anchor` when one is given: a row of the list, its
// values as the server sent them, in column order; `startField` and `idField` are the
// places of zim_hrini and zim_id among the columns. Without a limit.
SqlStatement AgendaListPage(const AgendaFilter &filter, bool backward,
                            const std::optional<Row> &anchor, int startField, int idField);

// " WHERE ..." of the filter's conditions and `extra` (SQL of the caller's own, whose
// parameters, if any, are already in `params`), the filter's values appended to `params`.
QString AgendaConditions(const AgendaFilter &filter, QList<Value> &params,
                         const QStringList &extra = {});

// How many rows of the list come before the row with this start (the server's text; none
// for a row without one) and number: its place in the list, counted from 0, whether or
// not that row is still there.
SqlStatement AgendaRowsBefore(const AgendaFilter &filter, const Value &start, int id);
// How many rows of the list come before the first one that starts on `day` or earlier:
// the place of the day's latest appointment, or of the next one down the list.
SqlStatement AgendaRowsBeforeDay(const AgendaFilter &filter, const QDate &day);

// What a list of the panel shows, for its heading: " Todas Agendas" (" Somente Agendas"
// when a type or state is chosen), then each condition in the words of the quick
// filters, then the period. `client` and `user` are the texts the filter edits held.
QString AgendaHeading(const AgendaFilter &filter, const QString &client, const QString &user);

// The counts per state and type of the rows the filter selects; AgendaTotalsFrom adds
// them up (a code that is not a number counts nowhere; state 3 has no count).
SqlStatement AgendaTotalsStatement(const AgendaFilter &filter);
TDadosTotals AgendaTotalsFrom(const PgResult &result);

// "UPDATE ZIMBETA SET ZIM_ST = <state> WHERE ZIM_ID = <id>", bound.
SqlStatement AgendaMark(const QString &id, const QString &state);

// How long an appointment lasts when it has no planned end: the editor's default end,
// and what the check for a responsible booked twice assumes on either side.
constexpr int DefaultDurationMinutes = 60;

// Another appointment of the responsible, neither done nor cancelled, whose interval
// overlaps [start, end): its number, client, start and end. `exceptId` leaves the
// appointment itself out (empty for a new one). Times in the program's text form; an
// empty end, here or on the other appointment, stands for the start plus the default
// duration.
SqlStatement AgendaOverlap(int user, const QString &exceptId, const QString &start,
                           const QString &end);

// The question when the responsible `who` is booked at that time already: `other` is a row
// of AgendaOverlap; `withoutEnd`: the appointment being saved has no planned end.
QString DoubleBookingWarning(const QString &who, const Row &other, bool withoutEnd);

// Monday of the week of a day, weeks running Monday to Sunday.
QDate MondayOf(const QDate &day);

// The panel's quick periods, first and last day, for a given today. Opening: Monday of
// this week to Sunday of the next (what the panel starts with and goes back to).
enum class QuickPeriod { Opening, ThisWeek, LastWeek, NextWeek, ThisMonth, LastMonth, NextMonth };
std::pair<QDate, QDate> QuickPeriodDates(QuickPeriod which, const QDate &today);
