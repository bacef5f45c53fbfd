#pragma once

// Files named by someone else's hand: a path typed on a command line or chosen in a save
// dialog, a file in a shared folder. What lies at such a name may be a link planted by
// another user, a pipe that never answers or a device that never ends; these routines
// read and write only regular files.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <ctime>
#include <sys/types.h>

// Reads a regular file of at most `limit` bytes, links followed. Opening never waits (a
// pipe under the name is refused at once, not waited on), and the size is checked before
// and while reading. On failure `why` says it in a few words, and `missing` (when given)
// tells whether there was simply nothing at the name.
bool ReadSmallRegularFile(const QString &path, qint64 limit, QByteArray &bytes, QString &why,
                          bool *missing = nullptr);

// Why the name may not be written, or empty when it may: the checks SafeFileWriter::open
// makes, for a command that wants to refuse before doing any work.
QString WriteTargetProblem(const QString &path);

// Writes a file on request. Only a new name or an existing regular file is written: an
// existing link (even one to a regular file), folder, pipe, device or socket at the name is
// refused, and so is a file of another user in a folder that others may write and that
// has the sticky bit (such as /tmp). The content goes to a temporary file created in the
// target's folder without following links (O_CREAT | O_EXCL | O_NOFOLLOW), which takes the
// name by a rename once it is complete: a failure or a cancel leaves whatever was there.
// A name that was free when the writing began is never taken from whoever created it
// meanwhile; a replaced file keeps its permissions.
class SafeFileWriter {
public:
    explicit SafeFileWriter(const QString &path);
    ~SafeFileWriter(); // a temporary not committed goes
    SafeFileWriter(const SafeFileWriter &) = delete;
    SafeFileWriter &operator=(const SafeFileWriter &) = delete;

    // Checks the name and creates the temporary; false with the reason.
    bool open(QString *error);
    // The temporary, open for writing between open() and commit() or cancel().
    QIODevice &device() { return m_file; }
    // Puts the complete file under its name; false with the reason (the temporary goes).
    bool commit(QString *error);
    void cancel();

private:
    bool fail(QString *error, const QString &why);

    QString m_path;
    QFile m_file;
    int m_folder = -1; // the target's folder, every later step relative to it
    int m_fd = -1;
    QByteArray m_name, m_temporary;
    bool m_existed = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    struct timespec m_changed {};
};
