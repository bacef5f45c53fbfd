/*
 * Cleans, validates and reformats short texts, and reports bad input through return values. The
 * validators trim first and then rely on parseInteger or on the date parsers, where unreadableDate
 * marks a failed read. The phone and document masks first reduce their input to digits, and money
 * text passes through LimpaPonto before it becomes an SQL number. The date unit in turn calls Trim
 * and ReadDigits from here, so a change to either also alters how dates are read.
 */
#include "uFunc.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "RtfCodec.h"
#include "uDateUtils.h"

#include <QCryptographicHash>
#include <QSysInfo>
#include <QTextBoundaryFinder>

#include <limits>

namespace {

// The stand-in value of the validators for text that does not read as a date. Computed
// on first use rather than at static initialisation, where it would depend on the order in
// which the units of the program happen to be initialised.
TDateTime unreadableDate()
{
    static const TDateTime value = EncodeDate(1800, 1, 1);
    return value;
}

// Expects trimmed text and sets value on success alone. The sign comes before the base prefix, so
// "-$FF" is -255; a sign or prefix with no digits after it fails.
bool parseInteger(const QString &text, qint64 &value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    int base = 10;
    const QStringView rest = QStringView(text).mid(i);
    if (rest.startsWith(u'$') || rest.startsWith(u'x', Qt::CaseInsensitive)) {
        base = 16;
        i += 1;
    } else if (rest.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return false;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        if (d < 0)
            return false;
        v = v * base + d;
        // Testing inside the loop keeps v far from qint64 overflow however long the text is. The
        // limit is one above the 32-bit maximum so that the digits of -2147483648 get through; the
        // check after the sign then refuses +2147483648.
        if (v > qint64(std::numeric_limits<qint32>::max()) + 1)
            return false;
    }
    v = negative ? -v : v;
    if (v > std::numeric_limits<qint32>::max() || v < std::numeric_limits<qint32>::min())
        return false;
    value = v;
    return true;
}

} // namespace

QString Trim(const QString &text)
{
    qsizetype start = 0, end = text.size();
    // Tabs, line breaks and other control characters go too; a no-break space (U+00A0) stays.
    while (start < end && text.at(start).unicode() <= 0x20)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(start, end - start);
}

int CharacterCount(const QString &text)
{
    int count = 0;
    // A surrogate pair counts once, and so does a lone half.
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return count;
}

QString CutText(const QString &text, int characters)
{
    if (characters <= 0)
        return {};
    if (text.size() <= characters) // each unit is at most one character
        return text;
    // The last end of a user-perceived character that keeps the count within the limit.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    int count = 0;
    qsizetype from = 0;
    // Whole clusters are kept or dropped: "e" plus a combining accent is two code points, so a
    // limit of 1 gives an empty text. toNextBoundary returns -1 past the end, which stops the
    // loop.
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
        count += CharacterCount(text.mid(from, at - from));
        if (count > characters)
            break;
        cut = at;
        from = at;
    }
    return text.left(cut);
}

bool TryStrToInt(const QString &text, int &value)
{
    qint64 v = 0;
    if (!parseInteger(Trim(text), v))
        return false;
    value = int(v);
    return true;
}

bool IsInteger(const QString &Texto)
{
    qint64 value = 0;
    // -9999999 is refused here although TryStrToInt accepts it.
    return parseInteger(Trim(Texto), value) && value != -9999999;
}

bool IsData(const QString &vpDataTexto)
{
    const QString text = Trim(vpDataTexto);
    if (text.isEmpty())
        return false;
    return StrToDateDef(text, unreadableDate()) != unreadableDate();
}

bool IsDataTime(const QString &vpDataTexto)
{
    if (Trim(vpDataTexto).isEmpty())
        return false;
    if (StrToDateDef(vpDataTexto, unreadableDate()) != unreadableDate())
        return true;
    // A text with a time needs both seconds and a full year here: "01/02/2024 10:30" is refused
    // although TryStrToDateTime reads it. The length is that of the untrimmed text.
    if (vpDataTexto.count(u'/') != 2 || vpDataTexto.count(u':') != 2 || vpDataTexto.size() > 19)
        return false;
    return StrToDateTimeDef(vpDataTexto, unreadableDate()) != unreadableDate();
}

// The number of digits picks the layout: 12345678 becomes "27 1234-5678", and lengths outside 8 to
// 11 come back as bare digits.
QString MaskTEL(const QString &vpTel)
{
    const QString n = StrToNumeros(vpTel);
    switch (n.size()) {
    case 8:
        return QStringLiteral("27 ") + n.left(4) + u'-' + n.mid(4, 4);
    case 9:
        return QStringLiteral("27 ") + n.left(5) + u'-' + n.mid(5, 4);
    case 10:
        return n.left(2) + u' ' + n.mid(2, 4) + u'-' + n.mid(6, 4);
    case 11:
        return n.left(2) + u' ' + n.mid(2, 5) + u'-' + n.mid(7, 4);
    default:
        return n;
    }
}

// Only the length is looked at, not the check digits: 12345678901 becomes "123.456.789-01".
QString MaskCNPJCPF(const QString &vpStr)
{
    const QString n = StrToNumeros(vpStr);
    if (n.size() == 11)
        return n.left(3) + u'.' + n.mid(3, 3) + u'.' + n.mid(6, 3) + u'-' + n.mid(9, 2);
    if (n.size() == 14)
        return n.left(2) + u'.' + n.mid(2, 3) + u'.' + n.mid(5, 3) + u'/' + n.mid(8, 4) + u'-' +
               n.mid(12, 2);
    return n;
}

// The input must use a decimal comma, since points are dropped as thousands separators: "R$
// 1.234,56" gives "1234.56", but "12.50" would give "1250". An empty text gives "0.00".
QString StrToVrSQL(const QString &vpString)
{
    return LimpaPonto(Trim(vpString)).replace(u',', u'.');
}

// Takes the code from a list entry: "4 - Suporte" gives "4".
QString PegaID(const QString &vpTexto)
{
    const qsizetype dash = vpTexto.indexOf(u'-');
    if (dash < 0)
        return {};
    return Trim(vpTexto.left(dash));
}

int ContaPalavra(const QString &ASeparador, const QString &ALinha)
{
    QString text = ALinha;
    if (!ASeparador.isEmpty())
        text.replace(ASeparador, QStringLiteral("\n"), Qt::CaseInsensitive);
    // Lines as a string list counts them: CR, LF and CR LF each end a line, and a final
    // line break does not start another one.
    int lines = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text.at(i) != u'\r' && text.at(i) != u'\n')
            ++i;
        ++lines;
        if (i < text.size() && text.at(i) == u'\r')
            ++i;
        if (i < text.size() && text.at(i) == u'\n')
            ++i;
    }
    // The result is one above the number of lines: "a;b;c" split at ";" gives 4, and an empty text
    // gives 1.
    return lines + 1;
}

QString Buscar_Trocar(const QString &Texto, const QString &Buscar, const QString &Trocar)
{
    if (Buscar.isEmpty())
        return Texto;
    QString text = Texto;
    if (Trocar.contains(Buscar)) {
        // Replacing again from the start would never end: one pass, left to right,
        // never looking into the text just put in.
        return text.replace(Buscar, Trocar);
    }
    // Replace the first occurrence and look again from the start. Nothing before the
    // place of the last replacement (less the length of the searched text) can match,
    // so the search resumes there.
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(Buscar, from);
        if (at < 0)
            return text;
        text.replace(at, Buscar.size(), Trocar);
        // Stepping back catches a match formed by the join: removing "ab" from "aabb" at position
        // 1 leaves "ab", and the search restarts at 0 and removes that too.
        from = qMax<qsizetype>(0, at - Buscar.size() + 1);
    }
}

int ContaCaracter(const QString &Texto, const QString &caracter)
{
    if (caracter.size() != 1)
        return 0;
    return int(Texto.count(caracter.at(0)));
}

// Signs and separators are lost: "-1,50" gives "150".
QString StrToNumeros(const QString &vpString)
{
    QString out;
    for (const QChar c : Trim(vpString))
        if (c >= u'0' && c <= u'9')
            out += c;
    return out;
}

// Rewrites the text of a whole statement, each step working on the result of the one before. In
// "('a','','')" the empty literal before a comma goes first, giving "('a',Null,'')", then the one
// before the bracket, giving "('a',Null,Null)".
QString LimpaSql(const QString &vpSql)
{
    QString s = vpSql;
    s = Buscar_Trocar(s, QStringLiteral("`"), QStringLiteral("\""));
    s = Buscar_Trocar(s, QStringLiteral("´"), QStringLiteral("\""));
    s = Buscar_Trocar(s, QStringLiteral("'Null,"), QStringLiteral("Null,"));
    s = Buscar_Trocar(s, QStringLiteral("'',"), QStringLiteral("Null,"));
    s = Buscar_Trocar(s, QStringLiteral("'')"), QStringLiteral("Null)"));
    s = Buscar_Trocar(s, QStringLiteral(",''"), QStringLiteral(",Null"));
    s = Buscar_Trocar(s, QStringLiteral(",'',"), QStringLiteral(",Null,"));
    return s;
}

QString LimpaPonto(const QString &Texto)
{
    QString s = Trim(Texto);
    s.remove(u'.');
    s.remove(u'R'); // case-sensitive: an upper-case R inside a word goes too
    s.remove(u'$');
    // Trimmed again because removing "R$" from "R$ 10,00" leaves a leading blank.
    s = Trim(s);
    return s.isEmpty() ? QStringLiteral("0,00") : s;
}

QString LimpaAspas(const QString &vpTexto)
{
    return Trim(Trim(vpTexto).replace(u'\'', u'"'));
}

QString StrToNoAcento(const QString &Texto)
{
    // The two strings pair up by position and must keep equal lengths, or to.at() would read past
    // the end. An accent stored as a separate combining mark is not matched and stays.
    static const QString from = QStringLiteral("áéíóúàèìòùâêîôûäëïöüãõñçÁÉÍÓÚÀÈÌÒÙÂÊÎÔÛÄËÏÖÜÃÕÑÇ§");
    static const QString to = QStringLiteral("aeiouaeiouaeiouaeiouaoncAEIOUAEIOUAEIOUAEIOUAONCº");
    QString out = Texto;
    for (QChar &c : out) {
        const qsizetype at = from.indexOf(c);
        if (at >= 0)
            c = to.at(at);
    }
    return out;
}

int HoraToMinutos(TDateTime Hora)
{
    // The day part is ignored and seconds are cut off: 1.5 gives 720.
    return MillisecondsOfDay(Hora) / 60000;
}

QString AbreviaMinutos(int Min)
{
    if (Min < 60)
        return QString::number(Min) + u'm';
    if (Min % 60 == 0)
        return QString::number(Min / 60) + u'h';
    // The comma parts hours from minutes and is no decimal sign: 90 gives "1,30m".
    return QString::number(Min / 60) + u',' + QString::number(Min % 60) + u'm';
}

QString MD5(const QString &S)
{
    // The text goes in as 7-bit ASCII: every character above U+007F becomes "?".
    QByteArray bytes;
    bytes.reserve(S.size());
    for (const QChar c : S)
        bytes.append(c.unicode() > 0x7F ? '?' : char(c.unicode()));
    // Gives 32 upper-case hexadecimal digits, so a comparison with a lower-case digest must ignore
    // case.
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QString fcMaq_Nome()
{
    return QSysInfo::machineHostName().left(255);
}

QString RichtToStr(const QString &Texto)
{
    // Converting before cutting keeps RTF control words from using up the 255 characters.
    return CutText(RtfToPlainText(Texto), 255);
}

// Neither the bounds nor overflow is tested: the caller keeps the range inside the text and count
// at 9 or less. On failure out holds the digits read so far, so "12a" leaves 12.
bool ReadDigits(const QString &text, qsizetype at, qsizetype count, int &out)
{
    out = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        out = out * 10 + (c - u'0');
    }
    return true;
}

void ReleaseFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
