#include "BackgroundQuery.h"

#include <QMetaObject>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// What the thread and the object share; the thread keeps it alive after the object is
// gone, until its statement is over.
struct BackgroundQuery::State {
    struct Job {
        int run = 0;
        PgConnection::Params params;
        SqlStatement statement;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Job> next;
    int latest = 0;
    bool quit = false;
    BackgroundQuery *owner = nullptr; // null once the object is gone
    PgConnection connection;

    void loop()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return quit || next; });
                if (quit)
                    return;
                job = std::move(*next);
                next.reset();
            }
            std::optional<PgResult> result;
            QString message, sqlState;
            // A cancel meant for the run before may reach the server once this one is
            // already there: a run still the latest goes again.
            for (int attempt = 0; attempt < 3 && !result; ++attempt) {
                try {
                    if (connection.params() != job.params) {
                        connection.close();
                        connection.setParams(job.params);
                    }
                    connection.open();
                    result = connection.exec(job.statement.sql, job.statement.params);
                } catch (const DbError &e) {
                    message = e.message();
                    sqlState = e.sqlState();
                    std::lock_guard lock(mutex);
                    if (e.sqlState() != u"57014" || job.run != latest || quit)
                        break;
                } catch (const std::exception &e) {
                    message = QString::fromUtf8(e.what());
                    sqlState.clear();
                    break;
                }
            }
            std::lock_guard lock(mutex);
            if (!owner || job.run != latest)
                continue; // superseded or no one left to tell
            BackgroundQuery *to = owner;
            // Queued to the object's thread; dropped there if the object is deleted first,
            // which its destructor cannot finish before this lock is released.
            QMetaObject::invokeMethod(
                to,
                [to, run = job.run, result = std::move(result), message, sqlState] {
                    to->deliver(run, result ? &*result : nullptr, message, sqlState);
                },
                Qt::QueuedConnection);
        }
    }
};

BackgroundQuery::BackgroundQuery(QObject *parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
    m_state->owner = this;
    std::thread([state = m_state] { state->loop(); }).detach();
}

BackgroundQuery::~BackgroundQuery()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->owner = nullptr;
        m_state->quit = true;
        m_state->next.reset();
    }
    m_state->wake.notify_all();
    // A statement under way ends at the server's cancel (or at its deadline); the thread
    // then closes the connection with the state.
    m_state->connection.cancelRunning();
}

int BackgroundQuery::run(const PgConnection::Params &params, const SqlStatement &statement)
{
    const int run = ++m_runs;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->latest = run;
        m_state->next = State::Job{run, params, statement};
    }
    m_state->wake.notify_all();
    // The run before, if still on the server, is not waited for.
    m_state->connection.cancelRunning();
    m_pending = true;
    return run;
}

void BackgroundQuery::cancel()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->latest = ++m_runs;
        m_state->next.reset();
    }
    m_state->connection.cancelRunning();
    m_pending = false;
}

void BackgroundQuery::deliver(int run, const PgResult *result, const QString &message,
                              const QString &sqlState)
{
    if (run != m_runs)
        return; // a later run (or a cancel) came after it was sent
    m_pending = false;
    if (result)
        emit finished(run, *result);
    else
        emit failed(run, message, sqlState);
}
