#pragma once

// Reader for rich text (RTF) as older workstations and other writers store it: groups,
// control words, \'hh bytes in the document's or the font's code page (double-byte ones
// included), \uN escapes and Unicode pairs, font and colour tables, ignorable
// destinations, field results and nested tables.
// It reports formatted runs to a handler, so the same reader serves plain-text
// conversion and the rich-text editors. Truncated or malformed input yields what could
// be read; the reader never fails and always ends.

#include <QList>
#include <QString>

struct RtfTextFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int font = -1;       // index into the font table, -1 for none
    int color = 0;       // index into the colour table, 0 for the default colour
    int halfPoints = 24; // font size in half points

    bool operator==(const RtfTextFormat &) const = default;
};

enum class RtfAlignment { Left, Center, Right, Justify };

struct RtfFont {
    int number = 0;
    QString name;
    int codePage = 0; // the Windows code page of its \'hh bytes; 0: the document's
};

struct RtfColor {
    int red = -1; // -1: the default (automatic) colour
    int green = 0;
    int blue = 0;
    bool isDefault() const { return red < 0; }
};

class RtfHandler {
public:
    virtual ~RtfHandler() = default;
    virtual void text(const QString &text, const RtfTextFormat &format) = 0;
    virtual void paragraphEnd(RtfAlignment alignment) { Q_UNUSED(alignment); }
    virtual void lineBreak() {}
};

class RtfReader {
public:
    void read(const QString &rtf, RtfHandler &handler);

    const QList<RtfFont> &fonts() const { return m_fonts; }
    const QList<RtfColor> &colors() const { return m_colors; }

private:
    QList<RtfFont> m_fonts;
    QList<RtfColor> m_colors;
};

// True when the text is rich text: it begins with "{\rtf" (blanks before it allowed).
bool LooksLikeRtf(const QString &text);

// Plain text of rich text; plain text is returned unchanged. Paragraphs and line breaks
// become "\n"; the final paragraph mark of the document adds none.
QString RtfToPlainText(const QString &text);

// A note as one line of plain text: rich text read as its text, line breaks and runs of
// blanks made single blanks, cut at `length` characters with an ellipsis. For places that
// name a note's content rather than show it (a question, a history line).
QString PlainTextExcerpt(const QString &text, int length);
