/*
 * Runs a PostgreSQL cluster in a temporary folder by calling the pg-cluster script through run(),
 * which passes the password and reports the script's errors. The constructor starts it, takes the
 * port from the script's output, then has psql create the database and load the schema. A failure
 * leaves its text in m_error, which is not cleared by a later success.
 */
#include "PrivateCluster.h"

#include <QFile>
#include <QProcess>

PrivateCluster::PrivateCluster(const QString &password)
    : m_dir(QStringLiteral("/tmp/zimbeta-cluster.XXXXXX"))
    , m_password(password)
{
    // The server user must be able to enter the folder when the tests run as root.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                            QFileDevice::ExeOther);
    QString out;
    if (!run(QStringLiteral("start"), &out))
        return;
    m_port = out.trimmed().toInt();
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), m_password);
    psql.setProcessEnvironment(env);
    // ON_ERROR_STOP makes psql exit with an error at the first failing statement of the schema
    // file; without it the exit code checked below would be 0.
    const QStringList common = {"-h",       "127.0.0.1", "-p", QString::number(m_port), "-U",
                                "postgres", "-q",        "-v", "ON_ERROR_STOP=1"};
    psql.start(QStringLiteral("psql"),
               common + QStringList{"-d", "postgres", "-c", "CREATE DATABASE zimbeta"});
    psql.waitForFinished(60000);
    psql.start(QStringLiteral("psql"),
               common + QStringList{"-d", "zimbeta", "-f",
                                    QStringLiteral(ZIMBETA_SOURCE_DIR "/db/schema.sql")});
    psql.waitForFinished(60000);
    if (psql.exitCode() != 0)
        m_error = QString::fromUtf8(psql.readAllStandardError());
}

PrivateCluster::~PrivateCluster()
{
    // Runs before m_dir is destroyed, so the server is asked to stop while its folder still
    // exists.
    stop();
}

bool PrivateCluster::run(const QString &action, QString *out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGCLUSTER_PASSWORD"), m_password);
    env.insert(QStringLiteral("PGCLUSTER_FAST"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZIMBETA_SOURCE_DIR "/scripts/pg-cluster"),
            {action, m_dir.filePath(QStringLiteral("pg"))});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        m_error = QStringLiteral("pg-cluster %1: %2")
                      .arg(action, QString::fromUtf8(p.readAllStandardError()));
        return false;
    }
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

bool PrivateCluster::stop()
{
    return run(QStringLiteral("stop"));
}

bool PrivateCluster::start()
{
    QString out;
    if (!run(QStringLiteral("start"), &out))
        return false;
    // With m_port 5544, the output "5544\n" gives true; another port gives false and leaves
    // address() unchanged.
    return out.trimmed().toInt() == m_port; // same address as before
}
