#include "IniDocument.h"

#include "Cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <sys/stat.h>

IniDocument IniDocument::fromBytes(const QByteArray &bytes)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        text = DecodeWindows1252(data);

    IniDocument doc;
    const qsizetype firstBreak = text.indexOf(u'\n');
    if (firstBreak > 0 && text.at(firstBreak - 1) == u'\r')
        doc.m_lineEnd = QStringLiteral("\r\n");
    doc.m_lines = text.split(u'\n');
    if (!doc.m_lines.isEmpty() && doc.m_lines.last().isEmpty())
        doc.m_lines.removeLast(); // the final line break
    for (QString &line : doc.m_lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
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

IniDocument LoadIniFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return IniDocument::fromBytes(file.readAll());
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
