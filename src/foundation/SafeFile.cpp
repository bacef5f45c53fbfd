#include "SafeFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a name holds when it is not a regular file, in the words of the messages.
QString KindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("é um link simbólico, não um arquivo comum");
    if (S_ISDIR(mode))
        return QStringLiteral("é uma pasta, não um arquivo comum");
    if (S_ISFIFO(mode))
        return QStringLiteral("é um pipe (FIFO), não um arquivo comum");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("é um dispositivo, não um arquivo comum");
    if (S_ISSOCK(mode))
        return QStringLiteral("é um socket, não um arquivo comum");
    return QStringLiteral("não é um arquivo comum");
}

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens the folder of `path` (links on the way followed: that is the folder the person
// named) and splits off the file's name.
bool OpenFolderOf(const QString &path, int &folder, QByteArray &name, QString &why)
{
    const QByteArray native = QFile::encodeName(path);
    const qsizetype slash = native.lastIndexOf('/');
    name = native.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..") {
        why = QStringLiteral("não é o nome de um arquivo");
        return false;
    }
    const QByteArray dir = slash < 0 ? QByteArray(".") : slash == 0 ? "/" : native.left(slash);
    folder = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        const int error = errno;
        why = error == ENOENT    ? QStringLiteral("a pasta não existe")
              : error == ENOTDIR ? QStringLiteral("a pasta não é uma pasta")
              : error == EACCES  ? QStringLiteral("sem permissão para a pasta")
                                 : SystemReason(error);
        return false;
    }
    return true;
}

// Why what lies at `name` may not be replaced, or empty. `st` is what is there when
// `exists`.
QString TargetProblem(int folder, const QByteArray &name, bool &exists, struct stat &st)
{
    exists = false;
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return {};
        return SystemReason(errno);
    }
    exists = true;
    if (!S_ISREG(st.st_mode))
        return KindOf(st.st_mode);
    // In a shared folder with the sticky bit only a file's owner may remove it; whoever
    // else writes there (root included) leaves it alone, as the kernel does for creating
    // opens in such folders.
    struct stat dir {};
    if (::fstat(folder, &dir) != 0)
        return SystemReason(errno);
    if ((dir.st_mode & S_ISVTX) && (dir.st_mode & (S_IWGRP | S_IWOTH)) && st.st_uid != ::geteuid())
        return QStringLiteral("é de outro usuário, numa pasta compartilhada");
    return {};
}

} // namespace

bool ReadSmallRegularFile(const QString &path, qint64 limit, QByteArray &bytes, QString &why,
                          bool *missing)
{
    bytes.clear();
    if (missing)
        *missing = false;
    const QByteArray native = QFile::encodeName(path);
    const auto openFailed = [&](int error) {
        struct stat link {};
        if (error == ENOENT && ::lstat(native.constData(), &link) == 0)
            why = QStringLiteral("é um link para um arquivo que não existe");
        else if (error == ELOOP)
            why = QStringLiteral("é um link simbólico em laço");
        else if (error == ENOENT || error == ENOTDIR) {
            why = QStringLiteral("não existe");
            if (missing)
                *missing = true;
        } else
            why = SystemReason(error);
        return false;
    };
    // Looked at before it is opened: a device is never opened (some act on an open).
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return openFailed(errno);
    if (!S_ISREG(st.st_mode)) {
        why = KindOf(st.st_mode);
        return false;
    }
    // O_NONBLOCK: a pipe put under the name since is refused below, never waited on.
    Descriptor file{::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0)
        return openFailed(errno);
    if (::fstat(file.fd, &st) != 0) {
        why = SystemReason(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = KindOf(st.st_mode);
        return false;
    }
    const auto tooLarge = [&] {
        why = QStringLiteral("arquivo grande demais");
        bytes.clear();
        return false;
    };
    if (st.st_size > limit)
        return tooLarge();
    // Checked again while reading: the file may grow meanwhile.
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = SystemReason(errno);
            bytes.clear();
            return false;
        }
        if (got == 0)
            break;
        if (bytes.size() + got > limit)
            return tooLarge();
        bytes.append(chunk, got);
    }
    return true;
}

QString WriteTargetProblem(const QString &path)
{
    Descriptor folder;
    QByteArray name;
    QString why;
    if (!OpenFolderOf(path, folder.fd, name, why))
        return why;
    bool exists = false;
    struct stat st {};
    return TargetProblem(folder.fd, name, exists, st);
}

SafeFileWriter::SafeFileWriter(const QString &path)
    : m_path(path)
{}

SafeFileWriter::~SafeFileWriter()
{
    cancel();
    if (m_folder >= 0)
        ::close(m_folder);
}

bool SafeFileWriter::fail(QString *error, const QString &why)
{
    cancel();
    if (error)
        *error = why;
    return false;
}

bool SafeFileWriter::open(QString *error)
{
    cancel();
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
    QString why;
    if (!OpenFolderOf(m_path, m_folder, m_name, why))
        return fail(error, why);
    struct stat st {};
    why = TargetProblem(m_folder, m_name, m_existed, st);
    if (!why.isEmpty())
        return fail(error, why);
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_changed = st.st_ctim;
    // A hidden name beside the target, short enough for any name the target may have.
    // The mode is that of a new file (the umask applies), or the replaced file's.
    const mode_t mode = m_existed ? (st.st_mode & 0777) : 0666;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        QByteArray letters(8, Qt::Uninitialized);
        static const char alphabet[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (char &c : letters)
            c = alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)];
        m_temporary = '.' + m_name.left(200) + '.' + letters;
        m_fd = ::openat(m_folder, m_temporary.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (m_fd < 0 && errno != EEXIST)
            return fail(error, SystemReason(errno));
    }
    if (m_fd < 0)
        return fail(error, QStringLiteral("não foi possível criar um arquivo temporário"));
    if (m_existed && ::fchmod(m_fd, mode) != 0)
        return fail(error, SystemReason(errno));
    if (!m_file.open(m_fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return fail(error, m_file.errorString());
    return true;
}

bool SafeFileWriter::commit(QString *error)
{
    if (m_fd < 0)
        return fail(error, QStringLiteral("arquivo não aberto"));
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        return fail(error, m_file.errorString());
    m_file.close();
    if (::fsync(m_fd) != 0)
        return fail(error, SystemReason(errno));
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0)
        return fail(error, SystemReason(errno));
    const QString taken = QStringLiteral("outro arquivo tomou o nome enquanto este era gravado");
    if (!m_existed) {
        // The name was free: it is taken only if it still is.
        if (::renameat2(m_folder, m_temporary.constData(), m_folder, m_name.constData(),
                        RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                return fail(error, taken);
            if (errno != EINVAL && errno != ENOSYS)
                return fail(error, SystemReason(errno));
            // A file system without that rename: a hard link is as strict, and on one
            // without hard links either, a look just before the rename is what is left.
            if (::linkat(m_folder, m_temporary.constData(), m_folder, m_name.constData(), 0) == 0) {
                ::unlinkat(m_folder, m_temporary.constData(), 0);
            } else {
                if (errno == EEXIST)
                    return fail(error, taken);
                if (errno != EPERM && errno != EOPNOTSUPP)
                    return fail(error, SystemReason(errno));
                struct stat st {};
                if (::fstatat(m_folder, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
                    errno != ENOENT)
                    return fail(error, taken);
                if (::renameat(m_folder, m_temporary.constData(), m_folder, m_name.constData()) !=
                    0)
                    return fail(error, SystemReason(errno));
            }
        }
    } else {
        // The file checked is still the one there. A number alone is not enough: a file
        // removed meanwhile frees its inode for whatever is created next.
        struct stat st {};
        if (::fstatat(m_folder, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_dev != m_device || st.st_ino != m_inode ||
            st.st_ctim.tv_sec != m_changed.tv_sec || st.st_ctim.tv_nsec != m_changed.tv_nsec)
            return fail(error, taken);
        if (::renameat(m_folder, m_temporary.constData(), m_folder, m_name.constData()) != 0)
            return fail(error, SystemReason(errno));
    }
    m_temporary.clear();
    return true;
}

void SafeFileWriter::cancel()
{
    if (m_file.isOpen())
        m_file.close();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty() && m_folder >= 0)
        ::unlinkat(m_folder, m_temporary.constData(), 0);
    m_temporary.clear();
}
