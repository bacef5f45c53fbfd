#pragma once

// The one source of "now" for the whole program. Tests replace it to stand at a fixed
// moment; production always reads the system clock.

#include <QDateTime>

#include <functional>

QDateTime CurrentDateTime();
QDate CurrentDate();

// Replaces the clock; an empty function restores the system clock.
void SetClock(std::function<QDateTime()> clock);
