#pragma once

// A statement run on a connection and a thread of its own, for a figure a window shows
// when it comes (the count of a long list, the totals over a million appointments): the
// window goes on meanwhile. A run supersedes the one before it: that one is cancelled on
// the server and its answer never delivered, so what is shown is always the latest run's.

#include "SharedQuery.h"

#include <QObject>

#include <memory>

class BackgroundQuery : public QObject {
    Q_OBJECT
public:
    explicit BackgroundQuery(QObject *parent = nullptr);
    // Cancels the run under way; nothing waits for its end.
    ~BackgroundQuery() override;

    // Runs the statement on a connection opened with these parameters (kept open for the
    // next run while they stay the same). Returns the run's number.
    int run(const PgConnection::Params &params, const SqlStatement &statement);
    // Drops the run under way, if any: its answer never comes.
    void cancel();
    // The latest run has not answered yet.
    bool pending() const { return m_pending; }

signals:
    // On this object's thread, for the latest run only.
    void finished(int run, const PgResult &result);
    // `sqlState` is the server's code for what went wrong; empty when the server never
    // answered (no connection).
    void failed(int run, const QString &message, const QString &sqlState);

private:
    struct State;
    void deliver(int run, const PgResult *result, const QString &message, const QString &sqlState);

    std::shared_ptr<State> m_state;
    int m_runs = 0;
    bool m_pending = false;
};
