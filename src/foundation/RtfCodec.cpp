/*
 * Turns RTF markup into calls on a handler in one forward pass. The parser keeps a stack of group
 * states; literal characters, decoded bytes and escapes all go through one function that drops,
 * stores or collects them by the current group's destination. Two buffers lie on the way: \'hh
 * bytes wait for something else to follow, then become characters, and characters wait until the
 * format changes or an event needs them delivered. The buffers have to be emptied in that order
 * before a paragraph end is reported, or text would arrive out of sequence. The plain-text
 * functions run the same parser with a handler that joins the text.
 */
#include "RtfCodec.h"

#include "Cp1252.h"

#include <QHash>
#include <QSet>

#include <cerrno>
#include <iconv.h>

namespace {

// Text; the two tables; a destination whose content is no text; the properties of a
// nested table row, skipped but for the row's end; a Unicode pair, skipped but for its
// Unicode part.
enum class Destination { Text, FontTable, ColorTable, Skip, NestProps, UnicodePair };

// What a group inherits and gives back: "{" pushes a copy of the whole state and "}" drops it, so
// formatting, alignment, fallback length and destination set inside a group end with it.
struct GroupState {
    RtfTextFormat format;
    RtfAlignment alignment = RtfAlignment::Left;
    int unicodeSkip = 1; // characters that follow a \uN as its fallback
    Destination destination = Destination::Text;
};

// Destinations whose content is not document text. "nonesttables" is what a writer
// puts for readers that know no nested tables; this one does.
const QSet<QString> &skippedDestinations()
{
    // Built on the first call and shared afterwards. The lookup is case-sensitive, like every
    // control word comparison here.
    static const QSet<QString> names = {
        "stylesheet", "info",          "pict",       "object",
        "header",     "headerl",       "headerr",    "headerf",
        "footer",     "footerl",       "footerr",    "footerf",
        "footnote",   "fldinst",       "themedata",  "colorschememapping",
        "datastore",  "latentstyles",  "listtable",  "listoverridetable",
        "rsidtbl",    "generator",     "xmlnstbl",   "mmathPr",
        "pgdsctbl",   "filetbl",       "revtbl",     "listtext",
        "pntext",     "pntxta",        "pntxtb",     "bkmkstart",
        "bkmkend",    "userprops",     "docvar",     "xe",
        "tc",         "template",      "nonshppict", "shpinst",
        "sp",         "wgrffmtfilter", "blipuid",    "falt",
        "panose",     "nonesttables",  "datafield"};
    return names;
}

// The Windows code page a font's \fcharset stands for; 0 for the document's.
int CodePageOfCharset(int charset)
{
    // For example, \fcharset204 gives 1251, while \fcharset1 gives 0, which makes
    // Parser::codePage() fall back to the document's code page.
    switch (charset) {
    case 0:
        return 1252;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    default: // 1 (the default) and 2 (symbol) among others
        return 0;
    }
}

// Bytes in Windows code pages turned into text through the C library's converters,
// which know every code page a writer declares (the double-byte ones of East Asia
// too). 1252 is done here; a code page without a converter reads as 1252.
class CodePages {
public:
    CodePages() = default;
    // Copying is barred because the destructor closes the converters; a copy would close the same
    // handles twice.
    CodePages(const CodePages &) = delete;
    CodePages &operator=(const CodePages &) = delete;
    ~CodePages()
    {
        // Failed opens are kept in the table as iconv_t(-1), which must not be passed to
        // iconv_close.
        for (iconv_t cd : std::as_const(m_converters))
            if (cd != iconv_t(-1))
                iconv_close(cd);
    }

    QString decode(const QByteArray &bytes, int codePage)
    {
        iconv_t cd = codePage == 1252 ? iconv_t(-1) : converter(codePage);
        if (cd == iconv_t(-1))
            return Cp1252(bytes);
        // The converter is reused between calls and may have stopped in the middle of a character;
        // this call puts it back into its initial state.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        QString out;
        QByteArray in = bytes;
        char *from = in.data();
        size_t left = size_t(in.size());
        // Each byte yields at most two UTF-16 units.
        QByteArray buffer(qsizetype(left * 4 + 8), Qt::Uninitialized);
        // Each round either finishes, goes on with an emptied buffer, or gives up one input byte,
        // so the loop ends even on bytes that make no sense.
        while (left > 0) {
            char *to = buffer.data();
            size_t room = size_t(buffer.size());
            const size_t done = iconv(cd, &from, &left, &to, &room);
            // room is what iconv left unused, in bytes. With a buffer of 20 bytes and room at 16,
            // 4 bytes were written, which are 2 UTF-16 units. This also keeps what was converted
            // before an error.
            out += QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.constData()),
                                      (buffer.size() - qsizetype(room)) / 2);
            if (done != size_t(-1))
                break;
            if (errno == E2BIG)
                continue;
            // A byte the code page does not know, or a lead byte with no second one: a
            // replacement mark, and on with the next byte.
            out += QChar(QChar::ReplacementCharacter);
            ++from;
            --left;
        }
        return out;
    }

private:
    static QString Cp1252(const QByteArray &bytes)
    {
        QString out;
        for (const char b : bytes)
            out += Cp1252ToUnicode(static_cast<unsigned char>(b));
        return out;
    }
    // Returns iconv_t(-1) when there is no converter. That result is remembered too, so an unknown
    // code page is not looked up again for every run of bytes while the table has space.
    iconv_t converter(int codePage)
    {
        auto found = m_converters.find(codePage);
        if (found != m_converters.end())
            return *found;
        const QByteArray name =
            codePage == 10000 ? QByteArray("MACINTOSH") : "CP" + QByteArray::number(codePage);
        // The byte order is named so that the output does not start with a byte-order mark, which
        // would end up in the text.
        iconv_t cd = codePage > 0 ? iconv_open("UTF-16LE", name.constData()) : iconv_t(-1);
        // A document may name any number; only the first few distinct ones are kept open.
        if (m_converters.size() < 16)
            m_converters.insert(codePage, cd);
        else if (cd != iconv_t(-1)) {
            // A handle that is not in the table would have nobody to close it later, so it is
            // closed now and the bytes read as 1252. Failed code pages take up places in the table
            // as well.
            iconv_close(cd);
            cd = iconv_t(-1);
        }
        return cd;
    }

    QHash<int, iconv_t> m_converters;
};

// Serves for one run: nothing resets the position or the buffers. It holds references to the
// input, the handler and both tables, which must outlive it. The tables fill up while reading, so
// a handler can already look up a font or colour when it receives text.
class Parser {
public:
    Parser(const QString &input, RtfHandler &handler, QList<RtfFont> &fonts,
           QList<RtfColor> &colors)
        : in(input)
        , handler(handler)
        , fonts(fonts)
        , colors(colors)
    {}

    void run()
    {
        // A base state below the document's own group keeps stack.back() valid, even with stray
        // closing braces.
        stack.push_back(GroupState{});
        int depth = 0;
        bool started = false;
        while (pos < in.size()) {
            const QChar c = in.at(pos);
            // Waiting bytes belong to the state before this character, so they are decoded before
            // a brace changes it. A backslash is left to controlSequence(), since it may bring the
            // next byte of the same character.
            if (c != u'\\')
                decodeBytes();
            if (c == u'{') {
                ++pos;
                flush();
                stack.push_back(stack.back());
                ++depth;
                started = true;
                // A fallback does not reach across a group's border, so a count still open is
                // dropped here and at "}".
                pendingSkip = 0;
                groupOpened = true;
                continue;
            }
            if (c == u'}') {
                ++pos;
                flush();
                // Has to come before the pop, as it looks at the destination of the group being
                // closed.
                endGroup();
                if (stack.size() > 1)
                    stack.pop_back();
                pendingSkip = 0;
                if (--depth <= 0 && started)
                    break; // the document ends with its outer group
            } else if (c == u'\\') {
                ++pos;
                controlSequence();
            } else {
                ++pos;
                if (c == u'\r' || c == u'\n' || !started)
                    continue; // line ends in the markup are not text, nor is anything before it
                character(c);
            }
            groupOpened = false;
        }
        // Input that breaks off without its last "}" still has bytes and a run waiting; they are
        // delivered here.
        decodeBytes();
        flush();
    }

private:
    GroupState &state() { return stack.back(); }

    void character(QChar c)
    {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        switch (state().destination) {
        case Destination::Text:
            // A run has one format. The comparison is made when a character arrives, so switching
            // bold on and off again with no text between does not split the run.
            if (!pending.isEmpty() && runFormat != state().format)
                flush();
            runFormat = state().format;
            pending += c;
            break;
        case Destination::FontTable:
            if (c == u';') {
                // The number and code page come from the control words read before the name:
                // {\f2\fcharset238 Arial;} adds font 2, "Arial", 1250.
                fonts.append(RtfFont{fontNumber, fontName.trimmed(), fontCodePage});
                fontName.clear();
            } else {
                fontName += c;
            }
            break;
        case Destination::ColorTable:
            if (c == u';') {
                // Each ";" closes an entry, so the position in the list is the number \cf uses. In
                // "{\colortbl;\red255\green0\blue0;}" the first ";" adds an untouched default
                // colour as 0, and red becomes 1.
                colors.append(color);
                color = RtfColor{};
            }
            break;
        case Destination::Skip:
        case Destination::NestProps:
        case Destination::UnicodePair:
            break;
        }
    }

    // The code page of the text in the current font.
    int codePage()
    {
        // Elsewhere, as in the font table, the current font says nothing about the bytes. A font
        // that is not listed, or is listed with code page 0, also leaves the document's.
        if (state().destination == Destination::Text) {
            const int font = state().format.font;
            if (font >= 0)
                for (const RtfFont &f : fonts)
                    if (f.number == font && f.codePage > 0)
                        return f.codePage;
        }
        return documentCodePage;
    }

    // The \'hh bytes read so far, as text: a double-byte character comes as two.
    void decodeBytes()
    {
        // Must run before anything that changes the group state, because character() files the
        // text under the state it finds.
        if (bytes.isEmpty())
            return;
        const QString text = codePages.decode(bytes, bytesCodePage);
        bytes.clear();
        for (const QChar c : text)
            character(c);
    }

    void endGroup()
    {
        // A font entry may close its group without the final ";".
        if (state().destination == Destination::FontTable && !fontName.trimmed().isEmpty()) {
            fonts.append(RtfFont{fontNumber, fontName.trimmed(), fontCodePage});
            fontName.clear();
        }
    }

    // Called before each paragraph end and line break so that the handler gets events in document
    // order. It does not pass on empty runs.
    void flush()
    {
        if (pending.isEmpty())
            return;
        handler.text(pending, runFormat);
        pending.clear();
    }

    void controlSequence()
    {
        if (pos >= in.size())
            return;
        const QChar c = in.at(pos);
        // Another \'hh may complete a double-byte character, so the bytes keep waiting; anything
        // else ends the sequence.
        if (c != u'\'')
            decodeBytes();
        if (!isAsciiLetter(c)) {
            ++pos;
            controlSymbol(c);
            return;
        }
        const qsizetype start = pos;
        // A word is cut at 32 letters; what follows is then read as text.
        while (pos < in.size() && isAsciiLetter(in.at(pos)) && pos - start < 32)
            ++pos;
        const QString word = in.mid(start, pos - start);
        bool hasParam = false;
        int param = 0;
        const qsizetype paramStart = pos;
        if (pos < in.size() && in.at(pos) == u'-')
            ++pos;
        qint64 value = 0;
        // isDigit() also accepts digits of other scripts, hence the test for ASCII. The limit of
        // 11 characters, sign included, keeps the sum well within 64 bits.
        while (pos < in.size() && in.at(pos).isDigit() && in.at(pos).unicode() < 128 &&
               pos - paramStart < 11) {
            value = value * 10 + (in.at(pos).unicode() - u'0');
            ++pos;
            hasParam = true;
        }
        if (hasParam)
            param = int(in.at(paramStart) == u'-' ? -value : value);
        else
            pos = paramStart; // a lone "-" is text
        // In "\b  x" the first blank is taken here and the second is text.
        if (pos < in.size() && in.at(pos) == u' ')
            ++pos; // the blank that ends a control word belongs to it
        controlWord(word, hasParam, param);
    }

    static bool isAsciiLetter(QChar c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    }

    void controlSymbol(QChar c)
    {
        switch (c.unicode()) {
        case u'\'': {
            const QString hex = in.mid(pos, 2);
            bool ok = hex.size() == 2;
            const int byte = ok ? hex.toInt(&ok, 16) : 0;
            // Two characters are passed over even when they are not hexadecimal, so a broken
            // escape leaves no debris in the text.
            pos = qMin(pos + 2, in.size());
            if (!ok)
                break;
            if (pendingSkip > 0) { // a fallback of a \uN
                --pendingSkip;
                break;
            }
            const int page = codePage();
            if (page != bytesCodePage)
                decodeBytes();
            bytesCodePage = page;
            bytes += char(byte);
            break;
        }
        case u'\\':
        case u'{':
        case u'}':
            character(c);
            break;
        case u'~':
            character(QChar(0x00A0));
            break;
        case u'_':
            character(u'-');
            break;
        case u'*':
            // The mark makes the group it opens a destination a reader may skip; anywhere
            // else it means nothing.
            ignorable = groupOpened;
            return; // keep the mark for the control word that follows
        case u'\r':
        case u'\n':
            paragraph();
            break;
        default: // \- optional hyphen, \| \: and anything unknown
            break;
        }
        ignorable = false;
    }

    void paragraph()
    {
        if (state().destination != Destination::Text)
            return;
        flush();
        // The alignment is the one in force at the paragraph's end, so a \qc anywhere before the
        // mark in the same group applies to the whole paragraph.
        handler.paragraphEnd(state().alignment);
    }

    void special(const QString &text)
    {
        for (const QChar c : text)
            character(c);
    }

    void controlWord(const QString &word, bool hasParam, int param)
    {
        // The \* mark holds for one control word only, so it is taken and cleared at once.
        const bool wasIgnorable = ignorable;
        ignorable = false;
        GroupState &s = state();
        const bool on = !hasParam || param != 0;

        if (s.destination == Destination::UnicodePair) {
            if (word == u"ud")
                s.destination = Destination::Text;
            return;
        }
        if (word == u"nestrow") {
            // The end of a nested row stands in its properties' group, skipped as it is.
            flush();
            if (s.destination == Destination::Text || s.destination == Destination::NestProps)
                handler.paragraphEnd(s.alignment);
            return;
        }
        if (s.destination == Destination::NestProps)
            return;
        if (word == u"fonttbl") {
            s.destination = Destination::FontTable;
            return;
        }
        if (word == u"colortbl") {
            s.destination = Destination::ColorTable;
            return;
        }
        // Tested ahead of the font table's own words, so that \falt or \panose inside a font entry
        // skips its group instead of adding to the font's name.
        if (skippedDestinations().contains(word)) {
            s.destination = Destination::Skip;
            return;
        }
        // Raw data may contain braces and backslashes, so it is jumped over even inside a skipped
        // group; that is why this stands before the test for Skip. The end of the input caps the
        // jump.
        if (word == u"bin") {
            flush();
            pos = qMin(pos + qMax(param, 0), in.size());
            return;
        }
        if (s.destination == Destination::FontTable) {
            if (word == u"f") {
                fontNumber = param;
                fontCodePage = 0;
                fontCodePageFromCpg = false;
            } else if (word == u"fcharset") {
                // A \cpg wins over \fcharset whichever comes first: \cpg1251\fcharset0 and
                // \fcharset0\cpg1251 both give 1251.
                if (fontCodePage == 0 || !fontCodePageFromCpg)
                    fontCodePage = CodePageOfCharset(param);
            } else if (word == u"cpg") {
                fontCodePage = qMax(param, 0);
                fontCodePageFromCpg = true;
            } else if (wasIgnorable)
                s.destination = Destination::Skip;
            return;
        }
        if (s.destination == Destination::ColorTable) {
            if (word == u"red")
                color.red = param;
            else if (word == u"green")
                color.green = param;
            else if (word == u"blue")
                color.blue = param;
            // Red starts at -1, which marks the default colour. An entry that names only green or
            // blue is a real colour, so \green128 gives 0, 128, 0.
            if (color.red < 0 && (word == u"green" || word == u"blue"))
                color.red = 0;
            return;
        }
        if (s.destination == Destination::Skip)
            return;

        // Only groups with the Text destination get this far. Table cells become tabs and a row's
        // end a paragraph, \pard resets the alignment but not the format, \plain does the reverse,
        // and \fs without a usable size means 24 half points.
        if (word == u"ansicpg")
            documentCodePage = param > 0 ? param : 1252;
        else if (word == u"mac")
            documentCodePage = 10000;
        else if (word == u"pc")
            documentCodePage = 437;
        else if (word == u"pca")
            documentCodePage = 850;
        else if (word == u"upr")
            s.destination = Destination::UnicodePair;
        else if (word == u"nesttableprops")
            s.destination = Destination::NestProps;
        else if (word == u"par" || word == u"sect" || word == u"page" || word == u"row")
            paragraph();
        else if (word == u"line")
            flush(), handler.lineBreak();
        else if (word == u"tab" || word == u"cell" || word == u"nestcell")
            character(u'\t');
        else if (word == u"u") {
            character(QChar(char16_t(param < 0 ? param + 65536 : param)));
            // Set after the character is passed on, or the character would be skipped as its own
            // fallback.
            pendingSkip = s.unicodeSkip;
        } else if (word == u"uc")
            s.unicodeSkip = qMax(param, 0);
        else if (word == u"pard")
            s.alignment = RtfAlignment::Left;
        else if (word == u"plain")
            s.format = RtfTextFormat{};
        else if (word == u"b")
            s.format.bold = on;
        else if (word == u"i")
            s.format.italic = on;
        else if (word == u"ul")
            s.format.underline = on;
        else if (word == u"ulnone")
            s.format.underline = false;
        else if (word == u"strike")
            s.format.strikeOut = on;
        else if (word == u"f")
            s.format.font = param;
        else if (word == u"fs")
            s.format.halfPoints = param > 0 ? param : 24;
        else if (word == u"cf")
            s.format.color = qMax(param, 0);
        else if (word == u"ql")
            s.alignment = RtfAlignment::Left;
        else if (word == u"qc")
            s.alignment = RtfAlignment::Center;
        else if (word == u"qr")
            s.alignment = RtfAlignment::Right;
        else if (word == u"qj")
            s.alignment = RtfAlignment::Justify;
        else if (word == u"emdash")
            special(QStringLiteral("\u2014"));
        else if (word == u"endash")
            special(QStringLiteral("\u2013"));
        else if (word == u"bullet")
            special(QStringLiteral("\u2022"));
        else if (word == u"lquote")
            special(QStringLiteral("\u2018"));
        else if (word == u"rquote")
            special(QStringLiteral("\u2019"));
        else if (word == u"ldblquote")
            special(QStringLiteral("\u201C"));
        else if (word == u"rdblquote")
            special(QStringLiteral("\u201D"));
        else if (word == u"emspace" || word == u"enspace" || word == u"qmspace")
            special(QStringLiteral(" "));
        else if (wasIgnorable)
            s.destination = Destination::Skip; // an ignorable destination we do not know
    }

    const QString &in;
    RtfHandler &handler;
    QList<RtfFont> &fonts;
    QList<RtfColor> &colors;
    QList<GroupState> stack;
    qsizetype pos = 0;
    bool ignorable = false;
    bool groupOpened = false; // nothing read since the last "{"
    int pendingSkip = 0;
    int documentCodePage = 1252;
    CodePages codePages;
    QByteArray bytes; // \'hh bytes not yet decoded, in bytesCodePage
    int bytesCodePage = 1252;
    int fontCodePage = 0;
    bool fontCodePageFromCpg = false;
    // Text in runFormat that the handler has not received yet.
    QString pending;
    RtfTextFormat runFormat;
    int fontNumber = 0;
    QString fontName;
    RtfColor color;
};

// Ignores formatting. It remembers whether the last event was a paragraph end, so that
// RtfToPlainText() can tell that line break from one made by \line, which is kept.
class PlainTextCollector : public RtfHandler {
public:
    void text(const QString &text, const RtfTextFormat &) override
    {
        out += text;
        endsWithParagraph = false;
    }
    void paragraphEnd(RtfAlignment) override
    {
        out += u'\n';
        endsWithParagraph = true;
    }
    void lineBreak() override
    {
        out += u'\n';
        endsWithParagraph = false;
    }

    QString out;
    bool endsWithParagraph = false;
};

} // namespace

void RtfReader::read(const QString &rtf, RtfHandler &handler)
{
    // Clearing first lets one reader be used for several documents without mixing their tables.
    m_fonts.clear();
    m_colors.clear();
    Parser(rtf, handler, m_fonts, m_colors).run();
}

bool LooksLikeRtf(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).unicode() <= 0x20)
        ++i;
    return QStringView(text).mid(i).startsWith(u"{\\rtf");
}

QString RtfToPlainText(const QString &text)
{
    if (!LooksLikeRtf(text))
        return text;
    PlainTextCollector collector;
    RtfReader reader;
    reader.read(text, collector);
    // Only one mark goes: "{\rtf1 a\par b\par}" gives "a\nb", while a further empty paragraph at
    // the end keeps its line break.
    if (collector.endsWithParagraph)
        collector.out.chop(1);
    return collector.out;
}

QString PlainTextExcerpt(const QString &text, int length)
{
    // Blanks are collapsed before measuring, so that the limit counts what is shown.
    const QString plain = RtfToPlainText(text).simplified();
    // A length below 1 means no limit.
    if (length < 1 || plain.size() <= length)
        return plain;
    // The ellipsis counts towards the limit: with a length of 10, a text of 12 keeps 9 characters.
    return plain.left(length - 1) + QChar(0x2026);
}
