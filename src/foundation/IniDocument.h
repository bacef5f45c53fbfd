#pragma once

// An INI file held as its lines, so that a key update leaves every other line as it was.
// Section and key names match without regard to case; the first section and the first
// key of a name win, as with the system's own INI routines. Values are trimmed.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class IniDocument {
public:
    // Reads UTF-8 (with or without a byte-order mark); a line that is not valid UTF-8 is
    // read as Windows-1252. CR LF line ends are kept for the rewrite.
    static IniDocument fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;

    std::optional<QString> value(const QString &section, const QString &key) const;
    bool contains(const QString &section, const QString &key) const;
    // Replaces the first such key, or adds it at the end of the first such section, or
    // adds the section at the end of the file. Line breaks in the value become blanks.
    void setValue(const QString &section, const QString &key, const QString &value);

    const QStringList &lines() const { return m_lines; }

private:
    struct KeyLine {
        QString key;
        QString value;
    };
    static std::optional<QString> sectionName(const QString &line);
    static std::optional<KeyLine> keyLine(const QString &line);
    // Index of the first key line of the key in the first section of the name, or -1.
    qsizetype findKey(const QString &section, const QString &key) const;

    QStringList m_lines;
    QString m_lineEnd = QStringLiteral("\n");
};

class IniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A settings file that is there but cannot be read. Never taken for a missing one: the next
// save would rebuild it from memory and lose whatever only the file held.
class IniReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A settings file is a few kilobytes; anything bigger is refused before it is read, so that
// a runaway file cannot hold the window thread or eat the memory.
inline constexpr qint64 MaxIniFileSize = 1024 * 1024;

// Reads the file. Nothing at the path (or a plain file where a folder of the path should
// be) is an empty document; anything else that cannot be read, is not a regular file or is
// larger than MaxIniFileSize throws IniReadError.
IniDocument LoadIniFile(const QString &path);
// Rewrites the whole file through a temporary file and a rename; the file is readable
// by its owner only. Throws IniWriteError when the file cannot be written.
void SaveIniFile(const QString &path, const IniDocument &document);
