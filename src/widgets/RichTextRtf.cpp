/*
 * Converts notes between stored RTF and a text document. On loading, RtfReader parses the text and
 * drives an EditorWriter, which turns each run and paragraph end into cursor insertions. On
 * saving, RichTextToRtf walks blocks and fragments, gathering the fonts and colours it meets while
 * it writes the body, and only then puts the header with their tables in front. The two directions
 * agree on details such as colour 0 for the default and a paragraph mark after the last paragraph.
 */
#include "RichTextRtf.h"

#include "foundation/RtfCodec.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Keeps a reference to the reader, which must outlive it: runs carry only font and colour numbers,
// and the reader's tables give them meaning.
class EditorWriter : public RtfHandler {
public:
    EditorWriter(QTextCursor cursor, const RtfReader &reader)
        : m_cursor(cursor)
        , m_reader(reader)
    {}
    void text(const QString &text, const RtfTextFormat &f) override
    {
        QTextCharFormat c;
        c.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
        c.setFontItalic(f.italic);
        c.setFontUnderline(f.underline);
        c.setFontStrikeOut(f.strikeOut);
        // Sizes come in half points, so 21 becomes 10.5 points.
        c.setFontPointSize(f.halfPoints / 2.0);
        // Fonts are matched by their declared number, not by their place in the table; an unknown
        // number or an empty name leaves the family unset.
        for (const RtfFont &font : m_reader.fonts())
            if (font.number == f.font && !font.name.isEmpty())
                c.setFontFamilies({font.name});
        // Colour 0 and numbers past the table leave the foreground unset, so the text keeps the
        // editor's own colour.
        if (f.color > 0 && f.color < m_reader.colors().size()) {
            const RtfColor &k = m_reader.colors().at(f.color);
            if (!k.isDefault())
                c.setForeground(QColor(k.red, k.green, k.blue));
        }
        m_cursor.insertText(text, c);
    }
    // The alignment arrives with the end of the paragraph, so it goes on the current block before
    // the next one is opened.
    void paragraphEnd(RtfAlignment alignment) override
    {
        QTextBlockFormat b = m_cursor.blockFormat();
        b.setAlignment(alignment == RtfAlignment::Center    ? Qt::AlignHCenter
                       : alignment == RtfAlignment::Right   ? Qt::AlignRight
                       : alignment == RtfAlignment::Justify ? Qt::AlignJustify
                                                            : Qt::AlignLeft);
        m_cursor.setBlockFormat(b);
        m_cursor.insertBlock();
    }
    void lineBreak() override { m_cursor.insertText(QString(QChar::LineSeparator)); }

private:
    QTextCursor m_cursor;
    const RtfReader &m_reader;
};

QString escaped(const QString &text, bool hexForLatin1 = false)
{
    QString out;
    for (const QChar c : text) {
        if (hexForLatin1 && c.unicode() >= 128 && c.unicode() < 256)
            out += QStringLiteral("\\'%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        else if (c == u'\\' || c == u'{' || c == u'}')
            out += u'\\' + QString(c);
        else if (c == QChar::LineSeparator)
            out += QStringLiteral("\\line ");
        else if (c.unicode() < 128)
            out += c;
        else
            out += QStringLiteral("\\u%1?").arg(qint16(c.unicode()));
    }
    return out;
}

} // namespace

void LoadRichText(QTextEdit *editor, const QString &stored)
{
    editor->clear();
    if (!LooksLikeRtf(stored)) {
        editor->setPlainText(stored);
        return;
    }
    RtfReader reader;
    EditorWriter writer(editor->textCursor(), reader);
    reader.read(stored, writer);
    // The last paragraph mark opened an empty paragraph of its own.
    QTextCursor end(editor->document());
    end.movePosition(QTextCursor::End);
    // A block's length counts its own separator, so 1 means empty. The block count keeps the sole
    // block of an empty note from being touched.
    if (end.block().length() <= 1 && editor->document()->blockCount() > 1) {
        end.deletePreviousChar();
    }
    editor->moveCursor(QTextCursor::Start);
}

QString RichTextToRtf(const QTextDocument *document)
{
    if (document->isEmpty())
        return {};
    QStringList fonts;
    QList<QColor> colours;
    QString body;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The mask drops the vertical bits, which would otherwise defeat the comparisons below;
        // whatever matches none of them is written as left.
        const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        body += a == Qt::AlignHCenter   ? QStringLiteral("\\pard\\qc ")
                : a == Qt::AlignRight   ? QStringLiteral("\\pard\\qr ")
                : a == Qt::AlignJustify ? QStringLiteral("\\pard\\qj ")
                                        : QStringLiteral("\\pard\\ql ");
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            const QStringList families = f.fontFamilies().toStringList();
            const QString family =
                families.isEmpty() ? document->defaultFont().family() : families.constFirst();
            if (!fonts.contains(family))
                fonts << family;
            int colour = 0;
            if (f.foreground().style() != Qt::NoBrush) {
                const QColor c = f.foreground().color();
                if (!colours.contains(c))
                    colours << c;
                // Numbered from 1, because the colour table opens with an empty entry for the
                // default: the first colour met is \cf1, the second \cf2.
                colour = int(colours.indexOf(c)) + 1;
            }
            const qreal points =
                f.fontPointSize() > 0 ? f.fontPointSize() : document->defaultFont().pointSizeF();
            // Each fragment is a group of its own, so its formatting ends at the closing brace and
            // no style has to be switched off. A size of 10.5 points gives \fs21.
            body +=
                QStringLiteral("{\\f%1\\fs%2").arg(fonts.indexOf(family)).arg(qRound(points * 2));
            if (f.fontWeight() >= QFont::Bold)
                body += QStringLiteral("\\b");
            if (f.fontItalic())
                body += QStringLiteral("\\i");
            if (f.fontUnderline())
                body += QStringLiteral("\\ul");
            if (f.fontStrikeOut())
                body += QStringLiteral("\\strike");
            if (colour > 0)
                body += QStringLiteral("\\cf%1").arg(colour);
            // The space ends the last control word; without it, letters or digits at the start of
            // the text would be read as part of that word.
            body += u' ' + escaped(fragment.text()) + u'}';
        }
        body += QStringLiteral("\\par\n");
    }
    QString head = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl");
    // The position in the list is the number the body used in \f, so the order must not change
    // between the two.
    for (int i = 0; i < fonts.size(); ++i)
        head += QStringLiteral("{\\f%1 %2;}").arg(i).arg(escaped(fonts.at(i), true));
    head += QStringLiteral("}{\\colortbl ;");
    for (const QColor &c : colours)
        head +=
            QStringLiteral("\\red%1\\green%2\\blue%3;").arg(c.red()).arg(c.green()).arg(c.blue());
    head += QStringLiteral("}\n");
    return head + body + u'}';
}
