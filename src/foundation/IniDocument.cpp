#include "IniDocument.h"

#include "Cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A line that is valid UTF-8 is UTF-8; any other is Windows-1252. Decided line by line: a
// file that an older workstation and this program have both written holds both, and one
// stray byte must not turn every UTF-8 line of it into mojibake on the next save.
QString decodeLine(QByteArrayView line)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(line);
    if (utf8.hasError())
        text = DecodeWindows1252(line.toByteArray());
    return text;
}

} // namespace

IniDocument IniDocument::fromBytes(const QByteArray &bytes)
{
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);

    IniDocument doc;
    const qsizetype firstBreak = data.indexOf('\n');
    if (firstBreak > 0 && data.at(firstBreak - 1) == '\r')
        doc.m_lineEnd = QStringLiteral("\r\n");
    qsizetype start = 0;
    while (start < data.size()) { // a final line break opens no further line
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        QByteArrayView line = data.sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        doc.m_lines << decodeLine(line);
        start = end + 1;
    }
    return doc;
}

QByteArray IniDocument::toBytes() const
{
    QString text;
    for (const QString &line : m_lines)
        text += line + m_lineEnd;
    return text.toUtf8();
}

std::optional<QString> IniDocument::sectionName(const QString &line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

std::optional<IniDocument::KeyLine> IniDocument::keyLine(const QString &line)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#') || t.startsWith(u'['))
        return std::nullopt;
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0)
        return std::nullopt;
    return KeyLine{t.left(eq).trimmed(), t.mid(eq + 1).trimmed()};
}

qsizetype IniDocument::findKey(const QString &section, const QString &key) const
{
    bool inSection = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (const auto name = sectionName(m_lines.at(i))) {
            if (inSection)
                return -1; // only the first section of the name counts
            inSection = name->compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        if (const auto kv = keyLine(m_lines.at(i)))
            if (kv->key.compare(key, Qt::CaseInsensitive) == 0)
                return i;
    }
    return -1;
}

std::optional<QString> IniDocument::value(const QString &section, const QString &key) const
{
    const qsizetype at = findKey(section, key);
    if (at < 0)
        return std::nullopt;
    return keyLine(m_lines.at(at))->value;
}

bool IniDocument::contains(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');

    const qsizetype at = findKey(section, key);
    if (at >= 0) {
        m_lines[at] = keyLine(m_lines.at(at))->key + u'=' + clean;
        return;
    }
    // Add after the last non-blank line of the first section of that name.
    qsizetype sectionLine = -1;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionName(m_lines.at(i));
        if (name && name->compare(section, Qt::CaseInsensitive) == 0) {
            sectionLine = i;
            break;
        }
    }
    if (sectionLine < 0) {
        m_lines << u'[' + section + u']' << key + u'=' + clean;
        return;
    }
    qsizetype insertAt = sectionLine + 1;
    for (qsizetype i = sectionLine + 1; i < m_lines.size(); ++i) {
        if (sectionName(m_lines.at(i)))
            break;
        if (!m_lines.at(i).trimmed().isEmpty())
            insertAt = i + 1;
    }
    m_lines.insert(insertAt, key + u'=' + clean);
}

namespace {

[[noreturn]] void failRead(const QString &path, const QString &why)
{
    throw IniReadError(QStringLiteral("Não foi possível ler %1: %2").arg(path, why).toStdString());
}

[[noreturn]] void failRead(const QString &path, int error)
{
    if (error == EACCES || error == EPERM)
        failRead(path, QStringLiteral("sem permissão de leitura."));
    failRead(path, QStringLiteral("erro de leitura (%1).").arg(qt_error_string(error)));
}

[[noreturn]] void failTooLarge(const QString &path)
{
    throw IniReadError(QStringLiteral("%1 com mais de 1 MB: %2")
                           .arg(QFileInfo(path).fileName(), path)
                           .toStdString());
}

struct FileDescriptor {
    int fd;
    ~FileDescriptor() { ::close(fd); }
};

} // namespace

IniDocument LoadIniFile(const QString &path)
{
    // Plain POSIX calls: only errno tells "nothing there" from "there but unreadable".
    // O_NONBLOCK keeps a FIFO planted under the name from hanging the open.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return {}; // first run: no file yet
        failRead(path, error);
    }
    const FileDescriptor file{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        failRead(path, errno);
    if (!S_ISREG(st.st_mode))
        failRead(path, QStringLiteral("não é um arquivo comum."));
    if (st.st_size > MaxIniFileSize)
        failTooLarge(path);
    // The size is checked again while reading: the file may grow meanwhile, and some files
    // report no size at all.
    QByteArray bytes;
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failRead(path, errno);
        }
        if (got == 0)
            break;
        bytes.append(chunk, got);
        if (bytes.size() > MaxIniFileSize)
            failTooLarge(path);
    }
    return IniDocument::fromBytes(bytes);
}

void SaveIniFile(const QString &path, const IniDocument &document)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw IniWriteError(
            QStringLiteral("Não foi possível criar a pasta %1").arg(dir).toStdString());
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    auto fail = [&](const QString &why) {
        throw IniWriteError(
            QStringLiteral("Não foi possível gravar %1: %2").arg(path, why).toStdString());
    };
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    // The file holds the auto-login token: owner only, also when it existed before.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
        fail(QStringLiteral("permissões"));
    const QByteArray bytes = document.toBytes();
    if (file.write(bytes) != bytes.size())
        fail(file.errorString());
    if (!file.commit())
        fail(file.errorString());
}
