#include "DashboardWorkers.h"

#include "data/uDBFunc.h"
#include "foundation/Clock.h"
#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "foundation/uConfigIni.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"
#include "foundation/uSounds.h"

#include <QDeadlineTimer>
#include <QSet>

std::atomic<bool> vfSndAlerta{false};

namespace {

constexpr unsigned White = 0xFFFFFF;
constexpr unsigned Red = 0xFF0000;
// How often a worker waiting for a notification looks at its stop request.
constexpr int StopCheckMs = 50;

} // namespace

thPassaTempo::thPassaTempo(AlertView &view, QList<TDadosZimbeta> board, QObject *parent)
    : Worker(parent)
    , m_view(view)
    , m_board(std::move(board))
{}

thPassaTempo::~thPassaTempo()
{
    stopAndWait();
}

void thPassaTempo::execute()
{
    while (!stopRequested()) {
        if (vgSair)
            requestStop(); // this pass still ends
        synchronize([this] { m_view.LimpaPisca(); });
        if (!sleepFor(timing().alertHalfPeriodMs))
            return;
        for (int r = 1; r < m_board.size() && !stopRequested(); ++r) {
            const TDadosZimbeta &e = m_board.at(r);
            const AlertState a = CheckAlert(e.HrINI, e.Status, NowDateTime());
            // Rows past the tenth have no place on the board: nothing to paint.
            if (a.late && r <= BoardRows)
                synchronize([this, r] { m_view.FlagRed(r, White, Red, true); });
            if (a.imminent)
                vfSndAlerta = true;
        }
        if (!sleepFor(timing().alertHalfPeriodMs))
            return;
    }
}

thBeep::~thBeep()
{
    stopAndWait();
}

void thBeep::execute()
{
    while (!stopRequested()) {
        if (vgSair)
            requestStop();
        if (!sleepFor(timing().beepLoopMs))
            return;
        if (vfSndAlerta)
            SndAlerta15min();
    }
}

thGira::thGira(std::function<void()> step, QObject *parent)
    : Worker(parent)
    , m_step(std::move(step))
{}

thGira::~thGira()
{
    stopAndWait();
}

void thGira::execute()
{
    while (!stopRequested()) {
        if (vgSair)
            requestStop();
        if (!sleepFor(timing().marqueeStepMs))
            return;
        synchronize(m_step);
    }
}

thPulse::thPulse(PulseView &view, SharedQuery &qry, MemTable &board, AlertView *alerts,
                 QObject *parent)
    : Worker(parent)
    , m_view(view)
    , m_qry(qry)
    , m_board(board)
    , m_alerts(alerts)
{}

thPulse::~thPulse()
{
    requestStopNow();
    stopAndWait();
}

void thPulse::requestStopNow()
{
    requestStop();
    if (isRunning())
        m_qry.connection().cancelRunning();
}

void thPulse::stage(Stage s)
{
    if (m_stageHook)
        m_stageHook(s);
}

void thPulse::execute()
{
    m_quietCount = 0;
    bool woken = false; // this pass was started by a change notification
    int retryDelay = timing().pulseRetryFirstMs;
    while (!stopRequested()) {
        if (vgSair)
            requestStop(); // this pass still ends
        synchronize([this] { m_view.Flag(); });
        // A notification needs no heartbeat pause: the board reloads at once. One that
        // comes during the pause ends it.
        if (!woken) {
            woken = waitForChange(timing().pulseHeartbeatMs);
            if (stopRequested())
                break;
        }
        try {
            // A connection opened now may have missed notifications while there was none,
            // and another board may have set the counter back meanwhile: reload.
            const bool fresh = connect();
            bool changed = fresh || woken;
            if (!changed && m_listening)
                changed = !m_qry.connection().waitForNotifications(0).isEmpty();
            if (!changed)
                changed = counterMoved();
            woken = false;
            retryDelay = timing().pulseRetryFirstMs; // the server answers
            if (changed) {
                reload();
                markOnline();
                continue; // the next pass at once
            }
            if (m_horizon.isValid() &&
                CurrentDateTime().addMSecs(AlertHorizonMarginMs + ImminentMs) >= m_horizon)
                extendAlerts();
            synchronize([this] { m_view.PulseFlag(); });
            markOnline();
            m_quietCount = NextQuietCount(m_quietCount);
            ++m_quietPolls;
            const bool idle = m_quietCount == IdleRequestPoll;
            vgDescansaTela = idle;
            woken = waitForChange(idle ? timing().pulseIdleRequestMs : timing().pulseQuietMs);
        } catch (const std::exception &) {
            // A poll, load or reset that failed counts as a lost connection: the
            // heartbeat stays blue and the next try comes after a wait.
            if (stopRequested())
                break;
            woken = false;
            synchronize([this] { m_view.Flag(); });
            ++m_failures;
            m_qry.close();
            m_qry.connection().close();
            markOnline();
            // Soon after a break, then less and less often while the server stays away.
            sleepFor(retryDelay);
            retryDelay = qMin(retryDelay * 2, retryCeilingMs());
            continue;
        }
    }
    stopAlerts();
    // No listening connection is left behind, and a cancel request still on its way
    // meets a server process that is gone instead of the next board's statements.
    m_qry.close();
    m_qry.connection().close();
}

void thPulse::markOnline()
{
    // Once a pass, after its work: the settings file is written to disk, which must not
    // stand between a change and the board's reload.
    try {
        GravaDashBoardOnline();
    } catch (const std::exception &) {
        // a settings file that cannot be written does not stop the board
    }
}

bool thPulse::connect()
{
    PgConnection &c = m_qry.connection();
    // The connection is shared with the main panel's reload command, which may open it
    // again after a break: what counts is whether this worker set up the one open now.
    if (c.isOpen() && c.backendPid() == m_session)
        return false;
    c.open();
    if (m_listening)
        c.listen(PulseChannel);
    m_session = c.backendPid();
    if (!m_restartedWith7) {
        // The board that shows up makes every board (itself included) reload. Given up
        // when the counter is locked: this board reloads now all the same.
        ResetPulse(m_qry, 7);
        m_restartedWith7 = true;
    }
    return true;
}

qint64 thPulse::readCounter()
{
    return SingleValue(m_qry, QStringLiteral("select last_value from pulsezimbeta")).toLongLong();
}

bool thPulse::counterMoved()
{
    // A value this board could not set back is no change of its own: only a further
    // write, which moves the counter on, is.
    const qint64 value = readCounter();
    if (value != 0 && value != m_unresetValue)
        return true;
    // A writer that was open at the last reset shows its rows once it ends: one reload
    // then, none while it stays open.
    return m_awaitWriters && !PulseWritersOpen(m_qry);
}

void thPulse::reload()
{
    vgDescansaTela = false;
    synchronize([this] { m_view.PulseFlag2(); });
    ++m_reloads;
    // The counter goes back to zero before the appointments are read: a change committed
    // after the reset moves it again and is shown by the next reload, whether or not
    // this read already saw it. The reset never waits for a lock (a writer would queue
    // behind it): when the counter is locked it stays as it is, and the value read now
    // is remembered, so that only a later write makes the next reload; when a writer that
    // moved it is still open, its end makes the next one.
    const PulseReset reset = ResetPulse(m_qry, 0);
    m_awaitWriters = reset == PulseReset::WritersOpen;
    m_unresetValue = reset == PulseReset::Locked ? readCounter() : -1;
    stage(Stage::Restarted);
    // A board that is closing leaves the shared query and table alone from here on.
    if (stopRequested())
        return;
    const QDateTime horizon = LoadOpenAppointments(m_qry, m_board, m_order);
    stage(Stage::Loaded);
    if (stopRequested())
        return;
    // Only now, with the new board in hand: a load that fails leaves the old board
    // blinking as it was.
    stopAlerts(); // the board's array must not change under it
    m_horizon = horizon;
    fill();
    // The previous board's rows were let go: their memory goes back to the system, so
    // that a board left on the wall for months keeps to the size of one board.
    ReleaseFreeMemory();
    if (stopRequested())
        return;
    stage(Stage::Filled);
}

QDateTime LoadOpenAppointments(SharedQuery &qry, MemTable &board, BoardOrder order)
{
    const QDateTime now = CurrentDateTime();
    const QDateTime horizon = now.addMSecs(AlertHorizonMs);
    const SqlStatement s = OpenAppointmentsStatement(order, now, horizon);
    qry.setSql(s.sql, s.params);
    qry.open();
    FillBoardTable(qry, board);
    return horizon;
}

void FillBoardTable(SharedQuery &qry, MemTable &board)
{
    if (board.fields().isEmpty())
        ClonarDataSet(qry, board);
    board.setFiltered(false);
    board.emptyDataSet();
    TransfereDadosTabela(qry, board);
    qry.close();
}

BoardContent ReadBoard(MemTable &board)
{
    BoardContent c;
    c.entries.resize(board.recordCount() + 1);
    int r = 0;
    for (board.first(); !board.eof(); board.next()) {
        c.entries[++r] = BoardEntryFor(board);
        if (r <= BoardRows)
            c.rows << BoardRowFor(board);
    }
    return c;
}

void thPulse::fill()
{
    const BoardContent content = ReadBoard(m_board);
    const QList<TDadosZimbeta> &entries = content.entries;
    const QList<BoardRowTexts> &rows = content.rows;
    m_entries = entries;
    synchronize([&] {
        m_view.LimpaLabels();
        vfSndAlerta = false;
        vgDashBoard = entries;
    });
    // Only the rows on the board come one by one, each with its beep: a site with
    // hundreds of forgotten open appointments must not wait minutes for every reload.
    for (int i = 0; i < rows.size(); ++i) {
        synchronize([&] { m_view.showBoardRow(i + 1, rows.at(i)); });
        SndSplashReg();
        if (!sleepFor(timing().boardRowMs))
            return;
    }
    SndSplashDash();

    const int st = m_board.fieldIndex(QStringLiteral("ZIM_ST"));
    m_board.setFilter([st](const DataSet &, const Row &row) {
        return st >= 0 && row.at(st) && Trim(*row.at(st)) == u"1";
    });
    m_board.setFiltered(true); // it stays on until the next reload
    if (!m_board.isEmpty()) {
        if (!sleepFor(timing().boardInVisitMs))
            return;
        QList<InVisitTexts> inVisit;
        for (m_board.first(); !m_board.eof() && inVisit.size() < InVisitRows; m_board.next())
            inVisit << InVisitFor(m_board);
        synchronize([&] {
            for (int i = 0; i < inVisit.size(); ++i)
                m_view.showInVisitRow(i + 1, inVisit.at(i));
        });
    }
    startAlerts();
}

void thPulse::startAlerts()
{
    if (m_alerts && !stopRequested()) {
        TicTac = std::make_unique<thPassaTempo>(*m_alerts, m_entries);
        TicTac->start(QThread::LowPriority);
    }
}

void thPulse::extendAlerts()
{
    const QDateTime now = CurrentDateTime();
    const QDateTime horizon = now.addMSecs(AlertHorizonMs);
    const SqlStatement s = AlertCandidatesStatement(now, horizon);
    m_qry.setSql(s.sql, s.params);
    m_qry.open();
    // The board's rows keep their places (the late ones among them blink there); what
    // was read for the alerts comes after them, never on a row of the board.
    QList<TDadosZimbeta> entries = m_entries.mid(0, BoardRows + 1);
    QSet<QString> listed;
    for (int r = 1; r < entries.size(); ++r)
        listed.insert(entries.at(r).ID);
    TDadosZimbeta none;
    none.Status = 2; // done: never alerts
    while (entries.size() <= BoardRows)
        entries << none;
    for (m_qry.first(); !m_qry.eof(); m_qry.next()) {
        const TDadosZimbeta e = BoardEntryFor(m_qry);
        if (!listed.contains(e.ID))
            entries << e;
    }
    m_qry.close();
    if (stopRequested())
        return;
    stopAlerts();
    m_entries = entries;
    m_horizon = horizon;
    synchronize([&] { vgDashBoard = entries; });
    startAlerts();
}

int thPulse::retryCeilingMs()
{
    // With a list of servers a break is most likely a switch to a standby, which takes
    // seconds: the board comes back within a few of them instead of once a minute.
    if (SiteSettings::hostList(SiteSettings::current().databaseHosts).size() > 1)
        return qMin(timing().pulseRetryMs, FailoverRetryMs);
    return timing().pulseRetryMs;
}

bool thPulse::waitForChange(int ms)
{
    PgConnection &c = m_qry.connection();
    const QDeadlineTimer deadline(ms);
    while (!stopRequested()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        // Not listening (or no connection to listen on yet): the plain pause; the next
        // pass reads the counter.
        if (!m_listening || m_session == 0) {
            sleepFor(int(left));
            return false;
        }
        // The connection broke meanwhile (the server stopped, or its role moved to another
        // server), or was opened again by someone else: the next pass sees to it at once.
        if (c.backendPid() != m_session)
            return false;
        if (!c.waitForNotifications(int(qMin<qint64>(left, StopCheckMs))).isEmpty())
            return true;
    }
    return false;
}

void thPulse::stopAlerts()
{
    if (TicTac) {
        TicTac->stopAndWait();
        TicTac.reset();
    }
}
