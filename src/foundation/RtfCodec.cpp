#include "RtfCodec.h"

#include "Cp1252.h"

#include <QSet>

namespace {

enum class Destination { Text, FontTable, ColorTable, Skip };

struct GroupState {
    RtfTextFormat format;
    RtfAlignment alignment = RtfAlignment::Left;
    int unicodeSkip = 1; // characters that follow a \uN as its fallback
    Destination destination = Destination::Text;
};

// Destinations whose content is not document text.
const QSet<QString> &skippedDestinations()
{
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
        "panose"};
    return names;
}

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
        stack.push_back(GroupState{});
        int depth = 0;
        bool started = false;
        while (pos < in.size()) {
            const QChar c = in.at(pos);
            if (c == u'{') {
                ++pos;
                flush();
                stack.push_back(stack.back());
                ++depth;
                started = true;
                pendingSkip = 0;
            } else if (c == u'}') {
                ++pos;
                flush();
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
        }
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
            if (!pending.isEmpty() && runFormat != state().format)
                flush();
            runFormat = state().format;
            pending += c;
            break;
        case Destination::FontTable:
            if (c == u';') {
                fonts.append(RtfFont{fontNumber, fontName.trimmed()});
                fontName.clear();
            } else {
                fontName += c;
            }
            break;
        case Destination::ColorTable:
            if (c == u';') {
                colors.append(color);
                color = RtfColor{};
            }
            break;
        case Destination::Skip:
            break;
        }
    }

    void endGroup()
    {
        // A font entry may close its group without the final ";".
        if (state().destination == Destination::FontTable && !fontName.trimmed().isEmpty()) {
            fonts.append(RtfFont{fontNumber, fontName.trimmed()});
            fontName.clear();
        }
    }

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
        if (!isAsciiLetter(c)) {
            ++pos;
            controlSymbol(c);
            return;
        }
        const qsizetype start = pos;
        while (pos < in.size() && isAsciiLetter(in.at(pos)) && pos - start < 32)
            ++pos;
        const QString word = in.mid(start, pos - start);
        bool hasParam = false;
        int param = 0;
        const qsizetype paramStart = pos;
        if (pos < in.size() && in.at(pos) == u'-')
            ++pos;
        qint64 value = 0;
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
            pos = qMin(pos + 2, in.size());
            if (ok)
                character(Cp1252ToUnicode(static_cast<unsigned char>(byte)));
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
            ignorable = true;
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
        handler.paragraphEnd(state().alignment);
    }

    void special(const QString &text)
    {
        for (const QChar c : text)
            character(c);
    }

    void controlWord(const QString &word, bool hasParam, int param)
    {
        const bool wasIgnorable = ignorable;
        ignorable = false;
        GroupState &s = state();
        const bool on = !hasParam || param != 0;

        if (word == u"fonttbl") {
            s.destination = Destination::FontTable;
            return;
        }
        if (word == u"colortbl") {
            s.destination = Destination::ColorTable;
            return;
        }
        if (skippedDestinations().contains(word)) {
            s.destination = Destination::Skip;
            return;
        }
        if (word == u"bin") {
            flush();
            pos = qMin(pos + qMax(param, 0), in.size());
            return;
        }
        if (s.destination == Destination::FontTable) {
            if (word == u"f")
                fontNumber = param;
            else if (wasIgnorable)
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
            if (color.red < 0 && (word == u"green" || word == u"blue"))
                color.red = 0;
            return;
        }
        if (s.destination == Destination::Skip)
            return;

        if (word == u"par" || word == u"sect" || word == u"page" || word == u"row")
            paragraph();
        else if (word == u"line")
            flush(), handler.lineBreak();
        else if (word == u"tab" || word == u"cell")
            character(u'\t');
        else if (word == u"u") {
            character(QChar(char16_t(param < 0 ? param + 65536 : param)));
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
    int pendingSkip = 0;
    QString pending;
    RtfTextFormat runFormat;
    int fontNumber = 0;
    QString fontName;
    RtfColor color;
};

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
    if (collector.endsWithParagraph)
        collector.out.chop(1);
    return collector.out;
}
