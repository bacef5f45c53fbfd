#include "TestEnvironment.h"

#include "foundation/Clock.h"
#include "foundation/uConfigIni.h"
#include "foundation/uGlobalVars.h"

ScopedConfigFile::ScopedConfigFile()
{
    SetConfigFilePath(path());
    ResetSessionVars();
}

ScopedConfigFile::~ScopedConfigFile()
{
    SetConfigFilePath(QString());
    ResetSessionVars();
}

QString ScopedConfigFile::path() const
{
    return m_dir.filePath(QStringLiteral("Config.ini"));
}

ScopedClock::ScopedClock(const QDateTime &now)
{
    SetClock([now] { return now; });
}

ScopedClock::~ScopedClock()
{
    SetClock({});
}
