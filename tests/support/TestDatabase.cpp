/*
 * Clones a template database under a random name for one test program and drops it again at the
 * end. The constructor reads the cluster's address from the environment, connects to the postgres
 * database and creates the clone; the destructor takes the same route to drop it. Failures in the
 * constructor end up in m_error instead of being thrown, so a test checks available() before
 * calling connect(). Both use query(), which throws on a server error.
 */
#include "TestDatabase.h"

#include <QByteArrayList>
#include <QRandomGenerator>

#include <memory>

namespace {
QString env(const char *name)
{
    return qEnvironmentVariable(name);
}
} // namespace

TestDatabase::TestDatabase()
    : m_host(env("ZIMBETA_TEST_PGHOST"))
    , m_user(env("ZIMBETA_TEST_PGUSER"))
    , m_password(env("ZIMBETA_TEST_PGPASSWORD"))
    , m_template(env("ZIMBETA_TEST_PGTEMPLATE"))
    , m_port(env("ZIMBETA_TEST_PGPORT").toInt())
{
    // toInt() gives 0 for a missing or non-numeric port, so both count as not configured.
    if (m_host.isEmpty() || m_port == 0 || m_template.isEmpty()) {
        m_error = QStringLiteral("no test cluster: run the tests through scripts/test");
        return;
    }
    // Sixteen hex digits, padded with zeros: 255 would give zbt_00000000000000ff. The random part
    // keeps test programs running side by side apart.
    m_name = QStringLiteral("zbt_%1").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                          QLatin1Char('0'));
    std::unique_ptr<PGconn, PgConnCloser> admin(connectTo(QStringLiteral("postgres")));
    if (PQstatus(admin.get()) != CONNECTION_OK) {
        m_error = QString::fromUtf8(PQerrorMessage(admin.get()));
        return;
    }
    // Both names are ours (a fixed template and a generated name), never outside input.
    try {
        // CREATE DATABASE takes no bound parameters, so the names go into the text. PostgreSQL
        // refuses the copy while another session is connected to the template.
        query(admin.get(),
              QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(m_name, m_template));
    } catch (const std::exception &e) {
        m_error = QString::fromUtf8(e.what());
        // Nothing was created, so the destructor has nothing to drop.
        m_name.clear();
    }
}

TestDatabase::~TestDatabase()
{
    if (m_name.isEmpty())
        return;
    std::unique_ptr<PGconn, PgConnCloser> admin(connectTo(QStringLiteral("postgres")));
    if (PQstatus(admin.get()) == CONNECTION_OK) {
        try {
            // FORCE ends sessions a test left open, which would otherwise make the drop fail.
            query(admin.get(),
                  QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
        } catch (const std::exception &) {
            // a leftover database dies with the throwaway cluster
        }
    }
}

QString TestDatabase::clusterDir() const
{
    return env("ZIMBETA_TEST_PGCLUSTER");
}

PGconn *TestDatabase::connect() const
{
    return connectTo(m_name);
}

PGconn *TestDatabase::connectTo(const QString &database) const
{
    // The arrays below hold bare pointers into these buffers, so they must live until the connect
    // call returns.
    const QByteArray host = m_host.toUtf8(), port = QByteArray::number(m_port),
                     user = m_user.toUtf8(), password = m_password.toUtf8(),
                     dbname = database.toUtf8();
    const char *keys[] = {"host", "port", "user", "password", "dbname", "connect_timeout", nullptr};
    const char *values[] = {host.constData(),
                            port.constData(),
                            user.constData(),
                            password.constData(),
                            dbname.constData(),
                            "10",
                            nullptr};
    // A failed attempt also returns a connection object, so callers check PQstatus() and still
    // have to close it. The 0 keeps dbname a plain name, not a connection string to expand.
    return PQconnectdbParams(keys, values, 0);
}

PgRows TestDatabase::query(PGconn *conn, const QString &sql, const QStringList &params)
{
    QByteArrayList storage;
    QList<const char *> values;
    // A null QString is sent as an empty text, not as NULL.
    for (const QString &p : params)
        storage << p.toUtf8();
    for (const QByteArray &b : storage)
        values << b.constData();
    std::unique_ptr<PGresult, decltype(&PQclear)> res(
        PQexecParams(conn, sql.toUtf8().constData(), int(values.size()), nullptr,
                     values.constData(), nullptr, nullptr, 0),
        &PQclear);
    // A null result counts as a fatal error here, so it throws too. A command that returns no rows
    // gives an empty list.
    const ExecStatusType status = PQresultStatus(res.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(PQerrorMessage(conn));
    PgRows rows;
    for (int r = 0; r < PQntuples(res.get()); ++r) {
        QList<std::optional<QString>> row;
        // PQgetvalue() returns an empty string for NULL as well, so only PQgetisnull() can tell
        // the two apart.
        for (int c = 0; c < PQnfields(res.get()); ++c)
            row << (PQgetisnull(res.get(), r, c)
                        ? std::nullopt
                        : std::optional<QString>(QString::fromUtf8(PQgetvalue(res.get(), r, c))));
        rows << row;
    }
    return rows;
}
