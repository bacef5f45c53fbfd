#pragma once

// Small scoped helpers shared by the test programs.

#include <QDateTime>
#include <QTemporaryDir>

// Points Config.ini at a file in a fresh temporary folder and clears the session
// records; both are restored when the scope ends.
class ScopedConfigFile {
public:
    ScopedConfigFile();
    ~ScopedConfigFile();
    QString path() const;
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Stops the program clock at the given moment for the scope.
class ScopedClock {
public:
    explicit ScopedClock(const QDateTime &now);
    ~ScopedClock();
};

// Puts at the path something that is there but cannot be read as a settings file, so that
// it must not be taken for a missing one: "folder", "fifo", "symlink loop", "read error"
// (a link to a file whose reading fails), "no permission" or "over 1 MB". Returns why the
// case cannot be made here (no permission means nothing to root), or an empty text.
QString PlantUnreadable(const QString &path, const QString &kind);
