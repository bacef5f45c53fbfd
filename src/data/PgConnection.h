#pragma once

// A small RAII wrapper over libpq: connections opened with the program's ordered named
// parameters, statements with bound parameters, SQLSTATE-carrying errors and
// notifications. Every value reaches the program as text in the program's own forms
// (dd/mm/yyyy, "1234,56"), converted by the column's type (see PgValues.h) when it is
// read: a result keeps the server's text until then.

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>

struct pg_conn;
typedef struct pg_conn PGconn;
struct pg_result;
typedef struct pg_result PGresult;

enum class FieldType { Integer, Float, Money, Text, Date, Time, Timestamp, Boolean, Other };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;       // text size of char(n) and varchar(n); 0 for everything else
    bool stored = true; // a column of the table, as opposed to a computed one
    unsigned typeOid = 0;

    // Characters a copy keeps: the text size; 34 for a timestamp; 10 for anything else.
    int displayWidth() const;
};

using Value = std::optional<QString>; // empty optional = NULL
using Row = QList<Value>;

class DbError : public std::runtime_error {
public:
    enum class Cause { Server, Deadline, Cancelled };
    DbError(const QString &sqlState, const QString &message, Cause cause = Cause::Server);
    const QString &sqlState() const { return m_sqlState; }
    const QString &message() const { return m_message; }
    // The connection is gone (class 08, or a statement past its deadline): what was sent
    // may or may not have been done by the server.
    bool connectionLost() const { return m_sqlState.startsWith(u"08"); }
    // The server did not answer within the statement deadline.
    bool timedOut() const { return m_cause == Cause::Deadline; }
    // The user gave up waiting (Esc on the busy mark): the statement was cancelled and the
    // connection closed, so what was sent may or may not have been done.
    bool cancelled() const { return m_cause == Cause::Cancelled; }

private:
    QString m_sqlState;
    QString m_message;
    Cause m_cause;
};

// A result as the server sent it: values are converted only when asked for, so a grid
// that shows thirty rows of a long result converts thirty rows.
class PgRawResult {
public:
    PgRawResult() = default;
    explicit PgRawResult(PGresult *result); // takes it over

    const QList<FieldDef> &fields() const { return m_fields; }
    int rowCount() const;
    int affectedRows() const;
    Value value(int row, int field) const;
    // A value as the server sent it (ISO dates, money under lc_monetary C), unconverted.
    Value serverText(int row, int field) const;
    // A whole row, converted.
    Row row(int row) const;
    // The library's own result, for readers that copy values without converting them.
    const PGresult *handle() const { return m_result.get(); }

private:
    std::shared_ptr<PGresult> m_result;
    QList<FieldDef> m_fields;
};

// The rows of a statement's result, read like a list of rows: a row is converted when it
// is read (again at each read), so a caller that looks at the first row of a long result
// pays for one row. Copies share the server's result.
class PgRowList {
public:
    PgRowList() = default;
    explicit PgRowList(PgRawResult result)
        : m_result(std::move(result))
    {}

    int size() const { return m_result.rowCount(); }
    bool isEmpty() const { return size() == 0; }
    Row at(int row) const { return m_result.row(row); }
    Row constFirst() const { return at(0); }
    // One value, without building its row.
    Value value(int row, int field) const { return m_result.value(row, field); }
    const PgRawResult &raw() const { return m_result; }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Row;
        using difference_type = int;
        using pointer = void;
        using reference = Row;
        const_iterator(const PgRowList *rows, int row)
            : m_rows(rows)
            , m_row(row)
        {}
        Row operator*() const { return m_rows->at(m_row); }
        const_iterator &operator++()
        {
            ++m_row;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_row == other.m_row; }

    private:
        const PgRowList *m_rows;
        int m_row;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    PgRawResult m_result;
};

struct PgResult {
    QList<FieldDef> fields;
    PgRowList rows;
    int affectedRows = 0;
};

struct PgNotification {
    QString channel;
    QString payload;
};

class PgConnection;

// How the thread that runs the windows waits for a statement that takes longer than a
// moment: instead of sleeping on the socket until the answer or the deadline, it asks the
// waiter made for that statement, every few milliseconds, whether to go on. The waiter
// keeps the windows painted, marks them busy and keeps other input from them; it answers
// false once the user gave up, and the statement then ends as cancelled.
class StatementWaiter {
public:
    virtual ~StatementWaiter() = default;
    virtual bool keepWaiting() = 0;
};
using StatementWaiterFactory = std::function<std::unique_ptr<StatementWaiter>(PgConnection &)>;

class PgConnection {
public:
    // The program's named parameters, in the order they were added: Database,
    // User_Name, Password, Server (host, host:port or [v6addr]:port, or a list of them
    // separated by commas, tried in order), CharacterSet, DriverID, and, for a list,
    // TargetSessionAttrs (read-write, prefer-standby: libpq's target_session_attrs).
    using Params = QList<QPair<QString, QString>>;

    PgConnection();
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    Params params() const;
    void setParams(const Params &params);
    void clearParams();
    QString param(const QString &name) const;
    void setParam(const QString &name, const QString &value);

    // The program's user on this connection, '<hab_id>:<login>' (empty: nobody logged
    // in). The history triggers record it with every change. It is stated to the server
    // (set_config('zimbeta.usuario', ...)) before the next statement, and again before the
    // first statement whenever the connection was opened again, whoever opened it: a
    // write never goes out under the user of a session that no longer exists, nor under
    // the one before a switch.
    void setProgramUser(const QString &identity);
    QString programUser() const;

    // What the connections give the server as application_name: the workstation's host
    // name, printable ASCII only (anything else becomes '?') and at most 63 bytes (the
    // server cuts longer ones); "Zimbeta" when there is none.
    static QByteArray workstationName();
    static QByteArray applicationNameFor(const QString &hostName);

    // Opens the connection when it is closed, or when the server has closed it since the
    // last statement (stopped or restarted: an idle connection does not know until it
    // looks); throws DbError when the server cannot be reached or refuses. The connect
    // time-out comes from the site settings.
    void open();
    void close();
    // Connected and usable as far as the client library knows.
    bool isOpen() const;
    // The server of the open connection, "host:port" (of a list, the one that took it);
    // empty when closed.
    QString serverReached() const;
    // The server process of the open connection (0 when closed): it changes whenever the
    // connection was opened again, by whoever opened it.
    int backendPid() const;

    // Sends the statement and waits for its result at most the site's statement deadline.
    // Past it the statement is cancelled, the connection closed and DbError thrown with
    // timedOut() set; a connection lost meanwhile throws DbError with connectionLost().
    PgResult exec(const QString &sql, const QList<Value> &params = {});
    // The same, as the result itself.
    PgRawResult query(const QString &sql, const QList<Value> &params = {});
    // The deadline of each statement, in milliseconds (from the site settings at first).
    void setStatementTimeout(qint64 ms);
    qint64 statementTimeout() const;

    // Asks the server, from any thread, to cancel the statement running on this
    // connection (that statement then throws DbError); nothing when none runs. Returns at
    // once: the request travels on a thread of its own.
    void cancelRunning();

    // What waits for a statement awaited on the thread that runs the windows, once it has
    // run for busyAfterMs (for every connection; none: the thread sleeps on the socket).
    static void setWindowWaiter(StatementWaiterFactory make);
    static constexpr int busyAfterMs = 300;
    // This thread is inside a statement on this connection, running the waiter's events:
    // code run meanwhile may read and set the parameters, but sending a statement,
    // opening or closing is refused (DbError) or, for close, left to the statement's end.
    bool awaitedHere() const;

    void listen(const QString &channel);
    // Waits up to timeoutMs for notifications and returns those that arrived; returns
    // early, empty, when the connection breaks (isOpen() is then false).
    QList<PgNotification> waitForNotifications(int timeoutMs);

    // host and port as libpq gets them from a Server parameter.
    static QPair<QString, QString> splitServer(const QString &server, const QString &defaultPort);

private:
    void throwConnectionError(const QString &sqlState);
    // Whether the server closed the idle open connection (its goodbye is waiting).
    bool hungUpByServer();
    [[noreturn]] void abandon(const QString &why, DbError::Cause cause);
    // Waits until the socket can be read (or written), the deadline passes or the user
    // gives up; the waiter, if any, is made once the statement has run busyAfterMs.
    enum class Wait { Ready, Late, Cancelled };
    struct Awaiting;
    Wait waitSocket(bool forWrite, const class QDeadlineTimer &deadline, Awaiting &awaiting);
    // The lock of the calling thread, or none when it already holds it up its own stack
    // (code run while it awaits a statement, see awaitedHere).
    QMutex *lockUnlessAwaitedHere() const;
    void refuseWhenAwaitedHere() const;

    void setCanceller(PGconn *conn);
    // The name the statement is prepared under on the open connection, preparing it
    // (through `prepare`) the second time it comes; empty: sent unprepared.
    QByteArray preparedName(const QByteArray &text,
                            const std::function<void(const QByteArray &)> &prepare);

    // Statements that come back are prepared once per connection: the server parses them
    // once, and plans them once when a plan for any values costs no more than those it
    // made for the first few runs' values (the server's own rule for prepared statements).
    struct StatementCache {
        static constexpr int maxPrepared = 500;
        static constexpr int maxSeen = 2000;
        quint64 serial = 0; // the connection they belong to
        QHash<QByteArray, QByteArray> prepared;
        QSet<QByteArray> seen;
        QSet<QByteArray> refused;
        int names = 0;
    };
    StatementCache m_statements;
    quint64 m_serial = 0; // moves on with each connection opened

    mutable QMutex m_mutex; // one statement at a time, whichever thread
    // The cancel key of the open connection, apart from m_mutex, which a running
    // statement holds.
    QMutex m_cancelMutex;
    std::shared_ptr<struct pg_cancel> m_canceller;
    Params m_params;
    QString m_programUser;
    // What the session of connection m_statedSerial was told (a new session: nothing).
    QString m_statedUser;
    quint64 m_statedSerial = 0;
    PGconn *m_conn = nullptr;
    qint64 m_statementTimeoutMs = -1; // -1: the site setting
    // The thread running the waiter's events in the middle of a statement, if any.
    std::atomic<void *> m_awaitedBy{nullptr};
};
