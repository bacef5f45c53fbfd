#pragma once

// The dashboard's rules without its window: the open-appointments statement, what each
// board row and each in-visit row reads, when an appointment is late or about to start,
// the marquee's turn, the quiet-poll count and where the board goes on two monitors.

#include "data/SharedQuery.h"
#include "foundation/uGlobalVars.h"

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QTime>

#include <optional>

// The board shows ten appointments; the "Em Visita" area four (the window's rows and the
// pulse worker's fill both count on these).
constexpr int BoardRows = 10;
constexpr int InVisitRows = 4;

// The order of the board, a workstation setting ([DashBoard] Ordem): the latest start
// first ("Recentes", the default), or now first ("Agora"): the late appointments (start
// passed, still scheduled or rescheduled), the latest of them first, then the others by
// start, the next one first. Equal starts keep one order from reload to reload, by number.
enum class BoardOrder { Latest, Now };
// The setting's text as read; nothing for a text that names no order.
std::optional<BoardOrder> BoardOrderFromText(const QString &text);

// What the board reads of the open appointments (neither done nor cancelled, plus those
// cancelled that start today by the server's date), in the board's order (`now`, the
// workstation's clock, tells which are late): the first ten of them, the first four in
// visit, and those still scheduled or rescheduled that start from `now` to `horizon`,
// which the alerts may find imminent before the next reload. The first ten rows of the
// result are the board's ten and its first four in visit are the area's four, as if every
// open appointment had been read; the rest is only for the alerts. Each part is read off
// an index of its own, so a reload costs the same whatever the years of history left
// open. Only the columns the board reads.
SqlStatement OpenAppointmentsStatement(BoardOrder order, const QDateTime &now,
                                       const QDateTime &horizon);
// Only the alerts' part: scheduled or rescheduled, starting from `from` to `horizon`.
SqlStatement AlertCandidatesStatement(const QDateTime &from, const QDateTime &horizon);
// How far ahead a reload reads the appointments the alerts watch, and how long before
// that horizon comes within the alerts' fifteen minutes the pulse worker reads on.
constexpr qint64 AlertHorizonMs = 2 * 3600 * 1000;
// How far ahead a start counts as imminent.
constexpr qint64 ImminentMs = 15 * 60 * 1000;
constexpr qint64 AlertHorizonMarginMs = 15 * 60 * 1000;

// The texts of one board row, from the current row of the open appointments.
struct BoardRowTexts {
    QString dia, hora, cli, desc, hab, tipo, st;
    bool operator==(const BoardRowTexts &) const = default;
};
BoardRowTexts BoardRowFor(const DataSet &rows);

// The texts of one row of the "Em Visita" area.
struct InVisitTexts {
    QString hab, local, tempo;
    bool operator==(const InVisitTexts &) const = default;
};
InVisitTexts InVisitFor(const DataSet &rows);

// The board entry (ID, start, state) of the current row.
TDadosZimbeta BoardEntryFor(const DataSet &rows);

// Late: the start has passed (strictly); imminent: it comes in less than fifteen minutes
// (strictly after now). Only scheduled (0) and rescheduled (4) appointments alert.
struct AlertState {
    bool late = false;
    bool imminent = false;
};
AlertState CheckAlert(TDateTime hrIni, int status, TDateTime now);

// The count of quiet polls: 1, 2, ... 61, then 1 again.
int NextQuietCount(int count);
// The poll on which the idle screen is requested.
constexpr int IdleRequestPoll = 60;

// The marquee strip: its unrotated text and how far it has turned.
class Marquee {
public:
    Marquee();
    // The text the strip shows at creation.
    static QString initialText();
    // One step: the clock between the first "[" and the next "]", one character further.
    QString step(const QTime &now);
    const QString &unrotated() const { return m_text; }
    int offset() const { return m_offset; }

private:
    QString m_text;
    int m_offset = 0;
};

// Where the board goes when it is activated, given the monitors (the first is monitor 0)
// and its position now; nothing with a single monitor.
std::optional<QPoint> DashboardPlacement(const QList<QRect> &screens, QPoint current);

// Whether showing the main panel asks to open the board: no board open, the board not
// switched off on this workstation, and a second monitor with one of the first two
// exactly 1080 pixels high.
bool DashboardPromptDue(bool dashboardOpen, bool switchedOff, const QList<QRect> &screens);
