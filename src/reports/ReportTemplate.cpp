/*
 * Reads a report template from its line-based text and checks it before a report is laid out by
 * it. Each line is cut into tokens, and its first word decides what it sets: the page, the CSV
 * columns, a band, or an element of the band opened last. Limits that concern one line are tested
 * as it is read; those that need the whole template, such as the page's width, wait until the end.
 * Field names are not checked while parsing: CheckReportTemplate compares them with the report's
 * fields afterwards. SplitTemplateText breaks element texts into literals and bracketed
 * expressions, both for counting and for finding the fields used.
 */
#include "ReportTemplate.h"

#include "ReportTemplatesBuiltIn.h"

#include <QRegularExpression>

namespace {

// The order must be that of BandKind, since a name's position here is cast to the enum and the
// enum is used as an index for messages.
const QStringList BandNames = {QStringLiteral("title"),   QStringLiteral("groupheader"),
                               QStringLiteral("detail"),  QStringLiteral("groupfooter"),
                               QStringLiteral("summary"), QStringLiteral("pagefooter")};

struct Token {
    QString text;
    // Tells the text "bold" in quotes from the attribute bold.
    bool quoted = false;
};

// Words separated by blanks; a quoted text may hold blanks, and "" stands for one quote.
bool Tokenize(const QString &line, QList<Token> &tokens, QString &error)
{
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        if (line.at(i).isSpace()) {
            ++i;
            continue;
        }
        Token token;
        // A quote opens a text only at the start of a token; inside an unquoted word it is a plain
        // character. After the closing quote a new token may begin without a blank.
        if (line.at(i) == u'"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                if (line.at(i) == u'"') {
                    // Must be tested before the closing quote: "a ""b"" c" gives the text a "b" c.
                    if (i + 1 < n && line.at(i + 1) == u'"') {
                        token.text += u'"';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                token.text += line.at(i++);
            }
            if (!closed) {
                error = QStringLiteral("texto sem aspas de fechamento");
                return false;
            }
        } else {
            while (i < n && !line.at(i).isSpace())
                token.text += line.at(i++);
        }
        tokens << token;
    }
    return true;
}

// Accepts 0 up to, not including, 10000, with a point as the decimal sign: 12.5 is read, 12,5 is
// not. NaN fails the comparisons. The value is overwritten even when the result is false, so
// callers must stop on false.
bool ReadNumber(const QString &text, double &value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && value >= 0 && value < 10000;
}

bool ReadColor(const QString &text, quint32 &color)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!hex.match(text).hasMatch())
        return false;
    // The pattern has left exactly six hex digits, so the conversion cannot fail: #FF8000 gives
    // 0xFF8000.
    color = text.mid(1).toUInt(nullptr, 16);
    return true;
}

// Goes through a plain number so that the element's or band's color keeps its old value when the
// text is not a color.
bool ReadColor(const QString &text, ReportColor &color)
{
    quint32 rgb = 0;
    if (!ReadColor(text, rgb))
        return false;
    color = rgb;
    return true;
}

bool ParseElement(const QList<Token> &tokens, ReportElement &e, QString &error)
{
    const QString kind = tokens.at(0).text.toLower();
    // The caller passes only lines that begin with text, line or logo, so what is neither of the
    // first two is a logo.
    e.kind = kind == u"text"   ? ReportElement::Kind::Text
             : kind == u"line" ? ReportElement::Kind::Line
                               : ReportElement::Kind::Logo;
    // -1 marks a measure not given; ReadNumber refuses negatives, so a file cannot set it. A line
    // may omit h and is then 0.3 mm thick.
    double x = -1, y = -1, w = -1, h = kind == u"line" ? 0.3 : -1;
    bool haveText = false;
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        const Token &t = tokens.at(i);
        // Only a text element takes a quoted text, and only one; it may stand anywhere among the
        // attributes.
        if (t.quoted) {
            if (e.kind != ReportElement::Kind::Text || haveText) {
                error = QStringLiteral("texto fora de lugar");
                return false;
            }
            e.text = t.text;
            haveText = true;
            continue;
        }
        // size=9 splits into the key size and the value 9. A word without the sign is all key with
        // an empty value, and the flags bold, italic and wrap are accepted only in that form:
        // bold=1 ends as an unknown attribute.
        const qsizetype eq = t.text.indexOf(u'=');
        const QString key = (eq < 0 ? t.text : t.text.left(eq)).toLower();
        const QString value = eq < 0 ? QString() : t.text.mid(eq + 1);
        bool ok = true;
        if (key == u"x")
            ok = ReadNumber(value, x);
        else if (key == u"y")
            ok = ReadNumber(value, y);
        else if (key == u"w")
            ok = ReadNumber(value, w);
        else if (key == u"h")
            ok = ReadNumber(value, h);
        else if (key == u"size") {
            // The value is already in the element when the range is tested, but a false result
            // makes the whole parse fail, so a size outside 4 to 72 is not used.
            ok = ReadNumber(value, e.size) && e.size >= 4 && e.size <= 72;
        } else if (key == u"bold" && eq < 0)
            e.bold = true;
        else if (key == u"italic" && eq < 0)
            e.italic = true;
        else if (key == u"wrap" && eq < 0 && e.kind == ReportElement::Kind::Text)
            e.wrap = true;
        else if (key == u"align") {
            const QString a = value.toLower();
            ok = a == u"left" || a == u"center" || a == u"right";
            e.align = a == u"center"  ? ElementAlign::Center
                      : a == u"right" ? ElementAlign::Right
                                      : ElementAlign::Left;
        } else if (key == u"color")
            ok = ReadColor(value, e.color);
        else if (key == u"fill")
            ok = ReadColor(value, e.fill);
        else {
            error = QStringLiteral("atributo desconhecido \"%1\"").arg(t.text);
            return false;
        }
        if (!ok) {
            error = QStringLiteral("valor inválido em \"%1\"").arg(t.text);
            return false;
        }
    }
    // Zero is valid for x and y, the band's top-left corner, but not for a width or height.
    if (x < 0 || y < 0 || w <= 0 || h <= 0) {
        error = QStringLiteral("x, y, w e h são obrigatórios");
        return false;
    }
    if (e.kind == ReportElement::Kind::Text && !haveText) {
        error = QStringLiteral("text sem o texto entre aspas");
        return false;
    }
    e.rect = QRectF(x, y, w, h);
    return true;
}

} // namespace

// The pointer leads into the bands list, so it holds only while the template lives and its bands
// are not changed. Null means the template has no such band.
const ReportBand *ReportTemplate::band(BandKind kind) const
{
    for (const ReportBand &b : bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

namespace {
// An expression without its brackets: a keyword, Sum(field) or a field's name.
TextPart ReadExpression(const QString &expression)
{
    using Kind = TextPart::Kind;
    // Keywords are compared first and in any case, so [Page] is the page number even if the report
    // has a field called page.
    const QString word = expression.toLower();
    if (word == u"now")
        return {Kind::Now, {}};
    if (word == u"page")
        return {Kind::Page, {}};
    if (word == u"pages")
        return {Kind::Pages, {}};
    if (word == u"count")
        return {Kind::Count, {}};
    static const QRegularExpression sum(QStringLiteral("^sum\\(\\s*([^)\\s]+)\\s*\\)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Sum( total ) gives a sum over total, without the blanks. What matches nothing above is taken
    // as a field's name, so a misspelt keyword shows up later as an unknown field.
    const QRegularExpressionMatch m = sum.match(expression);
    return m.hasMatch() ? TextPart{Kind::Sum, m.captured(1)} : TextPart{Kind::Field, expression};
}
} // namespace

QList<TextPart> SplitTemplateText(const QString &text)
{
    // "Page [page] of [pages]" gives four parts: the literal "Page ", the page, the literal " of "
    // and the page count. An empty text gives none.
    QList<TextPart> parts;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'[', i);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u']', open);
        // An opening bracket that is never closed is ordinary text, together with all that follows
        // it.
        if (open < 0 || close < 0) {
            parts << TextPart{TextPart::Kind::Literal, text.mid(i)};
            break;
        }
        if (open > i)
            parts << TextPart{TextPart::Kind::Literal, text.mid(i, open - i)};
        parts << ReadExpression(text.mid(open + 1, close - open - 1).trimmed());
        i = close + 1;
    }
    return parts;
}

QStringList ReportTemplate::fieldsUsed() const
{
    QStringList fields;
    // Names are compared without regard to case and the first spelling is kept. The empty ones
    // skipped here include the group field of bands that do not group.
    const auto add = [&fields](const QString &f) {
        if (!f.isEmpty() && !fields.contains(f, Qt::CaseInsensitive))
            fields << f;
    };
    for (const ReportBand &b : bands) {
        add(b.groupField);
        for (const ReportElement &e : b.elements)
            for (const TextPart &p : SplitTemplateText(e.text))
                if (p.readsField())
                    add(p.text);
    }
    for (const QString &f : csvFields)
        add(f);
    return fields;
}

std::optional<ReportTemplate> ParseReportTemplate(const QString &text, QString *error)
{
    ReportTemplate tpl;
    bool signed_ = false;
    bool pageSeen = false;
    // Points to the last band in tpl.bands. Appending a band may move the list's storage, so it is
    // set again straight after each append.
    ReportBand *current = nullptr;
    const QStringList lines = text.split(u'\n');
    QString why;
    int lineNumber = 0;
    QList<int> elementLines; // the line of each element, in order
    int expressions = 0;
    // Adds first and then tests, so the limit itself is still allowed. The count runs over the
    // whole template, element texts and CSV columns together.
    const auto countExpressions = [&](int more) {
        expressions += more;
        return expressions <= MaxExpressionsPerTemplate;
    };
    const QString tooManyExpressions =
        QStringLiteral("mais de %1 expressões no modelo").arg(MaxExpressionsPerTemplate);
    const auto fail = [&](const QString &reason) -> std::optional<ReportTemplate> {
        // Line numbers count from 1; 0 means the fault belongs to the template as a whole and no
        // line is named.
        if (error)
            *error = lineNumber > 0 ? QStringLiteral("linha %1: %2").arg(lineNumber).arg(reason)
                                    : reason;
        return std::nullopt;
    };
    for (const QString &raw : lines) {
        ++lineNumber;
        // Trimming also drops the carriage return of files with Windows line ends. Blank lines and
        // those starting with # are skipped even before the signature line.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        QList<Token> tokens;
        if (!Tokenize(line, tokens, why))
            return fail(why);
        const QString word = tokens.at(0).text.toLower();
        if (!signed_) {
            // The first meaningful line must name the format and its version 1; no other word is
            // looked at until then.
            if (word != u"zimbeta-report" || tokens.size() != 2 || tokens.at(1).text != u"1")
                return fail(QStringLiteral("o arquivo não começa com \"zimbeta-report 1\""));
            signed_ = true;
            continue;
        }
        if (word == u"title") {
            if (tokens.size() != 2 || !tokens.at(1).quoted)
                return fail(QStringLiteral("title pede um texto entre aspas"));
            tpl.title = tokens.at(1).text;
        } else if (word == u"page") {
            if (tokens.size() != 3 || tokens.at(1).text.compare(u"A4", Qt::CaseInsensitive) != 0)
                return fail(QStringLiteral("page pede \"A4 landscape\" ou \"A4 portrait\""));
            const QString o = tokens.at(2).text.toLower();
            if (o != u"landscape" && o != u"portrait")
                return fail(QStringLiteral("page pede \"A4 landscape\" ou \"A4 portrait\""));
            tpl.landscape = o == u"landscape";
            pageSeen = true;
        } else if (word == u"margin") {
            // ReadNumber has already refused negatives, so the margin ends up between 0 and 50 mm.
            if (tokens.size() != 2 || !ReadNumber(tokens.at(1).text, tpl.margin) || tpl.margin > 50)
                return fail(QStringLiteral("margin pede um número de milímetros até 50"));
        } else if (word == u"csv") {
            // A later csv line replaces an earlier one, whose columns then cost nothing.
            expressions -= int(tpl.csvFields.size());
            tpl.csvFields.clear();
            tpl.csvCaptions.clear();
            // Each field may be followed by its header in quotes.
            for (qsizetype i = 1; i < tokens.size(); ++i) {
                const Token &t = tokens.at(i);
                if (!t.quoted) {
                    tpl.csvFields << t.text;
                    // Keeps the captions as long as the fields, one for one: csv a "First" b gives
                    // the captions "First" and an empty one.
                    tpl.csvCaptions << QString();
                    continue;
                }
                // A caption belongs to the unquoted field just before it, so one at the start of
                // the list or right after another caption is refused.
                if (tpl.csvFields.isEmpty() || tokens.at(i - 1).quoted)
                    return fail(QStringLiteral("título de coluna sem o campo antes dele"));
                if (t.text.size() > MaxTextLength)
                    return fail(QStringLiteral("título de coluna com mais de %1 caracteres")
                                    .arg(MaxTextLength));
                tpl.csvCaptions.last() = t.text;
            }
            if (!countExpressions(int(tpl.csvFields.size())))
                return fail(tooManyExpressions);
        } else if (word == u"band") {
            if (tokens.size() < 2 || !BandNames.contains(tokens.at(1).text.toLower()))
                return fail(
                    QStringLiteral("faixa desconhecida; use %1").arg(BandNames.join(u", ")));
            ReportBand band;
            // Cannot be -1: the name was found in the list just above.
            band.kind = BandKind(BandNames.indexOf(tokens.at(1).text.toLower()));
            // Bands are looked up by kind and the first match is taken, so a second one of the
            // same kind would have no effect.
            if (tpl.band(band.kind))
                return fail(QStringLiteral("faixa %1 repetida").arg(tokens.at(1).text));
            bool haveHeight = false;
            for (qsizetype i = 2; i < tokens.size(); ++i) {
                const QString t = tokens.at(i).text;
                // Without the sign this is -1, and left and mid then return the whole word; the eq
                // > 0 tests below send such a word to the unknown attribute error.
                const qsizetype eq = t.indexOf(u'=');
                const QString key = t.left(eq).toLower();
                const QString value = t.mid(eq + 1);
                if (eq > 0 && key == u"height") {
                    if (!ReadNumber(value, band.height) || band.height <= 0)
                        return fail(QStringLiteral("altura inválida"));
                    haveHeight = true;
                } else if (eq > 0 && key == u"group" && !value.isEmpty()) {
                    band.groupField = value;
                } else if (eq > 0 && key == u"fill") {
                    if (!ReadColor(value, band.fill))
                        return fail(QStringLiteral("cor inválida em \"%1\"").arg(t));
                } else {
                    return fail(QStringLiteral("atributo desconhecido \"%1\"").arg(t));
                }
            }
            if (!haveHeight)
                return fail(QStringLiteral("a faixa precisa de height="));
            const bool grouped =
                band.kind == BandKind::GroupHeader || band.kind == BandKind::GroupFooter;
            // Fails in both directions: a group band without a field to group by, and a field
            // given to a band that does not group.
            if (grouped != !band.groupField.isEmpty())
                return fail(grouped ? QStringLiteral("faixa de grupo sem group=")
                                    : QStringLiteral("group= só vale em faixas de grupo"));
            tpl.bands << band;
            current = &tpl.bands.last();
        } else if (word == u"text" || word == u"line" || word == u"logo") {
            // Elements belong to the band line above them, so one before the first band has no
            // place to go.
            if (!current)
                return fail(QStringLiteral("elemento antes de qualquer faixa"));
            if (current->elements.size() >= MaxElementsPerBand)
                return fail(QStringLiteral("mais de %1 elementos na faixa %2")
                                .arg(MaxElementsPerBand)
                                .arg(BandNames.at(int(current->kind))));
            ReportElement element;
            if (!ParseElement(tokens, element, why))
                return fail(why);
            // The test is here because ParseElement does not know which band the element goes
            // into.
            if (element.wrap && current->kind != BandKind::Detail)
                return fail(QStringLiteral("wrap só vale na faixa detail"));
            if (element.text.size() > MaxTextLength)
                return fail(QStringLiteral("texto com mais de %1 caracteres").arg(MaxTextLength));
            // Literals cost nothing against the limit: "Total: [sum(v)] of [count]" counts as two.
            int parts = 0;
            for (const TextPart &p : SplitTemplateText(element.text))
                parts += p.kind != TextPart::Kind::Literal;
            if (!countExpressions(parts))
                return fail(tooManyExpressions);
            // The hundredth of a millimetre absorbs rounding: 0.1 + 0.2 is slightly more than 0.3
            // in floating point and would not fit a band of height 0.3.
            if (element.rect.bottom() > current->height + 0.01)
                return fail(QStringLiteral("elemento fora da faixa ou da página"));
            current->elements << element;
            // Must be appended together with the element, as the width check below pairs the two
            // lists by position.
            elementLines << lineNumber;
        } else {
            return fail(QStringLiteral("palavra desconhecida \"%1\"").arg(tokens.at(0).text));
        }
    }
    // The page's width is known only now: "page" and "margin" may come after the bands.
    qsizetype element = 0;
    // Elements only ever join the newest band, so walking the bands in order meets them in the
    // order of their lines.
    for (const ReportBand &b : tpl.bands)
        for (const ReportElement &e : b.elements) {
            // Set back to the element's own line, so that the message names it and not the last
            // line read.
            lineNumber = elementLines.at(element++);
            if (e.rect.right() > tpl.bodyWidth() + 0.01)
                return fail(QStringLiteral("elemento fora da faixa ou da página"));
        }
    // The checks from here on concern the whole template, so their messages carry no line number.
    lineNumber = 0;
    // Reached only when there were nothing but blank and # lines; any other first line has failed
    // already.
    if (!signed_)
        return fail(QStringLiteral("arquivo vazio"));
    if (!pageSeen)
        return fail(QStringLiteral("falta a linha page"));
    if (!tpl.band(BandKind::Detail))
        return fail(QStringLiteral("falta a faixa detail"));
    const ReportBand *header = tpl.band(BandKind::GroupHeader);
    const ReportBand *footer = tpl.band(BandKind::GroupFooter);
    // compare returns 0 for equal names, so a nonzero result means the header and footer group by
    // different fields. Either band may also stand alone.
    if (header && footer && header->groupField.compare(footer->groupField, Qt::CaseInsensitive))
        return fail(QStringLiteral("cabeçalho e rodapé de grupo com campos diferentes"));
    // Every page must make progress: the bands that open a page plus one row, and the
    // group footer or summary alone with the page footer, must fit a page.
    const auto height = [&tpl](BandKind k) {
        const ReportBand *b = tpl.band(k);
        // A missing band takes no room.
        return b ? b->height : 0.0;
    };
    // With a body of 190 mm and a page footer of 8, 182 are left: a title of 20, a group header of
    // 10 and a detail of 5 need 35 and fit. For a wrapping detail this counts only the height
    // written in the template.
    const double page = tpl.bodyHeight() - height(BandKind::PageFooter);
    if (height(BandKind::Title) + height(BandKind::GroupHeader) + height(BandKind::Detail) > page ||
        height(BandKind::GroupFooter) > page || height(BandKind::Summary) > page)
        return fail(QStringLiteral("as faixas não cabem numa página"));
    return tpl;
}

bool CheckReportTemplate(const ReportTemplate &tpl, const QStringList &fields, QString *error)
{
    // Stops at the first unknown name, in the order of the bands and their elements, then the CSV
    // columns. Case does not matter.
    for (const QString &f : tpl.fieldsUsed()) {
        if (!fields.contains(f, Qt::CaseInsensitive)) {
            if (error)
                *error = QStringLiteral("campo desconhecido \"%1\"").arg(f);
            return false;
        }
    }
    return true;
}

QString BuiltInComercialTemplate()
{
    return QString::fromUtf8(BuiltInComercialTemplateText);
}

QString BuiltInTreinamentoTemplate()
{
    return QString::fromUtf8(BuiltInTreinamentoTemplateText);
}

QString ElementValueText(const ReportElement &element, const QString &value)
{
    // simplified trims the ends and turns each run of blanks, line breaks included, into one
    // space, so a value of several lines becomes one.
    if (!element.keepLineBreaks)
        return value.simplified();
    QStringList lines;
    // Each line is cleaned on its own, which also removes a carriage return before the break. A
    // blank line stays as an empty one, so the value keeps its number of lines.
    for (const QString &line : value.split(u'\n'))
        lines << line.simplified();
    // The line separator: a forced break for the text layout.
    return lines.join(QChar(QChar::LineSeparator));
}
