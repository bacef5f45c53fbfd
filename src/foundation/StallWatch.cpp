#include "StallWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>

std::atomic<bool> StallWatch::s_running{false};

namespace {

constexpr qint64 nsPerMs = 1000000;
// Bounds for a watch left running by mistake: a stall every tick for hours, or thousands
// of statements inside one gap, must not eat the memory. Past the first bound later stalls
// are dropped; past the second the shortest activity of the gap makes room.
constexpr qsizetype maxStalls = 100000;
constexpr qsizetype maxEnded = 4096;

struct OpenActivity {
    QString label;
    qint64 startNs = 0;
};

struct EndedActivity {
    QString label;
    qint64 startNs = 0;
    qint64 endNs = 0;
    int depth = 0;
};

struct State {
    QThread *thread = nullptr;
    QPointer<QTimer> timer; // owned by the application, so that it never outlives it
    QElapsedTimer clock;
    qint64 lastTickNs = 0;
    qint64 thresholdNs = 0;
    quint64 generation = 0; // moves on with every start and stop
    QList<StallWatch::Stall> stalls;
    QList<OpenActivity> open;   // innermost last
    QList<EndedActivity> ended; // since the last tick
};

State &state()
{
    static State s;
    return s;
}

// How much of the gap [from, to] the activity covered.
qint64 overlapNs(const EndedActivity &a, qint64 from, qint64 to)
{
    return qMax<qint64>(0, qMin(a.endNs, to) - qMax(a.startNs, from));
}

// The longest activity of the gap, then the longest directly inside it as long as that
// took at least half of its time (a window painted while a statement was awaited behind
// the busy mark does not explain the wait), and so on. Those still open (a nested event
// loop let the tick in) count up to now.
std::pair<QString, qint64> nameGap(const State &s, qint64 from, qint64 to)
{
    QList<EndedActivity> ran = s.ended;
    for (int depth = 0; depth < s.open.size(); ++depth)
        ran << EndedActivity{s.open.at(depth).label, s.open.at(depth).startNs, to, depth};
    const EndedActivity *best = nullptr;
    for (const EndedActivity &a : ran)
        if (overlapNs(a, from, to) > 0 &&
            (!best || overlapNs(a, from, to) > overlapNs(*best, from, to)))
            best = &a;
    if (!best)
        return {QStringLiteral("unmarked"), 0};
    QString what = best->label;
    const qint64 ms = overlapNs(*best, from, to) / nsPerMs;
    for (const EndedActivity *outer = best; outer;) {
        const EndedActivity *inner = nullptr;
        for (const EndedActivity &a : ran)
            if (a.depth == outer->depth + 1 && a.startNs >= outer->startNs &&
                a.endNs <= outer->endNs &&
                2 * overlapNs(a, from, to) >= overlapNs(*outer, from, to) &&
                (!inner || overlapNs(a, from, to) > overlapNs(*inner, from, to)))
                inner = &a;
        if (inner)
            what += QStringLiteral(" > ") + inner->label;
        outer = inner;
    }
    return {what, ms};
}

// Closes the gap up to now: a tick, or a look at the stalls between two ticks.
void tick()
{
    State &s = state();
    const qint64 now = s.clock.nsecsElapsed();
    if (now - s.lastTickNs > s.thresholdNs && s.stalls.size() < maxStalls) {
        const auto [what, whatMs] = nameGap(s, s.lastTickNs, now);
        s.stalls << StallWatch::Stall{s.lastTickNs / nsPerMs, (now - s.lastTickNs) / nsPerMs, what,
                                      whatMs};
    }
    s.ended.clear();
    s.lastTickNs = now;
}

bool onWatchedThread()
{
    return QThread::currentThread() == state().thread;
}

} // namespace

void StallWatch::start(int thresholdMs)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        qWarning("StallWatch::start: only the windows' thread can be watched");
        return;
    }
    stop();
    State &s = state();
    s.thread = QThread::currentThread();
    s.thresholdNs = qint64(qMax(tickMs, thresholdMs)) * nsPerMs;
    s.stalls.clear();
    s.ended.clear();
    s.open.clear();
    ++s.generation;
    s.clock.start();
    s.lastTickNs = 0;
    s.timer = new QTimer(QCoreApplication::instance());
    s.timer->setTimerType(Qt::PreciseTimer);
    s.timer->setInterval(tickMs);
    QObject::connect(s.timer, &QTimer::timeout, [] { tick(); });
    s.timer->start();
    s_running.store(true, std::memory_order_relaxed);
}

void StallWatch::stop()
{
    if (!running())
        return;
    State &s = state();
    tick(); // the gap up to now
    s_running.store(false, std::memory_order_relaxed);
    delete s.timer.data();
    s.open.clear();
    s.ended.clear();
    ++s.generation;
}

QList<StallWatch::Stall> StallWatch::stalls()
{
    if (running() && onWatchedThread())
        tick();
    return state().stalls;
}

StallWatch::Stall StallWatch::longest()
{
    Stall out;
    for (const Stall &s : stalls())
        if (s.lengthMs > out.lengthMs)
            out = s;
    return out;
}

void StallWatch::reset()
{
    State &s = state();
    s.stalls.clear();
    s.ended.clear();
    if (running())
        s.lastTickNs = s.clock.nsecsElapsed();
}

qint64 StallWatch::elapsedMs()
{
    return running() ? state().clock.elapsed() : 0;
}

QString StallWatch::statementLabel(const QString &sql)
{
    constexpr int shown = 70;
    const QString text = sql.simplified();
    return QStringLiteral("SQL: ") +
           (text.size() > shown ? text.left(shown) + QStringLiteral("...") : text);
}

void StallWatch::Activity::begin(const QString &label)
{
    if (!onWatchedThread())
        return;
    State &s = state();
    m_generation = s.generation;
    m_startNs = s.clock.nsecsElapsed();
    m_depth = int(s.open.size());
    s.open << OpenActivity{label, m_startNs};
}

void StallWatch::Activity::finish()
{
    State &s = state();
    const quint64 generation = std::exchange(m_generation, 0);
    // Started over or stopped meanwhile: this activity belongs to a watch gone by.
    if (generation != s.generation || s.open.size() != m_depth + 1)
        return;
    EndedActivity ended{s.open.takeLast().label, m_startNs, s.clock.nsecsElapsed(), m_depth};
    if (s.ended.size() >= maxEnded) {
        auto shortest =
            std::min_element(s.ended.begin(), s.ended.end(), [](const auto &a, const auto &b) {
                return a.endNs - a.startNs < b.endNs - b.startNs;
            });
        if (shortest->endNs - shortest->startNs < ended.endNs - ended.startNs)
            *shortest = std::move(ended);
        return;
    }
    s.ended << std::move(ended);
}
