#pragma once

// Hands a test program fresh databases cloned from the template that scripts/test built
// from db/schema.sql on the throwaway cluster. The cluster's address comes from
// ZIMBETA_TEST_PGHOST, _PGPORT, _PGUSER, _PGPASSWORD and _PGTEMPLATE.

#include <QList>
#include <QString>
#include <QStringList>

#include <libpq-fe.h>

#include <optional>
#include <stdexcept>

using PgRows = QList<QList<std::optional<QString>>>;

class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // False when the cluster is not configured or the clone failed; error() says why.
    bool available() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    QString host() const { return m_host; }
    int port() const { return m_port; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    QString name() const { return m_name; }
    // The cluster's own folder (for tests that stop and start the server), if known.
    QString clusterDir() const;

    // A new connection to this database; the caller closes it with PQfinish.
    PGconn *connect() const;

    // Runs a statement with bound parameters; throws std::runtime_error with the server's
    // message on failure. NULL values are empty optionals.
    static PgRows query(PGconn *conn, const QString &sql, const QStringList &params = {});

private:
    PGconn *connectTo(const QString &database) const;

    QString m_host, m_user, m_password, m_template, m_name;
    int m_port = 0;
    QString m_error;
};

// Closes a libpq connection when it goes out of scope.
struct PgConnCloser {
    void operator()(PGconn *c) const { PQfinish(c); }
};
