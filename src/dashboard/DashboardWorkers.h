#pragma once

// The dashboard's workers. The pulse worker keeps the board current: it wakes when the
// database announces a change to the appointments (or, failing that, on its next poll of
// the change counter), reloads the open appointments and fills the board row by row. The
// alerts worker blinks late rows and raises the imminent-start flag between reloads; the
// beep worker sounds that flag; the marquee worker turns the strip. None of them touches
// a window: each hands its painting to the user-interface thread through a view.

#include "DashboardRules.h"
#include "data/MemTable.h"
#include "data/SharedQuery.h"
#include "foundation/Worker.h"

#include <atomic>
#include <functional>
#include <memory>

// Raised by the alerts worker when an appointment starts within fifteen minutes, lowered
// only by a reload; the beep worker sounds it.
extern std::atomic<bool> vfSndAlerta;

// What the pulse worker shows. Every call runs on the user-interface thread.
class PulseView {
public:
    virtual ~PulseView() = default;
    virtual void Flag() = 0;       // heartbeat blue: a poll is under way
    virtual void PulseFlag2() = 0; // heartbeat yellow: the board reloads
    virtual void PulseFlag() = 0;  // heartbeat lime: nothing changed
    // Empties every data label of the board and hides the row bars.
    virtual void LimpaLabels() = 0;
    virtual void showBoardRow(int row, const BoardRowTexts &texts) = 0;  // row 1..10
    virtual void showInVisitRow(int row, const InVisitTexts &texts) = 0; // row 1..4
};

// What the alerts worker paints. Every call runs on the user-interface thread.
class AlertView {
public:
    virtual ~AlertView() = default;
    // Every data label back to its normal, transparent look.
    virtual void LimpaPisca() = 0;
    // Board row 1..10 in the colours given (0xRRGGBB); with blink, each of its labels
    // switches between transparent and opaque.
    virtual void FlagRed(int row, unsigned fontColour, unsigned backColour, bool blink) = 0;
};

// The open appointments the board reads (OpenAppointmentsStatement, from now on the
// workstation's clock) into the board's table (cdsDashBoard): its columns cloned from the
// result the first time, its filter off, emptied and filled again. Returns the horizon up
// to which the appointments the alerts watch were read.
QDateTime LoadOpenAppointments(SharedQuery &qry, MemTable &board,
                               BoardOrder order = BoardOrder::Latest);
// The rows of the open query into the board's table (columns cloned the first time, the
// filter off, emptied and filled again); the query is closed.
void FillBoardTable(SharedQuery &qry, MemTable &board);

// What a reload puts on the board, read from the board's table: every appointment's
// entry (element 0 unused) and the texts of the first ten.
struct BoardContent {
    QList<TDadosZimbeta> entries;
    QList<BoardRowTexts> rows;
};
BoardContent ReadBoard(MemTable &board);

class thPassaTempo : public Worker {
    Q_OBJECT
public:
    // board: the reload's appointments, element 0 unused.
    thPassaTempo(AlertView &view, QList<TDadosZimbeta> board, QObject *parent = nullptr);
    ~thPassaTempo() override;

protected:
    void execute() override;

private:
    AlertView &m_view;
    const QList<TDadosZimbeta> m_board;
};

class thBeep : public Worker {
    Q_OBJECT
public:
    using Worker::Worker;
    ~thBeep() override;

protected:
    void execute() override;
};

class thGira : public Worker {
    Q_OBJECT
public:
    // step: one turn of the strip, run on the user-interface thread.
    explicit thGira(std::function<void()> step, QObject *parent = nullptr);
    ~thGira() override;

protected:
    void execute() override;

private:
    std::function<void()> m_step;
};

class thPulse : public Worker {
    Q_OBJECT
public:
    // qry: the pulse query, on the pulse connection; board: the board's rows
    // (cdsDashBoard). With alerts, an alerts worker runs between reloads.
    thPulse(PulseView &view, SharedQuery &qry, MemTable &board, AlertView *alerts = nullptr,
            QObject *parent = nullptr);
    ~thPulse() override;

    // Whether the worker listens for change notifications (on by default) or only polls
    // the counter, as boards did before the database announced its changes.
    void setListening(bool on) { m_listening = on; }
    // The order of the board's rows; before the worker starts.
    void setOrder(BoardOrder order) { m_order = order; }

    // Stops the worker: also cancels the statement it may be waiting for, so that a
    // closing board does not wait for a slow server.
    void requestStopNow();

    int quietCount() const { return m_quietCount.load(); }
    // Quiet polls since the start, however the count went round.
    int quietPolls() const { return m_quietPolls.load(); }
    int reloads() const { return m_reloads.load(); }
    int failures() const { return m_failures.load(); }

    // Where a reload stands, for tests that act at a precise moment: the counter was set
    // back to zero, the open appointments were read, the board was filled.
    enum class Stage { Restarted, Loaded, Filled };
    // Runs on the worker thread at each stage.
    void setStageHook(std::function<void(Stage)> hook) { m_stageHook = std::move(hook); }

protected:
    void execute() override;

private:
    // Opens the connection, listening when asked to, unless the one open now is the one
    // this worker set up; true when it set it up now.
    bool connect();
    bool counterMoved();
    qint64 readCounter();
    void reload();
    // Reads on the appointments the alerts watch, once the horizon of the last read comes
    // near, so that one that becomes imminent long after the last change still beeps.
    void extendAlerts();
    void startAlerts();
    void fill();
    // Waits up to ms for a change notification; true when one came. A connection that
    // breaks meanwhile ends the wait.
    bool waitForChange(int ms);
    // The longest wait between tries while the server is away.
    static int retryCeilingMs();
    static constexpr int FailoverRetryMs = 2000;
    void stopAlerts();
    void stage(Stage s);
    // The "Online" mark of the dashboard section of the settings file.
    void markOnline();

    PulseView &m_view;
    SharedQuery &m_qry;
    MemTable &m_board;
    AlertView *m_alerts;
    std::unique_ptr<thPassaTempo> TicTac;
    // The alerts' list (element 0 unused: the board's rows first, in their order) and how
    // far ahead it holds every appointment that may become imminent.
    QList<TDadosZimbeta> m_entries;
    QDateTime m_horizon;
    std::atomic<bool> m_listening{true};
    BoardOrder m_order = BoardOrder::Latest;
    std::atomic<int> m_quietCount{0};
    std::atomic<int> m_quietPolls{0};
    std::atomic<int> m_reloads{0};
    std::atomic<int> m_failures{0};
    std::function<void(Stage)> m_stageHook;
    bool m_restartedWith7 = false;
    // The counter's value when this worker last could not set it back; -1: it could.
    qint64 m_unresetValue = -1;
    // A writer was still open at the last reset (PulseReset::WritersOpen).
    bool m_awaitWriters = false;
    int m_session = 0; // the server process this worker listens on
};
