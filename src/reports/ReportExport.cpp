#include "ReportExport.h"

#include "ReportDocument.h"

#include <QIODevice>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Elements whose tops lie within this of each other read as one line of text.
constexpr double SameLineMm = 2.5;
// The width of one character of a plain-text export, in millimetres: positions on the
// template become columns by it.
constexpr double CharMm = 1.8;

struct TextLine {
    std::vector<int> elements; // by x
};

// The band's texts and lines as lines of reading, top to bottom, each left to right.
std::vector<TextLine> LinesOf(const ReportBand &band, bool withRules)
{
    std::vector<int> order;
    for (int i = 0; i < band.elements.size(); ++i) {
        const auto kind = band.elements.at(i).kind;
        if (kind == ReportElement::Kind::Text || (withRules && kind == ReportElement::Kind::Line))
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&band](int a, int b) {
        return band.elements.at(a).rect.top() < band.elements.at(b).rect.top();
    });
    std::vector<TextLine> lines;
    double top = -1e9;
    for (int i : order) {
        const double y = band.elements.at(i).rect.top();
        // A rule is a line of its own, whatever stands beside it.
        if (band.elements.at(i).kind == ReportElement::Kind::Line) {
            lines.push_back({{i}});
            top = -1e9;
            continue;
        }
        if (lines.empty() || y - top > SameLineMm) {
            lines.push_back({});
            top = y;
        }
        lines.back().elements.push_back(i);
    }
    for (TextLine &line : lines)
        std::stable_sort(line.elements.begin(), line.elements.end(), [&band](int a, int b) {
            return band.elements.at(a).rect.left() < band.elements.at(b).rect.left();
        });
    return lines;
}

class Writer {
public:
    Writer(QIODevice &out, const ReportDocument &doc, const ExportProgress &progress)
        : m_out(out)
        , m_doc(doc)
        , m_progress(progress)
    {}
    // Says how far the rows have come, every so often; false once cancelled.
    bool atRow(qsizetype row)
    {
        if (m_cancelled)
            return false;
        if (m_progress && row % 1000 == 0 &&
            !m_progress(m_offset + row, m_scale * m_doc.data().rowCount()))
            m_cancelled = true;
        return !m_cancelled;
    }
    bool cancelled() const { return m_cancelled; }
    // An export that walks the rows more than once says so, and where each walk starts.
    void setProgressScale(int walks) { m_scale = walks; }
    void setProgressOffset(qsizetype rows) { m_offset = rows; }
    void operator<<(const QString &text)
    {
        m_buffer += text.toUtf8();
        if (m_buffer.size() > 1 << 16)
            flush();
    }
    void latin(const char *text) { m_buffer += text; }
    bool flush()
    {
        if (!m_buffer.isEmpty() && m_out.write(m_buffer) != m_buffer.size())
            m_failed = true;
        m_buffer.clear();
        return !m_failed;
    }
    bool failed() const { return m_failed; }

private:
    QIODevice &m_out;
    const ReportDocument &m_doc;
    const ExportProgress &m_progress;
    QByteArray m_buffer;
    bool m_failed = false;
    bool m_cancelled = false;
    int m_scale = 1;
    qsizetype m_offset = 0;
};

QString HtmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString Color(quint32 rgb)
{
    return QStringLiteral("#%1").arg(rgb, 6, 16, QChar(u'0'));
}

QString Mm(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral("mm");
}

// The HTML and RTF exports lay each band out as rows of a table: a row per line of
// texts, a cell per text from where it starts to where the next one starts, so that a
// reader that knows no absolute positions still keeps the columns apart, and a long
// value wraps inside its cell instead of being cut. The band's rules become borders of
// the cells under or over them; its logo a first cell as tall as the band.

struct Rule {
    quint32 color;
    double width; // millimetres
};

struct Cell {
    double left = 0, right = 0; // millimetres from the band's left edge
    int element = -1;           // the text shown, or none
    bool logo = false;          // the band's logo: the first cell of every row
    ReportColor fill;
    std::optional<Rule> top, bottom;
};

struct Row {
    std::vector<Cell> cells;
    double height = 0; // millimetres; the least the row takes, as it grows with its texts
};

// Closer than this to the left edge (or to the logo), a text starts its row's first cell;
// farther, an empty cell comes before it.
constexpr double IndentMm = 3;
// The narrowest cell, for texts that start at the same place.
constexpr double MinCellMm = 2;

std::vector<Row> RowsOf(const ReportBand &band, double width)
{
    const std::vector<TextLine> lines = LinesOf(band, true);
    const ReportElement *logo = nullptr;
    for (const ReportElement &e : band.elements)
        if (e.kind == ReportElement::Kind::Logo && !logo)
            logo = &e;
    // The texts beside the logo start where the first of them does.
    double start = 0;
    if (logo) {
        start = logo->rect.right();
        double first = width;
        for (const ReportElement &e : band.elements)
            if (e.kind == ReportElement::Kind::Text && e.rect.left() >= logo->rect.right())
                first = std::min(first, e.rect.left());
        if (first < width)
            start = first;
    }
    std::vector<Row> rows;
    std::vector<double> tops;
    std::vector<const ReportElement *> rules;
    for (const TextLine &line : lines) {
        const ReportElement &head = band.elements.at(line.elements.front());
        if (head.kind == ReportElement::Kind::Line) {
            rules.push_back(&head);
            continue;
        }
        Row row;
        if (logo)
            row.cells.push_back({0, start, -1, true, band.fill, {}, {}});
        double at = start;
        if (head.rect.left() - at > IndentMm) {
            row.cells.push_back({at, head.rect.left(), -1, false, band.fill, {}, {}});
            at = head.rect.left();
        }
        for (size_t k = 0; k < line.elements.size(); ++k) {
            const ReportElement &e = band.elements.at(line.elements[k]);
            // The last text reaches the band's right edge, unless it is aligned to its own.
            const bool last = k + 1 == line.elements.size();
            double right = !last ? band.elements.at(line.elements[k + 1]).rect.left()
                           : e.align == ElementAlign::Right ? std::min(e.rect.right(), width)
                                                            : width;
            right = std::max(right, at + MinCellMm);
            row.cells.push_back(
                {at, right, line.elements[k], false, e.fill ? e.fill : band.fill, {}, {}});
            at = right;
        }
        if (width - at > IndentMm)
            row.cells.push_back({at, width, -1, false, band.fill, {}, {}});
        tops.push_back(head.rect.top());
        rows.push_back(std::move(row));
    }
    if (rows.empty() && logo) {
        Row row;
        row.cells.push_back({0, start, -1, true, band.fill, {}, {}});
        tops.push_back(0);
        rows.push_back(std::move(row));
    }
    // Each row reaches down to the next; the first starts at the band's top, the last ends
    // at its foot, so that the rows together are as tall as the band.
    for (size_t i = 0; i < rows.size(); ++i) {
        const double top = i == 0 ? 0 : tops[i];
        const double bottom = i + 1 < rows.size() ? tops[i + 1] : band.height;
        rows[i].height = std::max(1.0, bottom - top);
    }
    for (const ReportElement *rule : rules) {
        if (rows.empty()) {
            Row row;
            row.cells.push_back(
                {rule->rect.left(), std::min(rule->rect.right(), width), -1, false, {}, {}, {}});
            row.height = band.height;
            rows.push_back(std::move(row));
        }
        // A rule borders the row below it, or the last row from beneath.
        size_t below = 0;
        while (below < tops.size() && tops[below] < rule->rect.top())
            ++below;
        const bool over = below < rows.size();
        Row &row = rows[over ? below : rows.size() - 1];
        for (Cell &cell : row.cells) {
            const double overlap =
                std::min(cell.right, rule->rect.right()) - std::max(cell.left, rule->rect.left());
            if (overlap > (cell.right - cell.left) / 2)
                (over ? cell.top : cell.bottom) = Rule{rule->color, rule->rect.height()};
        }
    }
    return rows;
}

// The bands that make up one table: the title, a group (header, rows, footer) or the
// summary.
enum class Table { Title, Group, Summary };

Table TableOf(BandKind kind)
{
    switch (kind) {
    case BandKind::Title:
        return Table::Title;
    case BandKind::Summary:
        return Table::Summary;
    default:
        return Table::Group;
    }
}

// The logo's side in millimetres: square, as the PDF paints it.
double LogoSide(const ReportBand &band)
{
    for (const ReportElement &e : band.elements)
        if (e.kind == ReportElement::Kind::Logo)
            return std::min(e.rect.width(), e.rect.height());
    return 0;
}

// The logo goes only where it stands once: a picture in every group would weigh more
// than the rows.
bool ShowsLogo(BandKind kind)
{
    return kind == BandKind::Title || kind == BandKind::Summary;
}

// HTML: a table per group with the header's lines as its head (repeated on each printed
// page), the rows and the footer as its body; the title and the summary as tables of
// their own. The look is in one style sheet with a class per cell of the template, so a
// row costs its values and a few tags. The markup is also well-formed XML.
void WriteHtml(const ReportDocument &doc, Writer &w, const QByteArray &logoPng)
{
    const ReportTemplate &tpl = doc.reportTemplate();
    const double width = tpl.bodyWidth();
    struct BandRows {
        std::vector<Row> rows;
        std::vector<std::vector<QString>> open; // per row, per cell: its <td ...>
        std::vector<QString> tr;                // per row: its <tr ...>
        double logo = 0;
    };
    std::vector<BandRows> bands(6);
    // The column grid of each table: every place a cell starts or ends, in tenths of a mm.
    std::vector<std::vector<int>> grids(3);
    const auto key = [](double mm) { return int(std::lround(mm * 10)); };
    for (const ReportBand &b : tpl.bands) {
        BandRows &br = bands[size_t(b.kind)];
        if (b.kind == BandKind::PageFooter)
            continue; // a web page has no pages
        br.rows = RowsOf(b, width);
        br.logo = LogoSide(b);
        std::vector<int> &grid = grids[size_t(TableOf(b.kind))];
        for (const Row &r : br.rows)
            for (const Cell &c : r.cells) {
                grid.push_back(key(c.left));
                grid.push_back(key(c.right));
            }
    }
    for (std::vector<int> &grid : grids) {
        std::sort(grid.begin(), grid.end());
        grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
    }
    // The group tables, one per group, go without a class: their markup is most of the
    // file when groups are small.
    static const char *tableClass[] = {"title", nullptr, "summary"};
    const auto tableSelector = [](Table t) -> QString {
        return tableClass[int(t)] ? u'.' + QLatin1String(tableClass[int(t)])
                                  : QStringLiteral("table:not([class])");
    };
    static const char16_t bandLetter[] = {u't', u'h', u'd', u'f', u's', u'p'};
    QString css =
        QStringLiteral("@page{size:A4 %1;margin:%2}\n"
                       "body{font-family:Arial,Helvetica,sans-serif;margin:0 auto;width:%3}\n"
                       "table{border-collapse:collapse;table-layout:fixed;width:%3;"
                       "margin:0 0 2mm}\n"
                       "td{padding:0 0.5mm;vertical-align:middle;overflow-wrap:anywhere}\n")
            .arg(tpl.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"),
                 Mm(tpl.margin), Mm(width));
    // The columns' widths by their place, so that a table's columns cost a few bytes.
    std::vector<QString> colgroups(3);
    for (size_t t = 0; t < grids.size(); ++t) {
        const std::vector<int> &grid = grids[t];
        if (grid.size() < 2)
            continue;
        QString cols = QStringLiteral("<colgroup>");
        for (size_t i = 0; i + 1 < grid.size(); ++i) {
            css += QStringLiteral("%1>colgroup>col:nth-child(%2){width:%3}\n")
                       .arg(tableSelector(Table(t)))
                       .arg(i + 1)
                       .arg(Mm((grid[i + 1] - grid[i]) / 10.0));
            cols += QStringLiteral("<col/>");
        }
        colgroups[t] = cols + QStringLiteral("</colgroup>");
    }
    const auto border = [](const char *side, const std::optional<Rule> &rule) -> QString {
        return rule ? QStringLiteral("border-%1:%2 solid %3;")
                          .arg(QLatin1String(side), Mm(std::max(0.1, rule->width)),
                               Color(rule->color))
                    : QString();
    };
    // Each row of the template is found by its place: the title's and the summary's by a
    // class, a group's header rows as the rows of its head, its footer rows as the last of
    // its body and the detail's rows as the others; each cell by its place in its row.
    const size_t footerRows = bands[size_t(BandKind::GroupFooter)].rows.size();
    const QString group = tableSelector(Table::Group);
    for (const ReportBand &b : tpl.bands) {
        BandRows &br = bands[size_t(b.kind)];
        const std::vector<int> &grid = grids[size_t(TableOf(b.kind))];
        for (size_t r = 0; r < br.rows.size(); ++r) {
            const Row &row = br.rows[r];
            QString selector;
            switch (b.kind) {
            case BandKind::GroupHeader:
                selector = QStringLiteral("%1>thead>tr:nth-child(%2)").arg(group).arg(r + 1);
                break;
            case BandKind::Detail:
                selector = QStringLiteral("%1>tbody>tr:nth-child(%2n+%3)")
                               .arg(group)
                               .arg(br.rows.size())
                               .arg(r + 1);
                if (footerRows > 0)
                    selector += QStringLiteral(":nth-last-child(n+%1)").arg(footerRows + 1);
                break;
            case BandKind::GroupFooter:
                selector = QStringLiteral("%1>tbody>tr:nth-last-child(%2)")
                               .arg(group)
                               .arg(br.rows.size() - r);
                break;
            default:
                selector = QStringLiteral(".%1%2").arg(QChar(bandLetter[int(b.kind)])).arg(r);
                break;
            }
            br.tr.push_back(selector.startsWith(u'.')
                                ? QStringLiteral("<tr class=\"%1\">").arg(selector.mid(1))
                                : QStringLiteral("<tr>"));
            css += QStringLiteral("%1{height:%2}\n").arg(selector, Mm(row.height));
            br.open.emplace_back();
            int place = 0; // the cell's place among the row's <td>s
            for (size_t c = 0; c < row.cells.size(); ++c) {
                const Cell &cell = row.cells[c];
                if (cell.logo && r > 0) {
                    br.open.back().push_back(QString()); // spanned by the first row's
                    continue;
                }
                ++place;
                QString style;
                if (cell.element >= 0) {
                    const ReportElement &e = b.elements.at(cell.element);
                    style += QStringLiteral("font-size:%1pt;").arg(e.size);
                    if (e.color != 0)
                        style += QStringLiteral("color:%1;").arg(Color(e.color));
                    if (e.bold)
                        style += QStringLiteral("font-weight:bold;");
                    if (e.italic)
                        style += QStringLiteral("font-style:italic;");
                    if (e.align != ElementAlign::Left)
                        style += e.align == ElementAlign::Center
                                     ? QStringLiteral("text-align:center;")
                                     : QStringLiteral("text-align:right;");
                }
                if (cell.fill)
                    style += QStringLiteral("background:%1;").arg(Color(*cell.fill));
                style += border("top", cell.top);
                style +=
                    border("bottom", cell.logo ? br.rows.back().cells.front().bottom : cell.bottom);
                if (!style.isEmpty())
                    css += QStringLiteral("%1>td:nth-child(%2){%3}\n")
                               .arg(selector)
                               .arg(place)
                               .arg(style.chopped(1));
                QString open = QStringLiteral("<td");
                const auto at = [&grid, &key](double mm) {
                    return std::lower_bound(grid.begin(), grid.end(), key(mm)) - grid.begin();
                };
                const auto span = at(cell.right) - at(cell.left);
                if (span > 1)
                    open += QStringLiteral(" colspan=\"%1\"").arg(span);
                if (cell.logo && br.rows.size() > 1)
                    open += QStringLiteral(" rowspan=\"%1\"").arg(br.rows.size());
                br.open.back().push_back(open + u'>');
            }
        }
    }
    QString logoTag;
    if (!logoPng.isEmpty())
        logoTag = QStringLiteral("<img src=\"data:image/png;base64,%1\" alt=\"\" class=\"logo\"/>")
                      .arg(QString::fromLatin1(logoPng.toBase64()));
    css += QStringLiteral(".logo{display:block;width:%1;height:%1}\n")
               .arg(Mm(bands[size_t(BandKind::Title)].logo > 0
                           ? bands[size_t(BandKind::Title)].logo
                           : bands[size_t(BandKind::Summary)].logo));
    w << QStringLiteral(
             "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\"/>\n"
             "<title>%1</title>\n<style>\n%2</style>\n</head>\n<body>\n")
             .arg(HtmlEscaped(tpl.title), css);

    const auto rowsOf = [&](const ReportBand &band, const ReportDocument::Item &item) {
        const BandRows &br = bands[size_t(band.kind)];
        QString out;
        for (size_t r = 0; r < br.rows.size(); ++r) {
            out += br.tr[r];
            const Row &row = br.rows[r];
            for (size_t c = 0; c < row.cells.size(); ++c) {
                const Cell &cell = row.cells[c];
                if (cell.logo && r > 0)
                    continue;
                out += br.open[r][c];
                if (cell.element >= 0)
                    out += HtmlEscaped(doc.elementText(band, cell.element, item, 0));
                else if (cell.logo && ShowsLogo(band.kind))
                    out += logoTag;
                out += QStringLiteral("</td>");
            }
            out += QStringLiteral("</tr>\n");
        }
        return out;
    };
    const auto tableStart = [&](Table t) -> QString {
        return (tableClass[int(t)]
                    ? QStringLiteral("<table class=\"%1\">").arg(QLatin1String(tableClass[int(t)]))
                    : QStringLiteral("<table>")) +
               colgroups[size_t(t)];
    };
    // Open: none, or the table the last band went into and the part of it.
    std::optional<Table> open;
    QString part; // "thead" or "tbody"
    const auto close = [&]() {
        QString out;
        if (open)
            out = QStringLiteral("</%1></table>\n").arg(part);
        open.reset();
        return out;
    };
    doc.forEachBand([&](const ReportBand &band, const ReportDocument::Item &item) {
        if (band.kind == BandKind::Detail ? !w.atRow(item.index) : w.cancelled())
            return;
        const Table table = TableOf(band.kind);
        const QString wanted =
            band.kind == BandKind::GroupHeader ? QStringLiteral("thead") : QStringLiteral("tbody");
        QString out;
        // A group starts a table at its header, or at its first row when it has none.
        if (!open || *open != table || band.kind == BandKind::GroupHeader ||
            table != Table::Group) {
            out += close();
            out += tableStart(table) + u'<' + wanted + u'>';
            open = table;
            part = wanted;
        } else if (part != wanted) {
            out += QStringLiteral("</%1><%2>").arg(part, wanted);
            part = wanted;
        }
        out += rowsOf(band, item);
        w << out;
        if (band.kind == BandKind::GroupFooter || table != Table::Group)
            w << close();
    });
    w << close();
    w << QStringLiteral("</body>\n</html>\n");
}

QString RtfEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += u'\\';
            out += c;
        } else if (u == u'\n' || u == u'\r' || u == u'\t') {
            out += u' ';
        } else if (u < 0x80) {
            out += c;
        } else {
            // RTF reads \uN as a signed 16-bit number, followed by a fallback character.
            out += QStringLiteral("\\u%1?").arg(qint16(u));
        }
    }
    return out;
}

int Twips(double mm)
{
    return int(mm * 1440.0 / 25.4 + 0.5);
}

// Stand for Page and Pages in the page footer's texts until they become the word
// processor's page fields; characters of the private use area, which no report holds.
constexpr char16_t PageMark = 0xE000;
constexpr char16_t PagesMark = 0xE001;

// RTF: the title, each group and the summary as a table; the group header's lines are
// heading rows, for the word processors that repeat them at the top of each page the
// group runs onto (LibreOffice Writer 7.4 keeps them at the table's start only); each
// row a table row with its cells where the template's columns are, its
// values wrapping inside them. The page footer is the document's footer, numbered by
// the reader's own page fields. Tables are kept apart by a small empty paragraph: with
// nothing between them, readers join them into one.
void WriteRtf(const ReportDocument &doc, Writer &w, const QByteArray &logoPng)
{
    const ReportTemplate &tpl = doc.reportTemplate();
    const double width = tpl.bodyWidth();
    // The colour table: black first, then every colour the template uses.
    QList<quint32> colors = {0};
    const auto use = [&colors](quint32 c) {
        if (!colors.contains(c))
            colors << c;
    };
    for (const ReportBand &b : tpl.bands) {
        if (b.fill)
            use(*b.fill);
        for (const ReportElement &e : b.elements) {
            use(e.color);
            if (e.fill)
                use(*e.fill);
        }
    }
    const auto cf = [&colors](quint32 c) { return colors.indexOf(c) + 1; };
    const ReportBand *pageFooter = tpl.band(BandKind::PageFooter);
    const double footerHeight = pageFooter ? pageFooter->height : 0;
    QString head = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1"
                                  "{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;");
    for (quint32 c : colors)
        head += QStringLiteral("\\red%1\\green%2\\blue%3;")
                    .arg((c >> 16) & 0xFF)
                    .arg((c >> 8) & 0xFF)
                    .arg(c & 0xFF);
    head += u'}';
    head += QStringLiteral("{\\info{\\title %1}}").arg(RtfEscaped(tpl.title));
    // The footer stands in the bottom margin: the body ends above it.
    head += QStringLiteral("\\paperw%1\\paperh%2\\margl%3\\margr%3\\margt%3\\margb%4%5"
                           "\\sectd\\footery%3\n")
                .arg(Twips(tpl.pageWidth()))
                .arg(Twips(tpl.pageHeight()))
                .arg(Twips(tpl.margin))
                .arg(Twips(tpl.margin + footerHeight))
                .arg(tpl.landscape ? QStringLiteral("\\landscape\\lndscpsxn") : QString());
    const auto font = [&cf](const ReportElement &e) {
        return QStringLiteral("\\fs%1\\cf%2%3%4 ")
            .arg(int(e.size * 2 + 0.5))
            .arg(cf(e.color))
            .arg(e.bold ? QStringLiteral("\\b") : QString(),
                 e.italic ? QStringLiteral("\\i") : QString());
    };
    const auto align = [](const ReportElement &e) {
        return e.align == ElementAlign::Center  ? QStringLiteral("\\qc")
               : e.align == ElementAlign::Right ? QStringLiteral("\\qr")
                                                : QStringLiteral("\\ql");
    };
    const auto brdr = [&cf](const Rule &rule) {
        // Word processors draw borders up to 75 twips wide.
        return QStringLiteral("\\brdrs\\brdrw%1\\brdrcf%2")
            .arg(qBound(5, Twips(rule.width), 75))
            .arg(cf(rule.color));
    };
    QString picture;
    if (!logoPng.isEmpty()) {
        const double side = tpl.band(BandKind::Title) ? LogoSide(*tpl.band(BandKind::Title)) : 0;
        picture = QStringLiteral("{\\pict\\pngblip\\picwgoal%1\\pichgoal%1\n").arg(Twips(side));
        const QByteArray hex = logoPng.toHex();
        for (qsizetype at = 0; at < hex.size(); at += 128)
            picture += QString::fromLatin1(hex.mid(at, 128)) + u'\n';
        picture += u'}';
    }

    // The page footer: a paragraph per line, its texts at tab stops, its rules as the
    // paragraphs' borders.
    if (pageFooter) {
        const ReportDocument::Item item{BandKind::PageFooter, 0, 0, 0};
        const std::vector<TextLine> lines = LinesOf(*pageFooter, true);
        QString footer = QStringLiteral("{\\footer");
        QString rule; // a border for the next paragraph
        for (size_t l = 0; l < lines.size(); ++l) {
            const ReportElement &first = pageFooter->elements.at(lines[l].elements.front());
            if (first.kind == ReportElement::Kind::Line) {
                const QString border = QStringLiteral("\\brdrt") +
                                       brdr({first.color, first.rect.height()}) +
                                       QStringLiteral("\\brsp20");
                const qsizetype before = footer.lastIndexOf(QStringLiteral("\\pard\\plain"));
                if (l + 1 < lines.size() || before < 0)
                    rule += border;
                else // the last line: under the paragraph before it
                    footer.insert(before + 11, QString(border).replace(QStringLiteral("\\brdrt"),
                                                                       QStringLiteral("\\brdrb")));
                continue;
            }
            footer += QStringLiteral("\\pard\\plain") + rule;
            rule.clear();
            for (int i : lines[l].elements) {
                const QRectF r = pageFooter->elements.at(i).rect;
                switch (pageFooter->elements.at(i).align) {
                case ElementAlign::Left:
                    footer += QStringLiteral("\\tx%1").arg(Twips(r.left()));
                    break;
                case ElementAlign::Center:
                    footer += QStringLiteral("\\tqc\\tx%1").arg(Twips(r.center().x()));
                    break;
                case ElementAlign::Right:
                    footer += QStringLiteral("\\tqr\\tx%1").arg(Twips(std::min(r.right(), width)));
                    break;
                }
            }
            for (size_t k = 0; k < lines[l].elements.size(); ++k) {
                const int i = lines[l].elements[k];
                const ReportElement &e = pageFooter->elements.at(i);
                // A tab at the line's very start would jump past the first stop.
                if (k > 0 || e.align != ElementAlign::Left || e.rect.left() >= 1)
                    footer += QStringLiteral("\\tab");
                footer += u'{' + font(e);
                const QString text = doc.elementText(
                    *pageFooter, i, item, QStringView(&PageMark, 1), QStringView(&PagesMark, 1));
                qsizetype from = 0;
                for (qsizetype at = 0; at <= text.size(); ++at) {
                    if (at < text.size() && text.at(at) != PageMark && text.at(at) != PagesMark)
                        continue;
                    footer += RtfEscaped(text.mid(from, at - from));
                    if (at < text.size())
                        footer += QStringLiteral("{\\field{\\*\\fldinst %1}{\\fldrslt 1}}")
                                      .arg(text.at(at) == PageMark ? QStringLiteral("PAGE")
                                                                   : QStringLiteral("NUMPAGES"));
                    from = at + 1;
                }
                footer += u'}';
            }
            footer += QStringLiteral("\\par\n");
        }
        if (!rule.isEmpty()) // a rule alone
            footer += QStringLiteral("\\pard\\plain") + rule + QStringLiteral("\\fs2\\par\n");
        head += footer + QStringLiteral("}\n");
    }
    w << head;

    // Each band's rows once: the row's definition and each cell's opening.
    struct BandRows {
        std::vector<Row> rows;
        std::vector<QString> definitions;
        std::vector<std::vector<QString>> cells;
    };
    std::vector<BandRows> bands(6);
    for (const ReportBand &b : tpl.bands) {
        if (b.kind == BandKind::PageFooter)
            continue;
        BandRows &br = bands[size_t(b.kind)];
        br.rows = RowsOf(b, width);
        for (size_t r = 0; r < br.rows.size(); ++r) {
            const Row &row = br.rows[r];
            QString def =
                QStringLiteral("\\trowd\\trgaph28\\trleft0\\trrh%1").arg(Twips(row.height));
            if (b.kind == BandKind::GroupHeader)
                def += QStringLiteral("\\trhdr");
            def += QStringLiteral("\\trkeep");
            br.cells.emplace_back();
            for (const Cell &cell : row.cells) {
                if (cell.logo)
                    def += br.rows.size() == 1 ? QString()
                           : r == 0            ? QStringLiteral("\\clvmgf")
                                               : QStringLiteral("\\clvmrg");
                def += QStringLiteral("\\clvertalc");
                if (cell.fill)
                    def += QStringLiteral("\\clcbpat%1").arg(cf(*cell.fill));
                if (cell.top)
                    def += QStringLiteral("\\clbrdrt") + brdr(*cell.top);
                if (cell.bottom)
                    def += QStringLiteral("\\clbrdrb") + brdr(*cell.bottom);
                def += QStringLiteral("\\cellx%1").arg(Twips(cell.right));
                QString open = QStringLiteral("\\pard\\plain\\intbl");
                // A group's heading rows keep with its first row.
                if (b.kind == BandKind::GroupHeader)
                    open += QStringLiteral("\\keepn");
                if (cell.element >= 0)
                    open += align(b.elements.at(cell.element)) + u'{' +
                            font(b.elements.at(cell.element));
                else if (cell.logo && r == 0 && ShowsLogo(b.kind))
                    open += picture;
                br.cells.back().push_back(open);
            }
            br.definitions.push_back(def + u'\n');
        }
    }
    const std::vector<ReportDocument::Group> &groups = doc.groups();
    size_t group = 0;
    std::optional<BandKind> last;
    doc.forEachBand([&](const ReportBand &band, const ReportDocument::Item &item) {
        if (band.kind == BandKind::Detail ? !w.atRow(item.index) : w.cancelled())
            return;
        QString out;
        // A new table after the title, at a group's header, at a group's first row when
        // it has none, and at the summary.
        if (last && (band.kind == BandKind::GroupHeader || band.kind == BandKind::Summary ||
                     *last == BandKind::Title ||
                     (*last == BandKind::GroupFooter && band.kind == BandKind::Detail)))
            out += QStringLiteral("\\pard\\plain\\fs8\\par\n");
        last = band.kind;
        // A group's last row keeps with its footer.
        bool keep = false;
        if (band.kind == BandKind::Detail) {
            while (group + 1 < groups.size() &&
                   qsizetype(item.index) >= groups[group].first + groups[group].count)
                ++group;
            keep = group < groups.size() &&
                   qsizetype(item.index) + 1 == groups[group].first + groups[group].count &&
                   tpl.band(BandKind::GroupFooter);
        }
        const BandRows &br = bands[size_t(band.kind)];
        for (size_t r = 0; r < br.rows.size(); ++r) {
            out += br.definitions[r];
            const Row &row = br.rows[r];
            for (size_t c = 0; c < row.cells.size(); ++c) {
                out += br.cells[r][c];
                if (keep)
                    out += QStringLiteral("\\keepn ");
                if (row.cells[c].element >= 0)
                    out += RtfEscaped(doc.elementText(band, row.cells[c].element, item, 0)) + u'}';
                out += QStringLiteral("\\cell\n");
            }
            out += QStringLiteral("\\row\n");
        }
        w << out;
    });
    // A document ends in a paragraph, not in a table.
    w << QStringLiteral("\\pard\\plain\\par\n}\n");
}

void WriteCsv(const ReportDocument &doc, Writer &w)
{
    const ReportData &data = doc.data();
    std::vector<int> indexes;
    for (const QString &f : doc.csvFields())
        indexes.push_back(data.fieldIndex(f));
    // The mark tells spreadsheet programs that the file is UTF-8.
    w.latin("\xEF\xBB\xBF");
    w << CsvLine(doc.csvHeader());
    for (qsizetype row = 0; row < data.rowCount() && w.atRow(row); ++row) {
        QString line;
        for (size_t i = 0; i < indexes.size(); ++i) {
            if (i)
                line += u';';
            line += CsvField(data.value(row, indexes[i]));
        }
        w << line + QStringLiteral("\r\n");
    }
}

// A value in lines of at most `width` characters, broken between words where it can.
QStringList Wrapped(const QString &value, int width)
{
    QStringList lines;
    QString line;
    for (const QString &word : value.split(u' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() <= width) {
            line += u' ' + word;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        line = word;
        while (line.size() > width) {
            lines << line.left(width);
            line.remove(0, width);
        }
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

// Where each text of the plain-text export stands: the template's positions turned into
// character columns, widened where the values need more room. Values are measured in a
// first pass over the report; a column then grows to its longest value, up to
// WrapWidth characters (or its own width, if wider), and everything to its right moves
// along, in every band alike, so that captions stay over their values and totals under
// their column. Longer values wrap inside their column.
class TextColumns {
public:
    static constexpr int WrapWidth = 40;

    TextColumns(const ReportDocument &doc, const std::vector<std::vector<TextLine>> &lines,
                const std::vector<std::vector<int>> &longest)
    {
        const ReportTemplate &tpl = doc.reportTemplate();
        std::vector<double> stops;
        for (const ReportBand &b : tpl.bands)
            for (const ReportElement &e : b.elements)
                if (e.kind == ReportElement::Kind::Text)
                    stops.push_back(e.rect.left());
        std::sort(stops.begin(), stops.end());
        for (double x : stops)
            if (m_stops.empty() || x - m_stops.back().x > 0.05)
                m_stops.push_back({x, 0});
        // Each stop moves right as far as the values before it on any line need, in order
        // from the left, so one pass settles them all.
        for (size_t k = 0; k < m_stops.size(); ++k) {
            Stop &stop = m_stops[k];
            if (k > 0)
                stop.shift = m_stops[k - 1].shift;
            for (const ReportBand &b : tpl.bands)
                for (const TextLine &line : lines[size_t(b.kind)])
                    for (size_t i = 0; i + 1 < line.elements.size(); ++i) {
                        const ReportElement &e = b.elements.at(line.elements[i]);
                        const ReportElement &next = b.elements.at(line.elements[i + 1]);
                        if (next.kind != ReportElement::Kind::Text || e.kind != next.kind ||
                            qAbs(next.rect.left() - stop.x) > 0.05 ||
                            next.rect.left() - e.rect.left() < 0.05)
                            continue;
                        const int needed =
                            column(e.rect.left()) +
                            room(e, longest[size_t(b.kind)][size_t(line.elements[i])]) + 1;
                        stop.shift = qMax(stop.shift, needed - Chars(stop.x));
                    }
        }
    }

    // The character column of a position on the template.
    int column(double x) const
    {
        int shift = 0;
        for (const Stop &s : m_stops) {
            if (s.x > x + 0.05)
                break;
            shift = s.shift;
        }
        return Chars(x) + shift;
    }
    // The characters an element's values take before they wrap.
    static int room(const ReportElement &e, int longest)
    {
        const int own = qMax(1, int(e.rect.width() / CharMm));
        return qMin(longest, qMax(own, WrapWidth));
    }

private:
    struct Stop {
        double x;
        int shift;
    };
    static int Chars(double x) { return int(x / CharMm + 0.5); }
    std::vector<Stop> m_stops;
};

void WriteText(const ReportDocument &doc, Writer &w)
{
    const ReportTemplate &tpl = doc.reportTemplate();
    std::vector<std::vector<TextLine>> lines(6);
    std::vector<std::vector<int>> longest(6);
    for (const ReportBand &b : tpl.bands) {
        lines[size_t(b.kind)] = LinesOf(b, true);
        longest[size_t(b.kind)].assign(size_t(b.elements.size()), 0);
    }
    // The first pass measures every value; the rows count twice in the progress.
    const qsizetype rows = doc.data().rowCount();
    w.setProgressScale(2);
    doc.forEachBand([&](const ReportBand &band, const ReportDocument::Item &item) {
        if (band.kind == BandKind::Detail ? !w.atRow(item.index) : w.cancelled())
            return;
        std::vector<int> &sizes = longest[size_t(band.kind)];
        for (int i = 0; i < band.elements.size(); ++i)
            if (band.elements.at(i).kind == ReportElement::Kind::Text)
                sizes[size_t(i)] = qMax(sizes[size_t(i)],
                                        int(doc.elementText(band, i, item, 0).simplified().size()));
    });
    if (w.cancelled())
        return;
    const TextColumns columns(doc, lines, longest);

    // Each element's place on its line: its first column and the characters it may fill.
    struct Place {
        int column;
        int width;
    };
    std::vector<std::vector<Place>> places(6);
    for (const ReportBand &b : tpl.bands) {
        std::vector<Place> &p = places[size_t(b.kind)];
        p.assign(size_t(b.elements.size()), {0, 0});
        for (const TextLine &line : lines[size_t(b.kind)])
            for (size_t k = 0; k < line.elements.size(); ++k) {
                const int i = line.elements[k];
                const ReportElement &e = b.elements.at(i);
                const int at = columns.column(e.rect.left());
                int width = qMax(1, columns.column(e.rect.right()) - at);
                if (e.kind == ReportElement::Kind::Text)
                    width = qMax(width, TextColumns::room(e, longest[size_t(b.kind)][size_t(i)]));
                // Never into the next text on the line.
                if (k + 1 < line.elements.size()) {
                    const int next =
                        columns.column(b.elements.at(line.elements[k + 1]).rect.left());
                    if (next > at)
                        width = qMin(width, next - at - 1);
                }
                p[size_t(i)] = {at, qMax(1, width)};
            }
    }

    w.setProgressOffset(rows);
    doc.forEachBand([&](const ReportBand &band, const ReportDocument::Item &item) {
        if (band.kind == BandKind::Detail ? !w.atRow(item.index) : w.cancelled())
            return;
        QString out;
        for (const TextLine &line : lines[size_t(band.kind)]) {
            // The line's texts, each in as many lines as it needs.
            std::vector<QStringList> pieces;
            qsizetype height = 1;
            for (int i : line.elements) {
                const ReportElement &e = band.elements.at(i);
                const Place &place = places[size_t(band.kind)][size_t(i)];
                pieces.push_back(
                    e.kind == ReportElement::Kind::Line
                        ? QStringList{QString(place.width, u'-')}
                        : Wrapped(doc.elementText(band, i, item, 0).simplified(), place.width));
                height = qMax(height, pieces.back().size());
            }
            for (qsizetype r = 0; r < height; ++r) {
                QString text;
                for (size_t k = 0; k < line.elements.size(); ++k) {
                    if (r >= pieces[k].size())
                        continue;
                    const ReportElement &e = band.elements.at(line.elements[k]);
                    const Place &place = places[size_t(band.kind)][size_t(line.elements[k])];
                    const QString &value = pieces[k].at(r);
                    int at = place.column;
                    if (e.align == ElementAlign::Right)
                        at += place.width - int(value.size());
                    else if (e.align == ElementAlign::Center)
                        at += (place.width - int(value.size())) / 2;
                    if (text.size() < at + value.size())
                        text.resize(at + value.size(), u' ');
                    text.replace(at, value.size(), value);
                }
                int end = int(text.size());
                while (end > 0 && text.at(end - 1) == u' ')
                    --end;
                out += QStringView(text).left(end) + QStringLiteral("\n");
            }
        }
        w << out;
    });
}

} // namespace

std::optional<ExportFormat> ExportFormatFromName(const QString &name)
{
    const QString n = name.toLower();
    if (n == u"pdf")
        return ExportFormat::Pdf;
    if (n == u"html")
        return ExportFormat::Html;
    if (n == u"rtf")
        return ExportFormat::Rtf;
    if (n == u"csv")
        return ExportFormat::Csv;
    if (n == u"txt")
        return ExportFormat::Text;
    return std::nullopt;
}

QString ExportFormatSuffix(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf:
        return QStringLiteral("pdf");
    case ExportFormat::Html:
        return QStringLiteral("html");
    case ExportFormat::Rtf:
        return QStringLiteral("rtf");
    case ExportFormat::Csv:
        return QStringLiteral("csv");
    case ExportFormat::Text:
        return QStringLiteral("txt");
    }
    return {};
}

QString CsvField(const QString &value)
{
    // A spreadsheet reads a cell that starts with "=", "+", "-" or "@" (or a tab or a
    // carriage return) as a formula, so a client named =HYPERLINK(...) would open as a
    // live link. Such a cell gets a leading apostrophe and reads as the text it is;
    // plain numbers ("-5", "+3,5") stay numbers.
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9]+([.,][0-9]+)?$"));
    QString out = value;
    if (!out.isEmpty() && QStringView(u"=+-@\t\r").contains(out.front()) &&
        !number.match(out).hasMatch())
        out.prepend(u'\'');
    if (!out.contains(u';') && !out.contains(u'"') && !out.contains(u'\n') && !out.contains(u'\r'))
        return out;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

QString CsvLine(const QStringList &values)
{
    QStringList fields;
    fields.reserve(values.size());
    for (const QString &v : values)
        fields << CsvField(v);
    return fields.join(u';') + QStringLiteral("\r\n");
}

QString ExportCancelledText()
{
    return QStringLiteral("cancelado");
}

bool WriteTextExport(const ReportDocument &doc, ExportFormat format, QIODevice &out, QString *error,
                     const ExportProgress &progress, const QByteArray &logoPng)
{
    Writer w(out, doc, progress);
    switch (format) {
    case ExportFormat::Html:
        WriteHtml(doc, w, logoPng);
        break;
    case ExportFormat::Rtf:
        WriteRtf(doc, w, logoPng);
        break;
    case ExportFormat::Csv:
        WriteCsv(doc, w);
        break;
    case ExportFormat::Text:
        WriteText(doc, w);
        break;
    case ExportFormat::Pdf:
        if (error)
            *error = QStringLiteral("PDF não é um formato de texto");
        return false;
    }
    if (w.cancelled()) {
        if (error)
            *error = ExportCancelledText();
        return false;
    }
    if (!w.flush()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}
