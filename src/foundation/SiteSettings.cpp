#include "SiteSettings.h"

#include "IniDocument.h"
#include "uFunc.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>

#include <memory>

namespace {

struct Entry {
    const char *section;
    const char *key;
    const char *environment;
    QString SiteSettings::*text = nullptr;
    int SiteSettings::*number = nullptr;
    bool blankKeepsDefault = false;
    // A number with a range is refused by name when it is not a number within it; one
    // without keeps its value for anything but a positive number.
    int minimum = 0, maximum = 0;
    const char *unit = "";
};

const Entry entries[] = {
    {"Database", "Name", "ZIMBETA_DB_NAME", &SiteSettings::databaseName},
    {"Database", "Port", "ZIMBETA_DB_PORT", nullptr, &SiteSettings::databasePort},
    {"Database", "User", "ZIMBETA_DB_USER", &SiteSettings::databaseUser, nullptr, true},
    {"Database", "DefaultPassword", "ZIMBETA_DB_PASSWORD", &SiteSettings::defaultPassword},
    {"Database", "AlternatePassword", "ZIMBETA_DB_ALT_PASSWORD", &SiteSettings::alternatePassword},
    {"Database", "SuggestedServer", "ZIMBETA_SUGGESTED_SERVER", &SiteSettings::suggestedServer},
    {"Database", "ConnectTimeout", "ZIMBETA_CONNECT_TIMEOUT", nullptr,
     &SiteSettings::connectTimeoutSeconds},
    {"Database", "StatementTimeout", "ZIMBETA_STATEMENT_TIMEOUT", nullptr,
     &SiteSettings::statementTimeoutSeconds},
    {"Update", "ReleaseFolder", "ZIMBETA_RELEASE_FOLDER", &SiteSettings::releaseFolder},
    {"Update", "PublicKey", "ZIMBETA_UPDATE_KEY", &SiteSettings::updatePublicKey},
    {"Update", "Timeout", "ZIMBETA_UPDATE_TIMEOUT", nullptr, &SiteSettings::updateTimeoutSeconds},
    {"Update", "MaxSize", "ZIMBETA_UPDATE_MAX_SIZE", nullptr, &SiteSettings::updateMaxSizeMB, false,
     1, 4096, "MB"},
    {"Display", "MakerPhone", "ZIMBETA_MAKER_PHONE", &SiteSettings::makerPhone},
    {"Display", "SplashFolder", "ZIMBETA_SPLASH_FOLDER", &SiteSettings::splashFolder},
};

// `source` names where the value came from, for a refusal.
void apply(SiteSettings &s, const Entry &e, const QString &value, const QString &source)
{
    if (e.text) {
        // A blank user name would have the client library log in as the system user.
        if (!(e.blankKeepsDefault && value.trimmed().isEmpty()))
            s.*(e.text) = value;
        return;
    }
    int number = 0;
    if (e.maximum > 0) {
        if (TryStrToInt(value, number) && number >= e.minimum && number <= e.maximum)
            s.*(e.number) = number;
        else
            s.refused << QStringLiteral("%1=%2: fora do intervalo de %3 a %4 (%5); vale %6")
                             .arg(source, value.trimmed().left(40), QString::number(e.minimum),
                                  QString::number(e.maximum), QString::fromLatin1(e.unit),
                                  QString::number(s.*(e.number)));
        return;
    }
    if (TryStrToInt(value, number) && number > 0)
        s.*(e.number) = number; // an unreadable number keeps the default
}

QMutex currentMutex;
std::unique_ptr<SiteSettings> currentSettings;

} // namespace

QString SiteSettings::banner() const
{
    const QString company = QStringLiteral("Norvi Informática - Sistemas Para Automação Comercial");
    if (makerPhone.trimmed().isEmpty())
        return company;
    return company + QStringLiteral(" - ( ") + makerPhone.trimmed() + QStringLiteral(" )");
}

QString SiteSettings::locate()
{
    QStringList candidates;
    const QString named = qEnvironmentVariable("ZIMBETA_CONF");
    if (!named.isEmpty())
        candidates << named;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/zimbeta.conf");
    candidates << QStringLiteral("/etc/zimbeta/zimbeta.conf");
    for (const QString &c : candidates)
        if (QFileInfo(c).isFile())
            return c;
    return {};
}

SiteSettings SiteSettings::load()
{
    SiteSettings s;
    const QString path = locate();
    IniDocument doc;
    try {
        if (!path.isEmpty())
            doc = LoadIniFile(path);
    } catch (const IniReadError &) {
        // The site file is only read, never written: one that cannot be read leaves the
        // built-in defaults, as a missing one does.
    }
    for (const Entry &e : entries) {
        if (const auto value =
                doc.value(QString::fromLatin1(e.section), QString::fromLatin1(e.key)))
            apply(s, e, *value,
                  QStringLiteral("%1 [%2] %3")
                      .arg(QFileInfo(path).fileName(), QString::fromLatin1(e.section),
                           QString::fromLatin1(e.key)));
        if (qEnvironmentVariableIsSet(e.environment))
            apply(s, e, qEnvironmentVariable(e.environment), QString::fromLatin1(e.environment));
    }
    return s;
}

const SiteSettings &SiteSettings::current()
{
    QMutexLocker lock(&currentMutex);
    if (!currentSettings)
        currentSettings = std::make_unique<SiteSettings>(load());
    return *currentSettings;
}

void SiteSettings::reload()
{
    QMutexLocker lock(&currentMutex);
    if (currentSettings)
        *currentSettings = load(); // keep references handed out so far valid
    else
        currentSettings = std::make_unique<SiteSettings>(load());
}
