#pragma once

// The self-update check, run at every showing of the login window. The program's folder
// holds the program file `zimbeta`, at most one downloaded copy `NEW-zimbeta` and at most
// one previous build `OLD-zimbeta`; the release folder (a site setting) holds the
// published build `zimbeta` and its signature `zimbeta.minisig`.
//
// A release whose file time differs from the program's is a candidate (the same time
// means the same build, as a copy keeps its time). Its signature's trusted comment names
// its version ("zimbeta 0.2.0"), checked against the site's public key before anything is
// copied: only a version strictly newer than the running program's is installed, so that
// neither an older build stamped later nor a build stamped far ahead decides. The build is
// then copied beside the program (a regular file within the size limit only; under a
// temporary name first, so `NEW-zimbeta` is always a whole copy; the copy keeps the
// release's time and the program's file mode), verified, and swapped in with two renames
// in the folder. The running process
// keeps its code; the new build runs from the next start. When the swap cannot be
// completed the old build is put back, so the program's name always holds a runnable
// file, and a restart script finishes the work on the next start.
//
// Everything here may block on a network folder, so the check runs on a thread of its
// own; the login window watches its progress and stops waiting after a time-out.

#include "foundation/SiteSettings.h"
#include "shell/CommandLine.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVersionNumber>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct UpdateSettings {
    QString programFolder; // the running program's folder
    QString releaseFolder;
    QString publicKey;              // minisign public key; empty: nothing is installed
    bool restartedByUpdate = false; // this start came from the restart script
    QString runningVersion = ProgramVersion();
    // The largest release copied: anything larger is refused unread.
    qint64 maxReleaseBytes = qint64(SiteSettings().updateMaxSizeMB) << 20;
};

enum class UpdateOutcome {
    Skipped,       // the program folder cannot be written, or holds no program file
    NoRelease,     // no published build (folder missing, unreachable or empty)
    UpToDate,      // the published build carries the program's time
    Older,         // the published build's signed version is not newer: nothing to do
    Installed,     // swapped in: the new build runs from the next start
    Refused,       // the copy failed verification (or could not be verified): removed
    NotInstalled,  // a copy, delete or rename failed; the next check tries again
    RestartNeeded, // the swap did not complete: the restart script is to run
    Cancelled,     // the login window stopped waiting
};

struct UpdateResult {
    UpdateOutcome outcome = UpdateOutcome::NoRelease;
    QDateTime current; // the program file's time
    QDateTime release; // the published build's time
    QString reason;    // why it was refused or not installed
};

class UpdateCheck {
public:
    enum class Phase { Looking, Copying, Verifying, Swapping, Done };
    struct Progress {
        Phase phase = Phase::Looking;
        qint64 copied = 0;
        qint64 total = 0; // 0 when the size is unknown
        // When the check last moved on (steady clock, ms): a check that has not moved
        // for the time-out waits on a folder that does not answer.
        qint64 lastActivityMs = 0;
    };

    static const QString programName; // "zimbeta"
    static const QString copyPrefix;  // "NEW-"
    static const QString oldPrefix;   // "OLD-"

    explicit UpdateCheck(UpdateSettings settings);

    // The whole check, on the calling thread.
    UpdateResult run();
    // Asks a running check to stop at its next step; it then leaves no partial file.
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }
    Progress progress() const;

    // The rename used by the swap (tests make one of them fail).
    std::function<bool(const QString &from, const QString &to)> renameFile;
    // Called on the check's thread before each read of the published build, with the bytes
    // copied so far; empty in the program. A test holds it to stand for a release folder
    // on a network mount that stops answering, which no local file can be made to do.
    static std::function<void(qint64 copied)> &beforeReleaseRead();

    // Starts run() on a thread of its own that holds the check until it ends, even when
    // nobody waits for it any more (a read on a hung network mount may never return).
    // finished() says when the result is there.
    static std::shared_ptr<UpdateCheck> start(UpdateSettings settings);
    bool finished() const { return m_finished; }
    UpdateResult result() const;
    // Checks started with start() that have not ended yet.
    static int running() { return s_running; }
    // The clock of lastActivityMs.
    static qint64 clockMs();

private:
    // release: the published build's path; programMode: the program file's mode, which
    // the copy takes.
    UpdateResult install(UpdateResult r, const QString &release, qint64 releaseSize,
                         unsigned programMode);
    enum class Copy { Done, Failed, Refused };
    Copy copyRelease(const QString &release, const QString &copy, unsigned mode, QString &reason);
    void moved();
    void setPhase(Phase phase);

    UpdateSettings m_settings;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_phase{int(Phase::Looking)};
    std::atomic<qint64> m_copied{0}, m_total{0}, m_lastActivity{0};
    mutable std::mutex m_resultMutex;
    UpdateResult m_result;
    static std::atomic<int> s_running;
};

// Whether the user may create and rename files in the folder.
bool FolderWritable(const QString &folder);

// The program's folder as the check sees it: the running program's, unless set.
QString UpdateProgramFolder();
void SetUpdateProgramFolder(const QString &folder);

// The restart script `updateprg.sh`, written into the program's folder (replacing an
// earlier one, owner-only): it asks the running instances to quit through the
// single-instance channel, waits for them, and starts the program again with the same
// arguments. Every path and argument is quoted for the shell. Returns the script's path,
// or empty with the reason in error.
QString WriteRestartScript(const QString &programFolder, const QStringList &arguments,
                           QString *error = nullptr);
// Starts the script detached from this process (it outlives it), in this process's
// working folder.
bool StartRestartScript(const QString &script);
// When the downloaded copy is still there (the swap did not complete): writes the restart
// script for this program's arguments and starts it. False, with the reason, when the
// script could not be written or started; true when there was nothing to do.
bool Atualiza_Zimbeta(const QString &programFolder, const QStringList &arguments,
                      QString *error = nullptr);
// Whether this process was started by the restart script (read once, then taken out of
// the environment so that programs started from here do not inherit it).
bool StartedByUpdateRestart();
// The version a release's trusted comment names: "zimbeta" and one to four numbers with
// dots between ("zimbeta 0.2.0"), maybe followed by more words. Nothing for anything else.
std::optional<QVersionNumber> ReleaseVersion(const QString &trustedComment);

// One word for /bin/sh: single quotes, with the single quotes inside escaped.
QString ShellQuote(const QString &text);

// The environment variable the restart script sets on the program it starts: on that
// start a swap that fails again is reported instead of restarting once more.
inline constexpr const char *updateRestartVariable = "ZIMBETA_UPDATE_RESTART";
