/*
 * Turns each Windows-1252 byte into one UTF-16 unit, so decoding cannot fail and the text has as
 * many units as the input has bytes.
 */
#include "Cp1252.h"

QChar Cp1252ToUnicode(unsigned char byte)
{
    // 0x80..0x9F differ from Latin-1; the five unassigned positions map to themselves.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // 0x80 takes high[0], while 0xE9 lies outside the range and keeps its value.
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(high[byte - 0x80]);
    return QChar(char16_t(byte));
}

QString DecodeWindows1252(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = Cp1252ToUnicode(static_cast<unsigned char>(bytes.at(i)));
    return out;
}
