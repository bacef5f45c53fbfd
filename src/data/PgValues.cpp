/*
 * Converts values between the server's text and the text the program shows, in both directions. A
 * column's type OID is first reduced to a field type, and that type picks the branch in each
 * direction. Reading tries a quick rearrangement of the bytes for dates and timestamps, then
 * general parsing, and text that still makes no sense as a date or time is passed on unchanged.
 * Writing is strict instead: blank input becomes NULL and a value that fails its type's check
 * raises a DbError. The functions keep no state between calls apart from compiled patterns.
 */
#include "PgValues.h"

#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"

#include <QRegularExpression>

namespace PgValues {

namespace {

// Type OIDs of the server's built-in types.
enum : unsigned {
    BoolOid = 16,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    MoneyOid = 790,
    BpcharOid = 1042,
    VarcharOid = 1043,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestamptzOid = 1184,
    NumericOid = 1700,
};

// Being noreturn, it lets the branches of toServer carry on after a failed check without a return
// of their own. The state is the five-character SQLSTATE the error carries, and the message names
// the field and quotes the rejected text.
[[noreturn]] void unreadable(const char *state, const QString &what, const FieldDef &field,
                             const QString &text)
{
    throw DbError(QString::fromLatin1(state),
                  QStringLiteral("%1 inválido em %2: '%3'").arg(what, field.name, text));
}

// Takes its argument by value, so the replacement works on a copy. Every point is changed, so
// thousands separators must be gone before the call.
QString decimalComma(QString s)
{
    return s.replace(u'.', u',');
}

} // namespace

// An OID not listed gives Other, whose values fromServer hands over untouched. Timestamps with and
// without a time zone share one type, so any offset the server writes is not shown.
FieldType typeOfOid(unsigned oid)
{
    switch (oid) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return FieldType::Integer;
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return FieldType::Float;
    case MoneyOid:
        return FieldType::Money;
    case BpcharOid:
    case VarcharOid:
    case TextOid:
        return FieldType::Text;
    case DateOid:
        return FieldType::Date;
    case TimeOid:
        return FieldType::Time;
    case TimestampOid:
    case TimestamptzOid:
        return FieldType::Timestamp;
    case BoolOid:
        return FieldType::Boolean;
    default:
        return FieldType::Other;
    }
}

namespace {

// The common forms read without the general date parser, which costs far more than the
// rest of a row: "yyyy-mm-dd" and "yyyy-mm-dd hh:mm:ss[...]" with plain digits become
// "dd/mm/yyyy" and "dd/mm/yyyy hh:mm:ss" (the time left out at midnight). Anything else
// (another length of year, infinity) goes the long way.
std::optional<QString> isoToBrazilian(const QString &s, bool withTime)
{
    // Nineteen characters reach the end of the seconds. A timestamp may be longer and its tail is
    // ignored, so "2024-03-05 14:30:00.9+00" gives "05/03/2024 14:30:00", cut and not rounded. A
    // date must be exactly ten.
    const qsizetype need = withTime ? 19 : 10;
    if (s.size() < need || (!withTime && s.size() != 10))
        return std::nullopt;
    auto digits = [&](qsizetype at, qsizetype count, int &out) {
        return ReadDigits(s, at, count, out);
    };
    int y, mo, d, h = 0, mi = 0, se = 0;
    // The length test above makes these fixed positions valid, and the short-circuit order means
    // the calendar check sees only numbers that were really read.
    if (!digits(0, 4, y) || s.at(4) != u'-' || !digits(5, 2, mo) || s.at(7) != u'-' ||
        !digits(8, 2, d) || !QDate::isValid(y, mo, d))
        return std::nullopt;
    if (withTime &&
        (s.at(10) != u' ' || !digits(11, 2, h) || s.at(13) != u':' || !digits(14, 2, mi) ||
         s.at(16) != u':' || !digits(17, 2, se) || !QTime::isValid(h, mi, se)))
        return std::nullopt;
    QString out;
    out.reserve(19);
    out += s.mid(8, 2);
    out += u'/';
    out += s.mid(5, 2);
    out += u'/';
    out += s.left(4);
    if (h || mi || se) {
        out += u' ';
        out += s.mid(11, 8);
    }
    return out;
}

// The same straight from the server's bytes, with no text made on the way: a date is
// the commonest value of a long result.
std::optional<QString> isoBytesToBrazilian(const char *raw, int length, bool withTime)
{
    const int need = withTime ? 19 : 10;
    if (length < need || (!withTime && length != 10))
        return std::nullopt;
    const auto digit = [raw](int at) { return raw[at] >= '0' && raw[at] <= '9'; };
    const auto number = [raw](int at, int count) {
        int n = 0;
        for (int i = 0; i < count; ++i)
            n = n * 10 + (raw[at + i] - '0');
        return n;
    };
    static constexpr int dateDigits[] = {0, 1, 2, 3, 5, 6, 8, 9};
    static constexpr int timeDigits[] = {11, 12, 14, 15, 17, 18};
    // The digits are checked before number() runs, because it subtracts '0' from each byte without
    // testing it.
    for (int at : dateDigits)
        if (!digit(at))
            return std::nullopt;
    if (raw[4] != '-' || raw[7] != '-' || !QDate::isValid(number(0, 4), number(5, 2), number(8, 2)))
        return std::nullopt;
    bool midnight = true;
    if (withTime) {
        for (int at : timeDigits)
            if (!digit(at))
                return std::nullopt;
        if (raw[10] != ' ' || raw[13] != ':' || raw[16] != ':' ||
            !QTime::isValid(number(11, 2), number(14, 2), number(17, 2)))
            return std::nullopt;
        midnight = number(11, 2) == 0 && number(14, 2) == 0 && number(17, 2) == 0;
    }
    // dd/mm/yyyy[ hh:mm:ss]
    static constexpr int order[] = {8, 9, -1, 5, 6, -1, 0, 1, 2, 3};
    // The string starts uninitialized, so every position must be written: the first loop fills 0
    // to 9 and the midnight test decides both the length and whether 10 to 18 are filled. For
    // "2024-03-05" the source positions 8, 9, slash, 5, 6, slash, 0 to 3 give "05/03/2024".
    QString out(midnight ? 10 : 19, Qt::Uninitialized);
    QChar *o = out.data();
    for (int i = 0; i < 10; ++i)
        o[i] = order[i] < 0 ? QChar(u'/') : QChar(char16_t(raw[order[i]]));
    if (!midnight) {
        o[10] = u' ';
        for (int i = 11; i < 19; ++i)
            o[i] = QChar(char16_t(raw[i]));
    }
    return out;
}

} // namespace

// The quick path answers before any QString is built from the bytes. When it declines, the text is
// decoded as UTF-8 and the switch handles it by type.
QString fromServer(FieldType type, unsigned oid, const char *raw, int length)
{
    if (type == FieldType::Date || type == FieldType::Timestamp)
        if (auto fast = isoBytesToBrazilian(raw, length, type == FieldType::Timestamp))
            return std::move(*fast);
    const QString s = QString::fromUtf8(raw, length);
    switch (type) {
    case FieldType::Text:
        // Only char(n) is padded with blanks to its declared width; in varchar and text the outer
        // spaces are data and stay.
        return oid == BpcharOid ? Trim(s) : s;
    case FieldType::Money: {
        // lc_monetary C: "$1,234.56" or "-$1,234.56".
        QString digits;
        // Dropping the currency sign and the grouping commas first leaves a single point to
        // convert: "-$1,234.56" becomes "-1234.56", then "-1234,56".
        for (const QChar c : s)
            if (c.isDigit() || c == u'.' || c == u'-')
                digits += c;
        return decimalComma(digits);
    }
    case FieldType::Float:
        return decimalComma(s);
    case FieldType::Date: {
        if (const auto fast = isoToBrazilian(s, false))
            return *fast;
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : s;
    }
    case FieldType::Time: {
        // Eight characters leave out fractions and any offset, so "14:30:05.25" reads as
        // "14:30:05".
        const QTime t = QTime::fromString(s.left(8), QStringLiteral("HH:mm:ss"));
        return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : s;
    }
    case FieldType::Timestamp: {
        // "yyyy-mm-dd hh:mm:ss[.ffffff][+zz]": to the second, time left out at midnight.
        if (const auto fast = isoToBrazilian(s, true))
            return *fast;
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        const QTime t = QTime::fromString(s.mid(11, 8), QStringLiteral("HH:mm:ss"));
        if (!d.isValid() || !t.isValid())
            return s; // infinity and the like stay as the server wrote them
        return DateTimeToStr(EncodeDateTime(d, t));
    }
    case FieldType::Boolean:
        // The server writes booleans as "t" or "f"; anything but "t" shows as False.
        return s == u"t" ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Integer:
    case FieldType::Other:
        return s;
    }
    return s;
}

// The blank test comes before the switch, so an empty or all-space entry is NULL for every type,
// text included.
Value toServer(const FieldDef &field, const QString &text)
{
    const QString t = Trim(text);
    if (t.isEmpty())
        return std::nullopt;
    switch (field.type) {
    case FieldType::Date: {
        TDateTime v = 0;
        if (!TryStrToDateTime(t, v))
            unreadable("22007", QStringLiteral("Data"), field, t);
        // A time typed into a date field is accepted by the parser and dropped here.
        return ToQDate(v).toString(Qt::ISODate);
    }
    case FieldType::Timestamp: {
        TDateTime v = 0;
        if (!TryStrToDateTime(t, v))
            unreadable("22007", QStringLiteral("Data/hora"), field, t);
        const QDateTime dt = ToQDateTime(v);
        return dt.date().toString(Qt::ISODate) + u' ' +
               dt.time().toString(QStringLiteral("HH:mm:ss"));
    }
    case FieldType::Time: {
        static const QRegularExpression re(
            QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
        const auto m = re.match(t);
        // Seconds are optional: a missing third group is an empty string, which toInt reads as 0,
        // so "9:05" becomes "09:05:00". The pattern lets "25:00" through, but QTime then finds it
        // invalid and it is refused.
        const QTime time = m.hasMatch() ? QTime(m.captured(1).toInt(), m.captured(2).toInt(),
                                                m.captured(3).toInt())
                                        : QTime();
        if (!time.isValid())
            unreadable("22007", QStringLiteral("Hora"), field, t);
        return time.toString(QStringLiteral("HH:mm:ss"));
    }
    case FieldType::Money: {
        const QString amount = StrToVrSQL(t);
        static const QRegularExpression re(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
        // Checks the converted amount, not the typed one: an optional minus, digits and at most
        // one decimal part after a point. The error still quotes what the user typed.
        if (!re.match(amount).hasMatch())
            unreadable("22P02", QStringLiteral("Valor"), field, t);
        return amount;
    }
    case FieldType::Integer: {
        int v = 0;
        if (!TryStrToInt(t, v))
            unreadable("22P02", QStringLiteral("Número"), field, t);
        return QString::number(v);
    }
    case FieldType::Float: {
        const QString n = QString(t).replace(u',', u'.');
        bool ok = false;
        // The parse is only a test. The text itself is returned, so digits beyond a double's
        // precision survive. "1.234,56" turns into "1.234.56" and is refused, so grouping points
        // are not accepted here.
        n.toDouble(&ok);
        if (!ok)
            unreadable("22P02", QStringLiteral("Número"), field, t);
        return n;
    }
    case FieldType::Boolean: {
        // Lower-casing first lets the "True" and "False" produced by fromServer be read back.
        const QString l = t.toLower();
        if (l == u"true" || l == u"t" || l == u"1" || l == u"s")
            return QStringLiteral("true");
        if (l == u"false" || l == u"f" || l == u"0" || l == u"n")
            return QStringLiteral("false");
        unreadable("22P02", QStringLiteral("Valor lógico"), field, t);
    }
    case FieldType::Text:
    case FieldType::Other: {
        // The server's texts cannot hold a NUL, and the client library would cut the
        // value there without a word.
        if (t.contains(QChar(0)))
            unreadable("22021", QStringLiteral("Texto"), field, QString(t).replace(QChar(0), u' '));
        QString s = t;
        // The change is permanent: "d'água" is stored with a double quote, and reading does not
        // restore the apostrophe.
        s.replace(u'\'', u'"').replace(u'`', u'"').replace(QChar(0x00B4), u'"');
        return s;
    }
    }
    return t;
}

// The cast pairs with the plain decimal toServer returns, so the two must change together. For n =
// 3 a money field gives "$3::numeric::money" and other types give "$3".
QString placeholder(const FieldDef &field, int n)
{
    const QString p = u'$' + QString::number(n);
    return field.type == FieldType::Money ? p + QStringLiteral("::numeric::money") : p;
}

} // namespace PgValues
