/*
 * Steps the caller's counter and looks at the disk on each call, so pictures added or removed
 * during the show count from the next one.
 */
#include "SplashPicture.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString pictureFile(const QDir &folder, int number)
{
    return folder.filePath(QStringLiteral("Splash_%1.jpg").arg(number, 3, 10, QLatin1Char('0')));
}

} // namespace

QString NextSplashPicture(const QString &folder, std::int8_t &number)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    // After 9 comes 0; with 004 missing, 3 becomes 4 and then falls back to 1.
    number = number < 9 ? std::int8_t(number + 1) : std::int8_t(0);
    QString file = pictureFile(dir, number);
    if (QFileInfo(file).isFile())
        return file;
    number = 1;
    file = pictureFile(dir, number);
    // A folder without even the first picture leaves the window black.
    return QFileInfo(file).isFile() ? file : QString();
}
