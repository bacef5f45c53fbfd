#include "uConfigIni.h"

#include "uDateUtils.h"
#include "uFunc.h"
#include "uGlobalVars.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <limits>

#include <sys/stat.h>
#include <unistd.h>

const char *const PostgresExemplosHint = "127.0.0.1 - servidor.empresa.com.br - 192.168.0.xxx";

namespace {

QString &configOverride()
{
    static QString path;
    return path;
}

// Typed reads with the defaults of the keys.
class Reader {
public:
    explicit Reader(const IniDocument &doc)
        : doc(doc)
    {}
    QString text(const QString &section, const QString &key) const
    {
        return doc.value(section, key).value_or(QString());
    }
    int integer(const QString &section, const QString &key, int fallback) const
    {
        int value = 0;
        const auto raw = doc.value(section, key);
        return raw && TryStrToInt(*raw, value) ? value : fallback;
    }
    bool flag(const QString &section, const QString &key, bool fallback) const
    {
        return integer(section, key, fallback ? 1 : 0) != 0;
    }
    TDateTime date(const QString &section, const QString &key, TDateTime fallback) const
    {
        const auto raw = doc.value(section, key);
        return raw ? StrToDateDef(*raw, fallback) : fallback;
    }
    TDateTime dateTime(const QString &section, const QString &key, TDateTime fallback) const
    {
        const auto raw = doc.value(section, key);
        return raw ? StrToDateTimeDef(*raw, fallback) : fallback;
    }

private:
    const IniDocument &doc;
};

// For a rewrite: a file that could not be read is never saved over.
IniDocument loadForRewrite(const QString &path)
{
    try {
        return LoadIniFile(path);
    } catch (const IniReadError &e) {
        throw IniReadError(std::string(e.what()) + "\nAs configurações não foram gravadas.");
    }
}

// "%" and two upper-case hexadecimal digits for each byte of the UTF-8 form of the code
// point; a lone surrogate gets the three bytes of its own code point.
void appendEscaped(QString &out, char32_t c)
{
    unsigned char bytes[4];
    int count = 0;
    if (c < 0x80) {
        bytes[count++] = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        bytes[count++] = static_cast<unsigned char>(0xC0 | (c >> 6));
        bytes[count++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes[count++] = static_cast<unsigned char>(0xE0 | (c >> 12));
        bytes[count++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        bytes[count++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        bytes[count++] = static_cast<unsigned char>(0xF0 | (c >> 18));
        bytes[count++] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        bytes[count++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        bytes[count++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    static const char hex[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        out += u'%';
        out += QLatin1Char(hex[bytes[i] >> 4]);
        out += QLatin1Char(hex[bytes[i] & 0xF]);
    }
}

// The login as it stands in the per-user keys ("JOAO" in "JOAO_Agenda"). A key line of
// the file is trimmed, cut at its first "=", and taken for a comment or a section when it
// starts with ";", "#" or "[": a login that runs into any of these would give a key that is
// written but never found again, and every save would add another copy of it. So these
// characters of the login are escaped as "%XX", one per byte of their UTF-8 form:
//   - "%" and "=" anywhere;
//   - anything that is not printable (controls, line breaks, format characters, lone
//     surrogates) and every blank other than the plain space;
//   - the first character when it is a blank, ";", "#" or "[".
// Everything else stays as it is, so the keys of the logins in use (letters, digits, "_",
// "-", ".", inner spaces) are the ones older files already hold. "%" itself is always
// escaped, so reading each "%XX" back as a byte and every other character as itself gives
// the login again: two different logins never share a key. (Case aside: the file ignores
// case in every key name, and logins are capitals.)
QString escapedLogin(const QString &login)
{
    QString out;
    qsizetype i = 0;
    while (i < login.size()) {
        char32_t c = login.at(i).unicode();
        qsizetype width = 1;
        if (login.at(i).isHighSurrogate() && i + 1 < login.size() &&
            login.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(login.at(i), login.at(i + 1));
            width = 2;
        }
        const bool first = i == 0;
        const bool escape = c == U'%' || c == U'=' || !QChar::isPrint(c) ||
                            (QChar::isSpace(c) && (c != U' ' || first)) ||
                            (first && (c == U';' || c == U'#' || c == U'['));
        if (escape)
            appendEscaped(out, c);
        else
            out += login.mid(i, width);
        i += width;
    }
    return out;
}

std::int8_t smallInteger(int value, std::int8_t fallback)
{
    if (value < std::numeric_limits<std::int8_t>::min() ||
        value > std::numeric_limits<std::int8_t>::max())
        return fallback;
    return std::int8_t(value);
}

QString flagText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The entries kept per login, each set to its default when the file has none.
void readPerUser(const Reader &ini, const QString &login, TDateTime now)
{
    const auto key = [&](const char *suffix) { return PerUserKey(login, suffix); };
    vgMaquina.Usuario.UltEntidade = ini.text("Recentes", key("_Entidade"));
    vgMaquina.Usuario.UltHabilidade = ini.text("Recentes", key("_Habilidade"));
    vgMaquina.Usuario.UltAgenda = ini.text("Recentes", key("_Agenda"));

    vgFiltro.dtInicial = ini.date("Filtro", key("_DataINI"), StartOfTheMonth(now));
    vgFiltro.dtFinal = ini.date("Filtro", key("_DataFIM"), EndOfTheMonth(now));
    vgFiltro.Inicio = ini.text("Filtro", key("_Inicio"));
    vgFiltro.Fim = ini.text("Filtro", key("_Fim"));
    vgFiltro.IDCliente = ini.text("Filtro", key("_IDEntidade"));
    vgFiltro.DescCliente = ini.text("Filtro", key("_DescEntidade"));
    vgFiltro.IDHabilidade = ini.text("Filtro", key("_IDHabilidade"));
    vgFiltro.DescHabilidade = ini.text("Filtro", key("_DescHabilidade"));
    vgFiltro.Tipo = ini.text("Filtro", key("_Tipo"));
    vgFiltro.ST = ini.text("Filtro", key("_ST"));
    vgFiltro.CodFiltro = smallInteger(ini.integer("Filtro", key("_CodFiltro"), -1), -1);
    vgFiltro.DescFiltro = ini.text("Filtro", key("_DescFiltro"));
}

// Before any login, or with nothing stored, the filter period is the current month.
void filterPeriodDefaults(TDateTime now)
{
    if (vgFiltro.dtInicial == 0)
        vgFiltro.dtInicial = StartOfTheMonth(now);
    if (vgFiltro.dtFinal == 0)
        vgFiltro.dtFinal = EndOfTheMonth(now);
}

} // namespace

QString ConfigFilePath()
{
    QMutexLocker lock(&ConfigFileLock());
    if (!configOverride().isEmpty())
        return configOverride();
    return ConfigFilePathFor(QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                          : QDir::currentPath());
}

QString ConfigFilePathFor(const QString &programDir)
{
    // QSaveFile follows a symlink at the file's name. In a folder that someone else can
    // write (group or world, sticky or not, or another user's own), that someone could plant
    // one and have the auto-login token written wherever it points: such a folder is not
    // used.
    const QFileInfo dir(programDir);
    struct stat st {};
    if (dir.isDir() && dir.isWritable() &&
        ::stat(QFile::encodeName(programDir).constData(), &st) == 0 &&
        (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (st.st_uid == ::geteuid() || st.st_uid == 0))
        return programDir + QStringLiteral("/Config.ini");
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/zimbeta/Config.ini");
}

void SetConfigFilePath(const QString &path)
{
    QMutexLocker lock(&ConfigFileLock());
    configOverride() = path;
}

QString ConfigPathFromArguments(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == u"--config" && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (a.startsWith(u"--config="))
            return a.mid(9);
    }
    return {};
}

QRecursiveMutex &ConfigFileLock()
{
    static QRecursiveMutex lock;
    return lock;
}

void LerDadosINI()
{
    QMutexLocker lock(&ConfigFileLock());
    const IniDocument doc = LoadIniFile(ConfigFilePath());
    const Reader ini(doc);
    const TDateTime now = NowDateTime();

    vgDados.ServPostgres = ini.text("DataLink", "PostgresSRV");
    vgDados.ServPostgresNet = ini.text("DataLink", "PostgresSRVnet");
    vgDados.PrefConect = smallInteger(ini.integer("DataLink", "PrefConect", 0), 0);

    // Written as a date-time, read as a plain date: anything else gives now.
    vgMaquina.DtInstall = StrToDateDef(ini.text("Terminal", "DtInstall"), now);

    vgMaquina.Usuario.UserLogin = ini.text("Usuario", "AutoUser");
    vgMaquina.Usuario.Pass = ini.text("Usuario", "AutoPass");
    vgMaquina.UltUserLogon = ini.text("Usuario", "UltUser");
    vgMaquina.DtUltLogon = ini.dateTime("Usuario", "DtUltLogon", now);

    if (!vgUserLogado.UserLogin.isEmpty())
        readPerUser(ini, vgUserLogado.UserLogin, now);

    vgMaquina.AutoLogin = ini.flag("Usuario", "AutoLogin", false);
    vgMaquina.AutoStart = ini.flag("Usuario", "AutoStart", false);
    vgMaquina.DashBoard = ini.flag("DashBoard", "Desativada", false);
    // Set by hand where wanted; never written.
    vgMaquina.DashBoardOrdem = ini.text("DashBoard", "Ordem");

    filterPeriodDefaults(now);
}

void GravDadosINI()
{
    QMutexLocker lock(&ConfigFileLock());
    const QString path = ConfigFilePath();
    IniDocument doc = loadForRewrite(path);
    const TDateTime now = NowDateTime();

    doc.setValue("DataLink", "PostgresSRVnet", vgDados.ServPostgresNet);
    doc.setValue("DataLink", "PostgresSRV", vgDados.ServPostgres);
    if (!doc.contains("DataLink", "PostgresExemplos"))
        doc.setValue("DataLink", "PostgresExemplos", QString::fromUtf8(PostgresExemplosHint));
    doc.setValue("DataLink", "PrefConect", QString::number(vgDados.PrefConect));

    if (!doc.contains("Terminal", "DtInstall"))
        doc.setValue("Terminal", "DtInstall", DateTimeToStr(now));

    doc.setValue("Usuario", "DtUltLogon", DateTimeToStr(now));
    doc.setValue("Usuario", "AutoLogin", flagText(vgMaquina.AutoLogin));
    doc.setValue("Usuario", "AutoStart", flagText(vgMaquina.AutoStart));
    doc.setValue("Usuario", "UltUser", vgUserLogado.UserLogin);
    doc.setValue("Usuario", "AutoUser", vgUserLogado.UserLogin);

    const QString login = vgUserLogado.UserLogin;
    if (!Trim(login).isEmpty()) {
        const auto key = [&](const char *suffix) { return PerUserKey(login, suffix); };
        doc.setValue("Recentes", key("_Entidade"), vgMaquina.Usuario.UltEntidade);
        doc.setValue("Recentes", key("_Habilidade"), vgMaquina.Usuario.UltHabilidade);
        doc.setValue("Recentes", key("_Agenda"), vgMaquina.Usuario.UltAgenda);

        auto textIfSet = [&](const char *suffix, const QString &value) {
            if (!value.isEmpty())
                doc.setValue("Filtro", key(suffix), value);
        };
        if (vgFiltro.dtInicial != 0)
            doc.setValue("Filtro", key("_DataINI"), DateToStr(vgFiltro.dtInicial));
        if (vgFiltro.dtFinal != 0)
            doc.setValue("Filtro", key("_DataFIM"), DateToStr(vgFiltro.dtFinal));
        textIfSet("_Inicio", vgFiltro.Inicio);
        textIfSet("_Fim", vgFiltro.Fim);
        textIfSet("_IDEntidade", vgFiltro.IDCliente);
        textIfSet("_DescEntidade", vgFiltro.DescCliente);
        textIfSet("_IDHabilidade", vgFiltro.IDHabilidade);
        textIfSet("_DescHabilidade", vgFiltro.DescHabilidade);
        doc.setValue("Filtro", key("_Tipo"), vgFiltro.Tipo);
        doc.setValue("Filtro", key("_ST"), vgFiltro.ST);
        doc.setValue("Filtro", key("_CodFiltro"), QString::number(vgFiltro.CodFiltro));
        textIfSet("_DescFiltro", vgFiltro.DescFiltro);
    }

    doc.setValue("DashBoard", "Desativada", flagText(vgMaquina.DashBoard));

    // The auto-login token: digest of (password digest + computer name), only while
    // auto-login is on, so switching it back on by hand cannot log anyone in.
    doc.setValue("Usuario", "AutoPass",
                 vgMaquina.AutoLogin ? MD5(vgUserLogado.Pass + vgMaquina.NomeMaquina) : QString());

    SaveIniFile(path, doc);
}

void GravaDashBoardOnline()
{
    QMutexLocker lock(&ConfigFileLock());
    const QString path = ConfigFilePath();
    IniDocument doc = loadForRewrite(path);
    doc.setValue("DashBoard", "Online", flagText(true));
    SaveIniFile(path, doc);
}

std::optional<QString> ReadConfigValue(const QString &section, const QString &key)
{
    QMutexLocker lock(&ConfigFileLock());
    const QString path = ConfigFilePath();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return LoadIniFile(path).value(section, key);
}

void WriteConfigValues(const QString &section, const QList<QPair<QString, QString>> &values)
{
    QMutexLocker lock(&ConfigFileLock());
    const QString path = ConfigFilePath();
    IniDocument doc = loadForRewrite(path);
    for (const auto &[key, value] : values)
        doc.setValue(section, key, value);
    SaveIniFile(path, doc);
}

void ReadPerUserSettings()
{
    QMutexLocker lock(&ConfigFileLock());
    if (vgUserLogado.UserLogin.isEmpty())
        return;
    const IniDocument doc = LoadIniFile(ConfigFilePath());
    const TDateTime now = NowDateTime();
    readPerUser(Reader(doc), vgUserLogado.UserLogin, now);
    filterPeriodDefaults(now);
}

QString PerUserKey(const QString &login, const QString &suffix)
{
    return escapedLogin(login) + suffix;
}

void RemoveStaleConfigTemporaries()
{
    QMutexLocker lock(&ConfigFileLock()); // no save of this process runs meanwhile
    const QFileInfo config(ConfigFilePath());
    const QDir dir = config.absoluteDir();
    // QSaveFile's name for its temporary: the file's own name, a dot and six letters or
    // digits.
    const QRegularExpression temporary(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(config.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const qint64 now = QDateTime::currentSecsSinceEpoch(); // file times are real time
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!temporary.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || now - st.st_mtime < StaleTemporaryAgeSeconds)
            continue;
        ::unlink(path.constData());
    }
}
