/*
 * Gives the time from a replaceable clock; the replacement runs with the mutex held, so it must
 * not call these functions itself.
 */
#include "Clock.h"

#include <QMutex>

namespace {
QMutex clockMutex;
std::function<QDateTime()> clockOverride;
} // namespace

QDateTime CurrentDateTime()
{
    QMutexLocker lock(&clockMutex);
    return clockOverride ? clockOverride() : QDateTime::currentDateTime();
}

QDate CurrentDate()
{
    return CurrentDateTime().date();
}

void SetClock(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&clockMutex);
    clockOverride = std::move(clock);
}
