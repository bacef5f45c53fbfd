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
