#pragma once

// Day-count date-times (TDateTime) and their Brazilian text forms: dd/mm/yyyy and
// dd/mm/yyyy hh:nn:ss. Negative values follow the day-count convention: the whole part
// counts days back from 30/12/1899 and the fraction is still the time of day.

#include "uGlobalVars.h"

#include <QDateTime>

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeDateTime(const QDate &date, const QTime &time = QTime(0, 0));
TDateTime ToTDateTime(const QDateTime &value);

QDate ToQDate(TDateTime value);
QTime ToQTime(TDateTime value); // rounded to the millisecond
QDateTime ToQDateTime(TDateTime value);

TDateTime NowDateTime(); // from the program clock
TDateTime Today();       // today at 00:00

TDateTime DateOf(TDateTime value);
// Milliseconds since midnight of the time-of-day part.
int MillisecondsOfDay(TDateTime value);

// Reads a date: d/m/y with one or two digits for day and month and a year of four
// digits, or of one or two digits placed in the hundred years that begin 50 years
// before the current year; d/m alone means the current year. Blanks around are allowed.
bool TryStrToDate(const QString &text, TDateTime &result);
// A date as above, optionally followed by blanks and a 24-hour time h:n, h:n:s or
// h:n:s.zzz.
bool TryStrToDateTime(const QString &text, TDateTime &result);
TDateTime StrToDateDef(const QString &text, TDateTime fallback);
TDateTime StrToDateTimeDef(const QString &text, TDateTime fallback);

QString DateToStr(TDateTime value);     // dd/mm/yyyy
QString TimeToStr(TDateTime value);     // hh:nn:ss
QString DateTimeToStr(TDateTime value); // dd/mm/yyyy hh:nn:ss, time left out at midnight

TDateTime StartOfTheMonth(TDateTime value); // day 1, 00:00:00.000
TDateTime EndOfTheMonth(TDateTime value);   // last day, 23:59:59.999
TDateTime StartOfTheWeek(TDateTime value);  // Monday, 00:00:00.000
TDateTime EndOfTheWeek(TDateTime value);    // Sunday, 23:59:59.999
