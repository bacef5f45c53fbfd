#pragma once

// The week board's rules without its window: what a week reads (one statement for every
// user and every appointment of the week), how the rows and cells are laid out from it,
// what a move sends (one guarded UPDATE, undone by the same statement the other way),
// and the counts the main panel's tiles show.

#include "data/PgConnection.h"
#include "data/SharedQuery.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// The sectors a board shows unless the user chose others: those whose people go to
// clients (commercial and support).
QList<int> DefaultBoardSectors();

struct WeekBoardFilter {
    QList<int> sectors;      // the users' sector codes; empty: every sector
    std::optional<int> user; // one user only
    bool operator==(const WeekBoardFilter &) const = default;
};

// Stored as "3,4" (sectors) and a user number, under the user's keys of Config.ini.
QString SectorsText(const QList<int> &sectors);
QList<int> SectorsFromText(const QString &text); // codes 0..6, each once, in order

// One appointment on the board.
struct WeekCard {
    int id = 0;
    int user = 0;
    QDateTime start;
    QDateTime end; // invalid: no planned end
    // zim_hrini as the server sent it when it holds more than whole seconds (none:
    // ServerTimestampText of start): the move's guard compares with it.
    QString startFraction;
    QString startServer() const;
    QString client;      // zim_clinome, trimmed
    QString description; // zim_descricao, trimmed
    QChar tipo;          // the type code, a digit (or a blank)
    QChar st;            // the state code
    // The end the board draws and checks: the planned one, else the start plus the
    // editor's default duration.
    QDateTime shownEnd() const;
    // Neither done nor cancelled: only those move.
    bool movable() const;
    // The start has passed and it is still scheduled or rescheduled (what the wall board
    // blinks).
    bool late(const QDateTime &now) const;
    bool inVisit() const { return st == u'1'; }
};

struct WeekRow {
    int user = 0;
    QString name;  // hab_nome, trimmed
    QString login; // hab_login, trimmed: what an appointment stores as its responsible
    std::array<QList<WeekCard>, 7> days; // Monday to Sunday, each in start order
    int cardCount() const;
};

struct WeekBoardContent {
    QDate monday;
    QList<WeekRow> rows; // by name
    int cards = 0;
    // The row of a user and the place of an appointment; nothing when not on the board.
    int rowOf(int user) const;
    struct Place {
        int row = -1;
        int day = -1;
        int index = -1;
    };
    Place find(int id) const;
};

// The week from `monday` 00:00 up to the next Monday 00:00 (excluded): the active users
// of the filter, each with the week's appointments (every state), plus any user of the
// filter who is not active but has appointments that week. Ordered by name, then by
// start and number.
SqlStatement WeekBoardStatement(const QDate &monday, const WeekBoardFilter &filter);
// The statement's result into rows and cards.
WeekBoardContent WeekBoardFrom(const PgRawResult &result, const QDate &monday);

// A move of one appointment: to another start (the end moves with it, keeping the
// duration) and/or to another user. Only where the row still holds the start and user
// the board showed and is still open; the number of rows it changed says whether it did.
struct WeekMove {
    int id = 0;
    QString fromStartServer; // the start as read (the guard)
    int fromUser = 0;
    QDateTime toStart;
    int toUser = 0;
    QString toLogin;
    // The same move the other way, from where this one left the row.
    // `fromStart` and `fromLogin`: the start and the responsible's login it moved from.
    WeekMove reversed(const QDateTime &fromStart, const QString &fromLogin) const;
};
SqlStatement WeekMoveStatement(const WeekMove &move);

// A day as the board's columns head it: "Seg 14/12".
QString WeekDayCaption(const QDate &day);

// A server timestamp's text ("2026-12-15 10:30:00", with or without fractions) and back.
QDateTime ServerTimestamp(const QString &text);
QString ServerTimestampText(const QDateTime &t);

// Where a new appointment of a day starts: at the next whole hour of the working day that
// is free in that cell, from now when the day is today; the day's first working hour when
// none is free (the editor's double-booking check then says so).
constexpr int WorkdayStartHour = 8;
constexpr int WorkdayEndHour = 18;
QDateTime NextFreeStart(const QList<WeekCard> &cell, const QDate &day, const QDateTime &now);

// The main panel's seven tiles, for one user, in the panel's order:
//  " Agendamentos"     today's appointments, not cancelled;
//  " Pendências"       late ones: open (neither done nor cancelled), started, not in visit;
//  "Mensagens"         changes others made to the user's appointments in the last 24 hours;
//  "Urgências"         scheduled or rescheduled ones that start in the next two hours;
//  "Visitas no Mês"    done this month;
//  "Pend. Resolvidas"  marked done today (by anyone; from the history of changes);
//  "Agendamentos"      open ones still to come (from now on).
// One statement; now is the workstation's clock, as the wall board's.
constexpr int PanelTileCount = 7;
SqlStatement PanelCountsStatement(int user, const QDateTime &now);
std::array<int, PanelTileCount> PanelCountsFrom(const PgResult &result);
