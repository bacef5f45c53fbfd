#include "SelfUpdate.h"

#include "Minisign.h"
#include "foundation/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

const QString UpdateCheck::programName = QStringLiteral("zimbeta");
const QString UpdateCheck::copyPrefix = QStringLiteral("NEW-");
const QString UpdateCheck::oldPrefix = QStringLiteral("OLD-");
std::atomic<int> UpdateCheck::s_running{0};

std::function<void(qint64)> &UpdateCheck::beforeReleaseRead()
{
    static std::function<void(qint64)> hook;
    return hook;
}

namespace {

// A signature file is a few lines; anything longer is not one.
constexpr qint64 signatureLimit = 4096;
constexpr qint64 copyBlock = 1 << 20;

// The reasons are said in the login window's status line, which holds about two dozen
// letters a line: they stay that short.
QString TooLarge(qint64 limit)
{
    return QStringLiteral("maior que %1 MB").arg((limit + (1 << 20) - 1) >> 20);
}

} // namespace

qint64 UpdateCheck::clockMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

namespace {

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

bool StatPath(const QString &path, struct stat &st)
{
    return ::stat(Native(path).constData(), &st) == 0;
}

// File times as the check compares them: date-time values to the millisecond.
QDateTime ModifiedAt(const struct stat &st)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 +
                                          st.st_mtim.tv_nsec / 1000000);
}

bool Exists(const QString &path)
{
    struct stat st;
    return ::lstat(Native(path).constData(), &st) == 0;
}

void Remove(const QString &path)
{
    ::unlink(Native(path).constData());
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString &ProgramFolderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

bool FolderWritable(const QString &folder)
{
    // The effective user's rights, as the renames will meet them.
    return ::faccessat(AT_FDCWD, Native(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

QString UpdateProgramFolder()
{
    if (!ProgramFolderOverride().isEmpty())
        return ProgramFolderOverride();
    return QCoreApplication::applicationDirPath();
}

void SetUpdateProgramFolder(const QString &folder)
{
    ProgramFolderOverride() = folder;
}

UpdateCheck::UpdateCheck(UpdateSettings settings)
    : renameFile([](const QString &from, const QString &to) {
        return ::rename(Native(from).constData(), Native(to).constData()) == 0;
    })
    , m_settings(std::move(settings))
{
    moved();
}

void UpdateCheck::moved()
{
    m_lastActivity = clockMs();
}

void UpdateCheck::setPhase(Phase phase)
{
    m_phase = int(phase);
    moved();
}

UpdateCheck::Progress UpdateCheck::progress() const
{
    Progress p;
    p.phase = Phase(m_phase.load());
    p.copied = m_copied;
    p.total = m_total;
    p.lastActivityMs = m_lastActivity;
    return p;
}

UpdateResult UpdateCheck::result() const
{
    std::lock_guard lock(m_resultMutex);
    return m_result;
}

std::shared_ptr<UpdateCheck> UpdateCheck::start(UpdateSettings settings)
{
    auto check = std::make_shared<UpdateCheck>(std::move(settings));
    ++s_running;
    std::thread([check] {
        const UpdateResult r = check->run();
        {
            std::lock_guard lock(check->m_resultMutex);
            check->m_result = r;
        }
        check->m_finished = true;
        --s_running;
    }).detach();
    return check;
}

UpdateResult UpdateCheck::run()
{
    UpdateResult r;
    const QString folder = m_settings.programFolder;
    const QString local = folder + u'/' + programName;
    struct stat localStat;
    // A folder the user cannot write is a system-wide install: its package manager
    // updates it. A folder with no program file is not an install of ours.
    if (!FolderWritable(folder) || !StatPath(local, localStat) || !S_ISREG(localStat.st_mode)) {
        r.outcome = UpdateOutcome::Skipped;
        return r;
    }
    r.current = ModifiedAt(localStat);
    // One check at a time in a folder: an instance beside a dashboard may be checking
    // too. The other one skips this showing.
    QLockFile lock(folder + QStringLiteral("/.zimbeta-update.lock"));
    lock.setStaleLockTime(0); // stale only when its process is gone
    if (!lock.tryLock(0)) {
        r.outcome = UpdateOutcome::Skipped;
        return r;
    }
    // Copies cut short by a process that ended in the middle are of no use to anyone.
    const QStringList partials = QDir(folder).entryList(
        {u'.' + copyPrefix + programName + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    for (const QString &partial : partials)
        Remove(folder + u'/' + partial);

    QString releaseFolder = m_settings.releaseFolder;
    if (releaseFolder.trimmed().isEmpty())
        return r; // no release folder: nothing published
    if (!releaseFolder.endsWith(u'/'))
        releaseFolder += u'/';
    const QString release = releaseFolder + programName;
    struct stat releaseStat;
    const bool found = StatPath(release, releaseStat) && !S_ISDIR(releaseStat.st_mode);
    moved();
    if (m_cancelled) {
        r.outcome = UpdateOutcome::Cancelled;
        return r;
    }
    if (!found)
        return r; // NoRelease
    r.release = ModifiedAt(releaseStat);
    // Only a regular file (or a link to one) is a build: a pipe would hold the check for
    // ever, a device never end.
    if (!S_ISREG(releaseStat.st_mode)) {
        r.outcome = UpdateOutcome::Refused;
        r.reason = QStringLiteral("não é um arquivo comum");
        return r;
    }
    if (r.release == r.current) {
        r.outcome = UpdateOutcome::UpToDate;
        return r;
    }
    // Any other time makes it a candidate, older or newer: its signed version decides.
    return install(r, release, qint64(releaseStat.st_size), localStat.st_mode & 07777);
}

UpdateResult UpdateCheck::install(UpdateResult r, const QString &release, qint64 releaseSize,
                                  unsigned programMode)
{
    const QString folder = m_settings.programFolder + u'/';
    const QString local = folder + programName;
    const QString copy = folder + copyPrefix + programName;
    const QString old = folder + oldPrefix + programName;

    auto refuse = [&](const QString &reason) {
        Remove(copy);
        r.outcome = UpdateOutcome::Refused;
        r.reason = reason;
        return r;
    };
    auto cancelled = [&] {
        r.outcome = UpdateOutcome::Cancelled;
        return r;
    };

    // What the copy will be checked with comes first: without a key or a signature there
    // is no point in copying a build that cannot be installed.
    if (m_settings.publicKey.trimmed().isEmpty())
        return refuse(QStringLiteral("chave pública ausente"));
    const auto key = ParseMinisignPublicKey(m_settings.publicKey);
    if (!key)
        return refuse(QStringLiteral("chave pública ilegível"));
    // A signature is a small regular file; anything else under its name (a pipe that
    // would never answer, a device that would never end) is refused unread.
    QByteArray signature;
    QString why;
    bool missing = false;
    const bool signatureRead = ReadSmallRegularFile(release + QStringLiteral(".minisig"),
                                                    signatureLimit, signature, why, &missing);
    moved();
    if (m_cancelled)
        return cancelled();
    if (!signatureRead)
        return refuse(missing ? QStringLiteral("versão sem assinatura")
                              : QStringLiteral("assinatura ilegível"));

    // The version signed with the build, trusted once its comment verifies: only a
    // strictly newer one than the running program's goes any further. Nothing is copied
    // for an older or equal one, whatever its file time.
    const MinisignResult comment = VerifyMinisignComment(signature, *key);
    if (!comment.ok)
        return refuse(comment.reason);
    const std::optional<QVersionNumber> version = ReleaseVersion(comment.trustedComment);
    if (!version)
        return refuse(QStringLiteral("assinatura sem a versão"));
    if (QVersionNumber::compare(
            version->normalized(),
            QVersionNumber::fromString(m_settings.runningVersion).normalized()) <= 0) {
        r.outcome = UpdateOutcome::Older;
        return r;
    }
    if (releaseSize > m_settings.maxReleaseBytes)
        return refuse(TooLarge(m_settings.maxReleaseBytes));

    // A copy that already carries the release's time is this build: not copied again.
    struct stat copyStat;
    const bool haveCopy =
        StatPath(copy, copyStat) && S_ISREG(copyStat.st_mode) && ModifiedAt(copyStat) == r.release;
    if (!haveCopy) {
        setPhase(Phase::Copying);
        Remove(copy);
        QString reason;
        const Copy copied = copyRelease(release, copy, programMode, reason);
        if (copied != Copy::Done) {
            if (m_cancelled)
                return cancelled();
            if (copied == Copy::Refused)
                return refuse(reason);
            r.outcome = UpdateOutcome::NotInstalled;
            r.reason = reason;
            return r;
        }
    }
    if (m_cancelled)
        return cancelled();

    setPhase(Phase::Verifying);
    const MinisignResult verified = VerifyMinisign(copy, signature, *key);
    if (!verified.ok)
        return refuse(verified.reason);
    if (m_cancelled)
        return cancelled();

    // The swap. Once the program has been moved aside, a failure to put the copy in its
    // place moves the old build back: the program's name never stays empty.
    setPhase(Phase::Swapping);
    Remove(old);
    if (renameFile(local, old)) {
        if (!renameFile(copy, local) && !Exists(local))
            renameFile(old, local);
    }
    setPhase(Phase::Done);
    if (!Exists(copy)) {
        r.outcome = UpdateOutcome::Installed;
        return r;
    }
    r.reason = QStringLiteral("troca dos arquivos não concluída");
    r.outcome =
        m_settings.restartedByUpdate ? UpdateOutcome::NotInstalled : UpdateOutcome::RestartNeeded;
    return r;
}

UpdateCheck::Copy UpdateCheck::copyRelease(const QString &release, const QString &copy,
                                           unsigned mode, QString &reason)
{
    // Opening and reading may wait on the network as long as the mount says. O_NONBLOCK:
    // whatever took the release's name since it was looked at is refused below, a pipe
    // included, instead of being waited on.
    const int in =
        ::open(Native(release).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    moved();
    if (in < 0) {
        reason = SystemReason(errno);
        return Copy::Failed;
    }
    struct stat source;
    if (::fstat(in, &source) != 0 || m_cancelled) {
        reason = SystemReason(errno);
        ::close(in);
        return Copy::Failed;
    }
    const qint64 limit = qMax<qint64>(0, m_settings.maxReleaseBytes);
    if (!S_ISREG(source.st_mode) || qint64(source.st_size) > limit) {
        reason =
            S_ISREG(source.st_mode) ? TooLarge(limit) : QStringLiteral("não é um arquivo comum");
        ::close(in);
        return Copy::Refused;
    }
    m_total = qint64(source.st_size);
    m_copied = 0;

    QByteArray partName =
        Native(m_settings.programFolder + u'/' + u'.' + copyPrefix + programName) + ".XXXXXX";
    const int out = ::mkostemp(partName.data(), O_CLOEXEC);
    if (out < 0) {
        reason = SystemReason(errno);
        ::close(in);
        return Copy::Failed;
    }
    bool ok = true;
    bool refused = false;
    QByteArray block(copyBlock, Qt::Uninitialized);
    while (ok) {
        if (m_cancelled) {
            ok = false;
            break;
        }
        if (const auto &hook = beforeReleaseRead())
            hook(m_copied);
        const ssize_t n = ::read(in, block.data(), size_t(block.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = SystemReason(errno);
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // A file that grows while it is copied stops at the limit all the same.
        if (m_copied + n > limit) {
            reason = TooLarge(limit);
            ok = false;
            refused = true;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, block.constData() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                reason = SystemReason(errno);
                ok = false;
                break;
            }
            done += w;
        }
        m_copied += n;
        moved();
    }
    ::close(in);
    // The copy keeps the release's time, as a file copy does: that is how the next
    // check knows it already has this build.
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (ok && m_cancelled)
        ok = false;
    if (ok &&
        (::fchmod(out, mode_t(mode)) != 0 || ::futimens(out, times) != 0 || ::fsync(out) != 0)) {
        reason = SystemReason(errno);
        ok = false;
    }
    if (::close(out) != 0 && ok) {
        reason = SystemReason(errno);
        ok = false;
    }
    if (ok && ::rename(partName.constData(), Native(copy).constData()) != 0) {
        reason = SystemReason(errno);
        ok = false;
    }
    if (!ok)
        ::unlink(partName.constData());
    return ok ? Copy::Done : refused ? Copy::Refused : Copy::Failed;
}

std::optional<QVersionNumber> ReleaseVersion(const QString &trustedComment)
{
    // Up to nine digits a number: every part fits an int.
    static const QRegularExpression form(
        QStringLiteral("^zimbeta[ \\t]+([0-9]{1,9}(?:\\.[0-9]{1,9}){0,3})(?:[ \\t].*)?$"));
    const QRegularExpressionMatch m = form.match(trustedComment);
    if (!m.hasMatch())
        return std::nullopt;
    return QVersionNumber::fromString(m.captured(1));
}

bool StartedByUpdateRestart()
{
    static const bool restarted = [] {
        const bool set = qEnvironmentVariableIsSet(updateRestartVariable);
        qunsetenv(updateRestartVariable);
        return set;
    }();
    return restarted;
}

QString ShellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString WriteRestartScript(const QString &programFolder, const QStringList &arguments,
                           QString *error)
{
    const QString program = programFolder + u'/' + UpdateCheck::programName;
    const QString path = programFolder + QStringLiteral("/updateprg.sh");
    QString start = QString::fromLatin1(updateRestartVariable) + QStringLiteral("=1 exec ") +
                    ShellQuote(program);
    for (const QString &argument : arguments)
        start += u' ' + ShellQuote(argument);
    const QString text =
        QStringLiteral("#!/bin/sh\n"
                       "# Restarts Zimbeta after an update: the running instances of this user\n"
                       "# are asked to quit (they close as on exit) and the program starts "
                       "again.\n") +
        ShellQuote(program) + QStringLiteral(" --quit-running\n") + start + u'\n';

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    file.write(QFile::encodeName(text));
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ExeOwner) ||
        !file.commit()) {
        if (error)
            *error = file.errorString();
        return {};
    }
    return path;
}

bool StartRestartScript(const QString &script)
{
    // In this process's working folder: the program starts again from where it was
    // started, so that an argument such as "--config site.ini" names the same file.
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {script});
}

bool Atualiza_Zimbeta(const QString &programFolder, const QStringList &arguments, QString *error)
{
    if (!QFileInfo::exists(programFolder + u'/' + UpdateCheck::copyPrefix +
                           UpdateCheck::programName))
        return true;
    const QString script = WriteRestartScript(programFolder, arguments, error);
    if (script.isEmpty())
        return false;
    if (!StartRestartScript(script)) {
        if (error)
            *error = QStringLiteral("/bin/sh could not be started");
        return false;
    }
    return true;
}
