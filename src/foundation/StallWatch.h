#pragma once

// Measures how long the windows' thread goes without getting back to its event loop, for
// tests and benchmarks; production never starts it. Started, a precise timer on that
// thread ticks every few milliseconds, and a gap between two ticks longer than the
// threshold is a stall: the windows could not paint or take a key for that long.
//
// What ran meanwhile is named by activities: code on the windows' thread that may be
// slow opens a StallWatch::Activity around its work. A late tick names the longest
// activity that ran during its gap, followed by the longest one inside it, and so on
// ("Opening the panel > SQL: SELECT ..."), or "unmarked" when none ran.
//
// A statement awaited behind the busy mark counts as a stall although the windows
// repaint meanwhile: the mark keeps timers waiting, and the person is still waiting on
// the server, which is what the watch is for.
//
// Everything but Activity is called on the windows' thread; an Activity opened on any
// other thread is ignored. Not started, an Activity costs one relaxed atomic read.

#include <QList>
#include <QString>

#include <atomic>
#include <concepts>
#include <utility>

class StallWatch {
public:
    struct Stall {
        qint64 atMs = 0;     // when the gap began, in milliseconds since start()
        qint64 lengthMs = 0; // the gap between the two ticks
        QString what;        // the longest activity of the gap and those inside it
        qint64 whatMs = 0;   // how much of the gap that activity took
    };

    // Starts (or starts over) watching the calling thread, which must be the windows'.
    static void start(int thresholdMs = 100);
    static void stop();
    static bool running() { return s_running.load(std::memory_order_relaxed); }
    // The stalls so far, oldest first; the gap that is still open up to now counts too.
    static QList<Stall> stalls();
    // The longest stall so far (lengthMs 0 when there was none).
    static Stall longest();
    // Forgets the stalls and activities so far; the watch goes on.
    static void reset();
    // Milliseconds since start() (0 when not running), to tell which step a stall fell in.
    static qint64 elapsedMs();
    // "SQL: " and the statement's first 70 characters, white space made single blanks.
    static QString statementLabel(const QString &sql);

    static constexpr int tickMs = 10;

    class Activity {
    public:
        explicit Activity(const char *label)
        {
            if (running())
                begin(QString::fromUtf8(label));
        }
        explicit Activity(const QString &label)
        {
            if (running())
                begin(label);
        }
        // The label is made only while the watch runs (a statement's text, for one). The
        // maker returns a QString, not a string builder: one of temporaries would dangle.
        template <std::invocable MakeLabel>
        requires std::same_as<std::invoke_result_t<MakeLabel>, QString>
        explicit Activity(MakeLabel &&makeLabel)
        {
            if (running())
                begin(std::forward<MakeLabel>(makeLabel)());
        }
        ~Activity() { end(); }
        Activity(const Activity &) = delete;
        Activity &operator=(const Activity &) = delete;
        // Ends the activity before its scope does; once.
        void end()
        {
            if (m_generation)
                finish();
        }

    private:
        void begin(const QString &label);
        void finish();
        quint64 m_generation = 0; // 0: not recorded
        qint64 m_startNs = 0;
        int m_depth = 0;
    };

private:
    static std::atomic<bool> s_running;
};
