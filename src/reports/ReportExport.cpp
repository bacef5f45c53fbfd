#include "ReportExport.h"

#include "ReportDocument.h"

#include <QIODevice>
#include <QRegularExpression>

#include <algorithm>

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

const char *BandClass(BandKind kind)
{
    static const char *names[] = {"title",       "groupheader", "detail",
                                  "groupfooter", "summary",     "pagefooter"};
    return names[int(kind)];
}

void WriteHtml(const ReportDocument &doc, Writer &w)
{
    const ReportTemplate &tpl = doc.reportTemplate();
    w << QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
                        "<title>%1</title>\n<style>\n"
                        "body{font-family:Arial,Helvetica,sans-serif;margin:%2;width:%3}\n"
                        ".band{position:relative;overflow:hidden}\n"
                        ".band span{position:absolute;white-space:nowrap;overflow:hidden;"
                        "text-overflow:ellipsis}\n"
                        ".band hr{position:absolute;margin:0;border:0}\n"
                        "</style>\n</head>\n<body>\n")
             .arg(HtmlEscaped(tpl.title), Mm(tpl.margin), Mm(tpl.bodyWidth()));
    doc.forEachBand([&](const ReportBand &band, const ReportDocument::Item &item) {
        if (band.kind == BandKind::Detail ? !w.atRow(item.index) : w.cancelled())
            return;
        QString out =
            QStringLiteral("<div class=\"band %1\" style=\"height:%2%3\">")
                .arg(QLatin1String(BandClass(band.kind)), Mm(band.height),
                     band.fill ? QStringLiteral(";background:") + Color(*band.fill) : QString());
        for (int i = 0; i < band.elements.size(); ++i) {
            const ReportElement &e = band.elements.at(i);
            const QString box = QStringLiteral("left:%1;top:%2;width:%3")
                                    .arg(Mm(e.rect.left()), Mm(e.rect.top()), Mm(e.rect.width()));
            if (e.kind == ReportElement::Kind::Line) {
                out += QStringLiteral("<hr style=\"%1;height:%2;background:%3\">")
                           .arg(box, Mm(e.rect.height()), Color(e.color));
            } else if (e.kind == ReportElement::Kind::Text) {
                QString style = box + QStringLiteral(";height:%1;font-size:%2pt;color:%3")
                                          .arg(Mm(e.rect.height()))
                                          .arg(e.size)
                                          .arg(Color(e.color));
                if (e.bold)
                    style += QStringLiteral(";font-weight:bold");
                if (e.italic)
                    style += QStringLiteral(";font-style:italic");
                if (e.align != ElementAlign::Left)
                    style += e.align == ElementAlign::Center ? QStringLiteral(";text-align:center")
                                                             : QStringLiteral(";text-align:right");
                if (e.fill)
                    style += QStringLiteral(";background:") + Color(*e.fill);
                out += QStringLiteral("<span style=\"%1\">%2</span>")
                           .arg(style, HtmlEscaped(doc.elementText(band, i, item, 0)));
            }
        }
        w << out + QStringLiteral("</div>\n");
    });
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

void WriteRtf(const ReportDocument &doc, Writer &w)
{
    const ReportTemplate &tpl = doc.reportTemplate();
    // The colour table: black first, then every colour the template uses.
    QList<quint32> colors = {0};
    for (const ReportBand &b : tpl.bands)
        for (const ReportElement &e : b.elements)
            if (!colors.contains(e.color))
                colors << e.color;
    QString head = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1"
                                  "{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;");
    for (quint32 c : colors)
        head += QStringLiteral("\\red%1\\green%2\\blue%3;")
                    .arg((c >> 16) & 0xFF)
                    .arg((c >> 8) & 0xFF)
                    .arg(c & 0xFF);
    head += u'}';
    head += QStringLiteral("\\paperw%1\\paperh%2\\margl%3\\margr%3\\margt%3\\margb%3%4\n")
                .arg(Twips(tpl.pageWidth()))
                .arg(Twips(tpl.pageHeight()))
                .arg(Twips(tpl.margin))
                .arg(tpl.landscape ? QStringLiteral("\\landscape") : QString());
    w << head;
    // Each band's lines once, as paragraphs with a tab stop per text.
    std::vector<std::vector<TextLine>> lines(6);
    for (const ReportBand &b : tpl.bands)
        lines[size_t(b.kind)] = LinesOf(b, false);
    doc.forEachBand([&](const ReportBand &band, const ReportDocument::Item &item) {
        if (band.kind == BandKind::Detail ? !w.atRow(item.index) : w.cancelled())
            return;
        QString out;
        for (const TextLine &line : lines[size_t(band.kind)]) {
            out += QStringLiteral("\\pard\\plain\\f0");
            for (int i : line.elements) {
                const ReportElement &e = band.elements.at(i);
                const QRectF r = e.rect;
                switch (e.align) {
                case ElementAlign::Left:
                    out += QStringLiteral("\\tx%1").arg(Twips(r.left()));
                    break;
                case ElementAlign::Center:
                    out += QStringLiteral("\\tqc\\tx%1").arg(Twips(r.center().x()));
                    break;
                case ElementAlign::Right:
                    out += QStringLiteral("\\tqr\\tx%1").arg(Twips(r.right()));
                    break;
                }
            }
            for (int i : line.elements) {
                const ReportElement &e = band.elements.at(i);
                out += QStringLiteral("\\tab{\\fs%1\\cf%2%3%4 %5}")
                           .arg(int(e.size * 2))
                           .arg(colors.indexOf(e.color) + 1)
                           .arg(e.bold ? QStringLiteral("\\b") : QString(),
                                e.italic ? QStringLiteral("\\i") : QString(),
                                RtfEscaped(doc.elementText(band, i, item, 0)));
            }
            out += QStringLiteral("\\par\n");
        }
        w << out;
    });
    w << QStringLiteral("}\n");
}

void WriteCsv(const ReportDocument &doc, Writer &w)
{
    const ReportData &data = doc.data();
    std::vector<int> indexes;
    for (const QString &f : doc.csvFields())
        indexes.push_back(data.fieldIndex(f));
    QStringList header;
    for (const QString &caption : doc.csvHeader())
        header << CsvField(caption);
    // The mark tells spreadsheet programs that the file is UTF-8.
    w.latin("\xEF\xBB\xBF");
    w << header.join(u';') + QStringLiteral("\r\n");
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

QString ExportCancelledText()
{
    return QStringLiteral("cancelado");
}

bool WriteTextExport(const ReportDocument &doc, ExportFormat format, QIODevice &out, QString *error,
                     const ExportProgress &progress)
{
    Writer w(out, doc, progress);
    switch (format) {
    case ExportFormat::Html:
        WriteHtml(doc, w);
        break;
    case ExportFormat::Rtf:
        WriteRtf(doc, w);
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
