#pragma once

// A PostgreSQL cluster of a test's own, for tests that stop and start the server or
// need another superuser password: the shared test cluster must not be disturbed.

#include <QString>
#include <QTemporaryDir>

class PrivateCluster {
public:
    // Creates and starts the cluster with a database "zimbeta" built from db/schema.sql.
    explicit PrivateCluster(const QString &password);
    ~PrivateCluster();

    bool available() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    int port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    bool stop();
    bool start();

private:
    bool run(const QString &action, QString *out = nullptr);

    QTemporaryDir m_dir;
    QString m_password;
    int m_port = 0;
    QString m_error;
};
