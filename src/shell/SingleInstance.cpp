#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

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
        QLocalServer::removeServer(m_socketPath);
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        m_server->listen(m_socketPath);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
        return Outcome::First;
    }
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (socket.waitForConnected(2000)) {
        socket.write("?\n");
        socket.waitForBytesWritten(2000);
        if (socket.waitForReadyRead(3000) && socket.readLine().startsWith('D'))
            return Outcome::BesideDashboard;
    }
    return Outcome::BroughtForward;
}

void SingleInstance::answer()
{
    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        auto reply = [this, peer] {
            if (!peer->canReadLine())
                return;
            peer->readAll();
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
