#pragma once

// The wall board: a borderless black 1920x1080 window, normally on a second full-HD
// monitor, that lists the open appointments of everybody in large type, shows who is on
// a visit, blinks late appointments, beeps before one is due and scrolls a marquee with
// the clock. It keeps itself current: its pulse worker reloads it whenever the
// appointments change, on any workstation.

#include "DashboardWorkers.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;

class TfrmDashBoard : public QWidget, private PulseView, private AlertView {
    Q_OBJECT
public:
    // On the data module's pulse query and board table; on a connection, query and table
    // of its own while a board closed before it still winds down (its worker may be
    // waiting on a server that stopped answering), so that it never waits for that one.
    explicit TfrmDashBoard(QWidget *parent = nullptr);
    // On a query and table of the caller's (a second board in the same process).
    TfrmDashBoard(SharedQuery &qry, MemTable &board, QWidget *parent = nullptr);
    ~TfrmDashBoard() override;

    // The board rows: label [row 1..10][column 0..6] and the symbol column.
    QLabel *boardLabel(int row, int column) const { return m_rows.at(row - 1).at(column); }
    QLabel *InfoOut(int row, int column) const { return m_inVisit.at(row - 1).at(column); }
    QLabel *InfoPen(int row, int column) const { return m_pending.at(row - 1).at(column); }
    QProgressBar *rowBar(int row) const { return m_bars.at(row - 1); }
    QLabel *Info_ZFlag = nullptr;
    QLabel *letreiro = nullptr;

    // The pulse worker, from creation on; it starts when the board shows.
    thPulse *Pulse() const { return m_pulse; }
    // The menu of a right click on the board (the main panel's dashboard menu).
    void setContextMenu(QMenu *menu) { m_menu = menu; }

    // Empties the text of every data label.
    void LimpaDashBoard();
    // Every data label (those the clearing routines act on).
    const QList<QLabel *> &dataLabels() const { return m_tagged; }

    // Stops every worker of the board without waiting; the window is released once they
    // have all ended.
    void stopWorkers();
    // Whether a board that was closed is still waiting for its workers: they use the data
    // module's pulse query and board table, so no new board may start until it is gone.
    static bool anyClosing();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    // Whether this board runs on its own connection, query and table.
    bool ownsItsData() const { return bool(m_own); }

private:
    struct OwnData;
    static std::unique_ptr<OwnData> ownDataWhileAnotherCloses();
    TfrmDashBoard(std::unique_ptr<OwnData> own, SharedQuery *qry, MemTable *board, QWidget *parent);
    void build();
    void FormActivate();
    void GiraCaption();
    void releaseWhenStopped();

    // PulseView
    void Flag() override;
    void PulseFlag2() override;
    void PulseFlag() override;
    void LimpaLabels() override;
    void showBoardRow(int row, const BoardRowTexts &texts) override;
    void showInVisitRow(int row, const InVisitTexts &texts) override;
    // AlertView
    void LimpaPisca() override;
    void FlagRed(int row, unsigned fontColour, unsigned backColour, bool blink) override;

    void setFlagColour(const QColor &colour);

    std::unique_ptr<OwnData> m_own; // before the references that may point into it
    SharedQuery &m_qry;
    MemTable &m_board;
    QList<QList<QLabel *>> m_rows;    // 10 rows of 7 columns
    QList<QLabel *> m_symbols;        // the narrow symbol column, never filled
    QList<QList<QLabel *>> m_inVisit; // 4 rows: person, client, time
    QList<QList<QLabel *>> m_pending; // 4 rows: from, to, matter; never filled
    QList<QProgressBar *> m_bars;     // under rows 1..9
    QList<QLabel *> m_tagged;
    Marquee m_marquee;
    QPointer<QMenu> m_menu;
    thPulse *m_pulse = nullptr;
    thBeep *m_beep = nullptr;
    thGira *m_gira = nullptr;
    bool m_started = false;
    bool m_closing = false;
};

// The dashboard of this program, while one is open.
extern QPointer<TfrmDashBoard> frmDashBoard;
