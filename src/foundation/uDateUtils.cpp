/*
 * Converts between day-count doubles, Qt dates and Brazilian text. Values going out pass through
 * split, which rounds them to whole days and milliseconds; dates coming in pass through join by
 * way of EncodeDateTime, so the two must stay inverses, negative values included. Date-time text
 * is tried first in its fixed-width form and then against a tolerant pattern. The public parsers
 * leave their result untouched on failure. The program clock decides a missing or short year.
 */
#include "uDateUtils.h"

#include "Clock.h"
#include "uFunc.h"

#include <QRegularExpression>

#include <cmath>

namespace {

constexpr qint64 msPerDay = 86400000;
// 30/12/1899 as a Julian day. Built at compile time: QDate(1899, 12, 30) would run at
// static initialisation, and another unit's initialiser that converts a date before this
// one has run would count from an empty date.
constexpr QDate dayZero = QDate::fromJulianDay(2415019);

struct Parts {
    qint64 days; // calendar days from 30/12/1899
    qint64 ms;   // milliseconds into that day
};

// modf cuts towards zero and signs both parts, so the fraction is made positive: -1.25 becomes day
// -1 and 21600000 ms, which is 29/12/1899 06:00.
Parts split(TDateTime value)
{
    double whole = 0;
    const double fraction = std::modf(value, &whole);
    Parts p{qint64(whole), std::llround(std::fabs(fraction) * double(msPerDay))};
    if (p.ms >= msPerDay) { // rounding reached the next midnight
        p.ms -= msPerDay;
        p.days += 1;
    }
    return p;
}

// Before day zero the fraction is subtracted: day -1 at 06:00 is -1.25, whereas -1 + 0.25 would
// read back as day 0 at 18:00.
TDateTime join(qint64 days, qint64 ms)
{
    const double fraction = double(ms) / double(msPerDay);
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

int expandYear(const QString &digits)
{
    const int year = digits.toInt();
    // Length decides, not value: "0030" is the year 30, "30" goes into the window.
    if (digits.size() > 2)
        return year;
    // The hundred years that begin 50 years before the current year.
    const int first = CurrentDate().year() - 50;
    // With 2025 as the current year the window starts at 1975: "80" gives 1980, while "30" gives
    // 1930, which is below the start and moves to 2030.
    int candidate = first - first % 100 + year;
    if (candidate < first)
        candidate += 100;
    return candidate;
}

bool parseDate(const QString &text, QDate &date)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})/(\\d{1,2})(?:/(\\d{1,4}))?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    const int year = m.capturedLength(3) ? expandYear(m.captured(3)) : CurrentDate().year();
    if (year < 1)
        return false;
    date = QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
    return date.isValid();
}

} // namespace

TDateTime EncodeDate(int year, int month, int day)
{
    return EncodeDateTime(QDate(year, month, day));
}

TDateTime EncodeDateTime(const QDate &date, const QTime &time)
{
    // daysTo returns 0 for an invalid date, so EncodeDate(2023, 2, 30) comes out as 0, the value
    // for "not set".
    return join(dayZero.daysTo(date), time.isValid() ? time.msecsSinceStartOfDay() : 0);
}

TDateTime ToTDateTime(const QDateTime &value)
{
    return EncodeDateTime(value.date(), value.time());
}

QDate ToQDate(TDateTime value)
{
    return dayZero.addDays(split(value).days);
}

QTime ToQTime(TDateTime value)
{
    return QTime::fromMSecsSinceStartOfDay(int(split(value).ms));
}

QDateTime ToQDateTime(TDateTime value)
{
    return QDateTime(ToQDate(value), ToQTime(value));
}

TDateTime NowDateTime()
{
    return ToTDateTime(CurrentDateTime());
}

TDateTime Today()
{
    return EncodeDateTime(CurrentDate());
}

TDateTime DateOf(TDateTime value)
{
    return double(split(value).days);
}

int MillisecondsOfDay(TDateTime value)
{
    return int(split(value).ms);
}

bool TryStrToDate(const QString &text, TDateTime &result)
{
    QDate date;
    if (!parseDate(Trim(text), date))
        return false;
    result = EncodeDateTime(date);
    return true;
}

namespace {

// The program's own full form, "dd/mm/yyyy" or "dd/mm/yyyy hh:nn:ss", as every value read
// from the server arrives: read digit by digit, without the general parser.
bool canonicalDateTime(const QString &text, TDateTime &result)
{
    // The length is settled first because ReadDigits and at() read fixed positions without testing
    // bounds.
    if (text.size() != 10 && text.size() != 19)
        return false;
    auto digits = [&](qsizetype at, qsizetype count, int &out) {
        return ReadDigits(text, at, count, out);
    };
    int d, mo, y, h = 0, mi = 0, se = 0;
    if (!digits(0, 2, d) || text.at(2) != u'/' || !digits(3, 2, mo) || text.at(5) != u'/' ||
        !digits(6, 4, y) || !QDate::isValid(y, mo, d))
        return false;
    if (text.size() == 19 &&
        (text.at(10) != u' ' || !digits(11, 2, h) || text.at(13) != u':' || !digits(14, 2, mi) ||
         text.at(16) != u':' || !digits(17, 2, se) || !QTime::isValid(h, mi, se)))
        return false;
    result = EncodeDateTime(QDate(y, mo, d), QTime(h, mi, se));
    return true;
}

} // namespace

bool TryStrToDateTime(const QString &text, TDateTime &result)
{
    if (canonicalDateTime(text, result))
        return true;
    static const QRegularExpression re(
        QStringLiteral("^(\\S+)(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?)?$"));
    const auto m = re.match(Trim(text));
    if (!m.hasMatch())
        return false;
    QDate date;
    if (!parseDate(m.captured(1), date))
        return false;
    QTime time(0, 0);
    if (m.capturedLength(2)) {
        // Padding on the right turns the fraction into milliseconds: ".5" becomes "500" and ".05"
        // becomes "050", which is 50.
        const QString fraction = m.captured(5).leftJustified(3, u'0');
        time = QTime(m.captured(2).toInt(), m.captured(3).toInt(),
                     m.capturedLength(4) ? m.captured(4).toInt() : 0,
                     m.capturedLength(5) ? fraction.toInt() : 0);
        if (!time.isValid())
            return false;
    }
    result = EncodeDateTime(date, time);
    return true;
}

TDateTime StrToDateDef(const QString &text, TDateTime fallback)
{
    TDateTime value;
    return TryStrToDate(text, value) ? value : fallback;
}

TDateTime StrToDateTimeDef(const QString &text, TDateTime fallback)
{
    TDateTime value;
    return TryStrToDateTime(text, value) ? value : fallback;
}

// A value of 0 prints as 30/12/1899, so a caller that means "not set" by it must test for it
// first.
QString DateToStr(TDateTime value)
{
    return ToQDate(value).toString(QStringLiteral("dd/MM/yyyy"));
}

QString TimeToStr(TDateTime value)
{
    return ToQTime(value).toString(QStringLiteral("HH:mm:ss"));
}

QString DateTimeToStr(TDateTime value)
{
    // Midnight is judged to the millisecond: 00:00:00.400 still prints "00:00:00" after the date.
    if (split(value).ms == 0)
        return DateToStr(value);
    return DateToStr(value) + u' ' + TimeToStr(value);
}

TDateTime StartOfTheMonth(TDateTime value)
{
    const QDate d = ToQDate(value);
    return EncodeDate(d.year(), d.month(), 1);
}

TDateTime EndOfTheMonth(TDateTime value)
{
    const QDate d = ToQDate(value);
    return EncodeDateTime(QDate(d.year(), d.month(), d.daysInMonth()), QTime(23, 59, 59, 999));
}

TDateTime StartOfTheWeek(TDateTime value)
{
    const QDate d = ToQDate(value);
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday): a Wednesday goes back two days and a Sunday
    // six, so Sunday closes the week.
    return EncodeDateTime(d.addDays(1 - d.dayOfWeek()));
}

TDateTime EndOfTheWeek(TDateTime value)
{
    const QDate d = ToQDate(value);
    return EncodeDateTime(d.addDays(7 - d.dayOfWeek()), QTime(23, 59, 59, 999));
}
