/*
 * Gives tests a private settings path, a fixed clock and settings files that cannot be read. The
 * two scoped classes set program-wide state in the constructor and reset it in the destructor.
 * They hand back an empty value, not the one set before, so scopes of one kind should not be
 * nested.
 */
#include "TestEnvironment.h"

#include "foundation/Clock.h"
#include "foundation/uConfigIni.h"
#include "foundation/uGlobalVars.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

ScopedConfigFile::ScopedConfigFile()
{
    // Only the path is set; the file does not exist until something writes it.
    SetConfigFilePath(path());
    ResetSessionVars();
}

ScopedConfigFile::~ScopedConfigFile()
{
    SetConfigFilePath(QString());
    ResetSessionVars();
}

QString ScopedConfigFile::path() const
{
    return m_dir.filePath(QStringLiteral("Config.ini"));
}

ScopedClock::ScopedClock(const QDateTime &now)
{
    // Captures a copy, so the caller's value may go away during the scope.
    SetClock([now] { return now; });
}

ScopedClock::~ScopedClock()
{
    SetClock({});
}

QString PlantUnreadable(const QString &path, const QString &kind)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == u"folder")
        return QDir().mkpath(path) ? QString() : QStringLiteral("mkdir failed");
    // Opening a FIFO for reading normally blocks until a writer comes.
    if (kind == u"fifo")
        return ::mkfifo(name.constData(), 0600) == 0 ? QString() : QStringLiteral("mkfifo failed");
    // Given an absolute path, the link points to itself and opening it fails with ELOOP.
    if (kind == u"symlink loop")
        return ::symlink(name.constData(), name.constData()) == 0 ? QString()
                                                                  : QStringLiteral("no symlink");
    if (kind == u"read error") {
        // Opens as a regular file, and reading it from the start fails (nothing is mapped
        // at address 0).
        if (!QFileInfo::exists(QStringLiteral("/proc/self/mem")))
            return QStringLiteral("no /proc/self/mem here");
        return QFile::link(QStringLiteral("/proc/self/mem"), path) ? QString()
                                                                   : QStringLiteral("no link");
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write("[DataLink]\nPostgresSRV=kept\n");
    if (kind == u"over 1 MB") {
        // 1,048,577 bytes, one more than 1 MB.
        file.resize(1024 * 1024 + 1); // the rest reads as NUL bytes
        return {};
    }
    if (kind == u"no permission") {
        file.close();
        // Root bypasses the permission bits, so the file would still be readable.
        if (::geteuid() == 0)
            return QStringLiteral("root reads every file");
        return QFile::setPermissions(path, {}) ? QString() : QStringLiteral("chmod failed");
    }
    return QStringLiteral("unknown kind");
}
