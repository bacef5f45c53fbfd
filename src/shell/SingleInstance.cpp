#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

QString defaultFolder()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isWritable())
        dir = QDir::tempPath() + QStringLiteral("/zimbeta-") + QString::number(getuid());
    QDir().mkpath(dir);
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &folder, QObject *parent)
    : QObject(parent)
{
    const QString dir = folder.isEmpty() ? defaultFolder() : folder;
    m_socketPath = dir + u'/' + name;
    m_lock = std::make_unique<QLockFile>(dir + u'/' + name + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0); // a lock is stale only when its process is gone
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Outcome SingleInstance::claim()
{
    if (m_lock->tryLock(0)) {
        listen(m_socketPath);
        return Outcome::First;
    }
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (socket.waitForConnected(2000)) {
        socket.write("?\n");
        socket.waitForBytesWritten(2000);
        if (socket.waitForReadyRead(3000) && socket.readLine().startsWith('D')) {
            // Beside a dashboard this instance answers on a channel of its own, so that
            // a quit request reaches it too.
            listen(m_socketPath + u'.' + QString::number(getpid()));
            return Outcome::BesideDashboard;
        }
    }
    return Outcome::BroughtForward;
}

void SingleInstance::listen(const QString &path)
{
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(path);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

void SingleInstance::answer()
{
    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        auto reply = [this, peer] {
            if (!peer->canReadLine())
                return;
            const QByteArray request = peer->readAll();
            if (request.startsWith('Q')) {
                peer->write("B " + QByteArray::number(getpid()) + '\n');
                peer->flush();
                peer->disconnectFromServer();
                emit quitRequested();
                return;
            }
            if (m_dashboard && m_dashboard()) {
                peer->write("D\n");
            } else {
                peer->write("R\n");
                emit raiseRequested();
            }
            peer->flush();
            peer->disconnectFromServer();
        };
        connect(peer, &QLocalSocket::readyRead, this, reply);
        reply();
    }
}

int SingleInstance::quitRunning(const QString &name, const QString &folder, int ms)
{
    const QString dir = folder.isEmpty() ? defaultFolder() : folder;
    const QDeadlineTimer deadline(ms);
    const QRegularExpression channel(u'^' + QRegularExpression::escape(name) +
                                     QStringLiteral("(\\.\\d+)?$"));
    QList<pid_t> asked;
    const QStringList entries = QDir(dir).entryList(QDir::System | QDir::Files);
    for (const QString &entry : entries) {
        if (!channel.match(entry).hasMatch())
            continue;
        QLocalSocket socket;
        socket.connectToServer(dir + u'/' + entry);
        if (!socket.waitForConnected(2000))
            continue; // nobody listens there any more
        socket.write("Q\n");
        socket.waitForBytesWritten(2000);
        // An instance whose window is busy for a while answers late. Not waiting for it
        // would let the program started next meet it still running (and end there), while
        // it quits a moment later: then nothing would run.
        auto answerTime = [&] { return int(qMax<qint64>(deadline.remainingTime(), 3000)); };
        while (!socket.canReadLine() && socket.waitForReadyRead(answerTime())) {
        }
        const QByteArray reply = socket.readLine().trimmed();
        if (reply.startsWith("B ")) {
            bool ok = false;
            const pid_t pid = reply.mid(2).toInt(&ok);
            if (ok && pid > 0 && pid != getpid())
                asked << pid;
        }
    }
    // The instances close as on exit; they are gone when their processes are.
    // A process that has ended but was not yet collected by its parent counts as gone.
    auto alive = [](pid_t pid) {
        if (::kill(pid, 0) != 0 && errno != EPERM)
            return false;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')'); // after the command name
        return !(end > 0 && line.mid(end + 1).trimmed().startsWith('Z'));
    };
    for (;;) {
        asked.removeIf([&](pid_t pid) { return !alive(pid); });
        if (asked.isEmpty() || deadline.hasExpired())
            return int(asked.size());
        QThread::msleep(50);
    }
}
