#include "ReportPainter.h"

#include "ReportDocument.h"
#include "foundation/SafeFile.h"
#include "widgets/uWidgets.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextLayout>

namespace {

QPageLayout LayoutOf(const ReportTemplate &tpl)
{
    return QPageLayout(
        QPageSize(QPageSize::A4), tpl.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(tpl.margin, tpl.margin, tpl.margin, tpl.margin), QPageLayout::Millimeter);
}

QColor ColorOf(quint32 rgb)
{
    return QColor::fromRgb(QRgb(rgb | 0xFF000000u));
}

QFont FontOf(const ReportElement &e)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(e.size);
    font.setBold(e.bold);
    font.setItalic(e.italic);
    // Latin text needs no shaping; without it the font's "fi" and "fl" ligatures stay two
    // letters, so a PDF's text can be searched and copied as typed.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// Wrapped texts are broken into lines once, at a fixed resolution, so that the layout
// and every device that paints it (screen, printer, PDF) agree on the lines and on the
// height of the row.
constexpr double MeasureDotsPerMm = 300 / 25.4;

QPaintDevice *MeasureDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_Mono);
        image.setDotsPerMeterX(int(MeasureDotsPerMm * 1000 + 0.5));
        image.setDotsPerMeterY(int(MeasureDotsPerMm * 1000 + 0.5));
        return image;
    }();
    return &device;
}

struct WrappedText {
    QStringList lines;
    double lineHeight = 0; // millimetres
};

WrappedText Wrap(const ReportElement &e, const QString &text)
{
    WrappedText out;
    const QFont font = FontOf(e);
    out.lineHeight = QFontMetricsF(font, MeasureDevice()).lineSpacing() / MeasureDotsPerMm;
    QTextLayout layout(text, font, MeasureDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // A little room to spare: another device's glyphs may come out a shade wider.
    const double width = e.rect.width() * MeasureDotsPerMm * 0.97;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        out.lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (out.lines.isEmpty())
        out.lines << QString();
    return out;
}

void PaintBand(QPainter &p, const ReportDocument &doc, const ReportBand &band,
               const ReportDocument::Item &item, double top, int page, double dpm)
{
    const double width = doc.reportTemplate().bodyWidth();
    const auto px = [dpm](const QRectF &mm) {
        return QRectF(mm.x() * dpm, mm.y() * dpm, mm.width() * dpm, mm.height() * dpm);
    };
    if (band.fill)
        p.fillRect(px(QRectF(0, top, width, item.height)), ColorOf(*band.fill));
    for (int i = 0; i < band.elements.size(); ++i) {
        const ReportElement &e = band.elements.at(i);
        const QRectF r = px(e.rect.translated(0, top));
        switch (e.kind) {
        case ReportElement::Kind::Line:
            p.fillRect(r, ColorOf(e.color));
            break;
        case ReportElement::Kind::Logo: {
            const int side = int(qMin(r.width(), r.height()));
            if (side > 0)
                p.drawPixmap(QRectF(r.topLeft(), QSizeF(side, side)), ZimbetaLogo(qMin(side, 512)),
                             QRectF());
            break;
        }
        case ReportElement::Kind::Text: {
            if (e.fill)
                p.fillRect(r, ColorOf(*e.fill));
            const QFont font = FontOf(e);
            p.setFont(font);
            p.setPen(ColorOf(e.color));
            const QFontMetricsF metrics(font, p.device());
            const Qt::Alignment align = e.align == ElementAlign::Center  ? Qt::AlignHCenter
                                        : e.align == ElementAlign::Right ? Qt::AlignRight
                                                                         : Qt::AlignLeft;
            const QString value = ElementValueText(e, doc.elementText(band, i, item, page + 1));
            if (!e.wrap) {
                p.drawText(r, int(align | Qt::AlignVCenter | Qt::TextSingleLine),
                           metrics.elidedText(value, Qt::ElideRight, r.width()));
                break;
            }
            // The lines the layout made room for, centred in the room as a single line
            // is; what a row too tall for a page cannot hold is left out.
            const WrappedText wrapped = Wrap(e, value);
            const double room = item.height - e.rect.top() - (band.height - e.rect.bottom());
            const qsizetype fit =
                qMax(qsizetype(1),
                     qMin(wrapped.lines.size(), qsizetype(room / wrapped.lineHeight + 1e-6)));
            const double line = wrapped.lineHeight * dpm;
            double y = r.top() + (qMax(r.height(), fit * line) - fit * line) / 2;
            for (qsizetype k = 0; k < fit; ++k, y += line) {
                // A screen's hinted glyphs may come out wider than the measure's: such a
                // line is drawn a little narrower rather than losing its last word.
                const QString &text = wrapped.lines.at(k);
                const double advance = metrics.horizontalAdvance(text);
                if (advance > r.width()) {
                    QFont narrow = font;
                    narrow.setStretch(qMax(80, int(100 * r.width() / advance)));
                    p.setFont(narrow);
                }
                const QFontMetricsF drawn(p.font(), p.device());
                p.drawText(QRectF(r.left(), y, r.width(), line),
                           int(align | Qt::AlignVCenter | Qt::TextSingleLine),
                           drawn.elidedText(text, Qt::ElideRight, r.width()));
                p.setFont(font);
            }
            break;
        }
        }
    }
}

} // namespace

double ReportTextHeight(const ReportElement &element, const QString &text)
{
    const WrappedText wrapped = Wrap(element, text);
    return double(wrapped.lines.size()) * wrapped.lineHeight;
}

void PaintReportPage(QPainter &painter, const ReportDocument &doc, int page, double dotsPerMm)
{
    const ReportTemplate &tpl = doc.reportTemplate();
    for (const ReportDocument::Item &item : doc.pageItems(page)) {
        const ReportBand *band = tpl.band(item.kind);
        if (band)
            PaintBand(painter, doc, *band, item, item.y, page, dotsPerMm);
    }
    if (const ReportBand *footer = tpl.band(BandKind::PageFooter))
        PaintBand(painter, doc, *footer, {BandKind::PageFooter, 0, 0, float(footer->height)},
                  tpl.bodyHeight() - footer->height, page, dotsPerMm);
}

void SetUpPrinter(const ReportDocument &doc, QPrinter &printer)
{
    printer.setPageLayout(LayoutOf(doc.reportTemplate()));
    printer.setDocName(doc.reportTemplate().title);
    printer.setFromTo(0, 0);
}

namespace {

// The pages a printer was told to print (from 1), or all of them.
std::pair<int, int> PageRangeOf(const ReportDocument &doc, const QPrinter *printer)
{
    int from = 1, to = doc.pageCount();
    if (printer && printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        from = qMax(1, printer->fromPage());
        to = qMin(to, printer->toPage() > 0 ? printer->toPage() : to);
    }
    return {from, to};
}

bool PaintPages(const ReportDocument &doc, QPagedPaintDevice &device, int from, int to,
                const ExportProgress &progress)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double dpm = device.logicalDpiX() / 25.4;
    for (int page = from; page <= to; ++page) {
        if (progress && !progress(page - from, to - from + 1)) {
            painter.end();
            return false;
        }
        if (page > from && !device.newPage())
            return false;
        PaintReportPage(painter, doc, page - 1, dpm);
    }
    return painter.end();
}

// The pages from..to as a PDF file at `path`, by the rules of SafeFileWriter.
bool WritePdf(const ReportDocument &doc, const QString &path, const QPageLayout &layout, int from,
              int to, QString *error, const ExportProgress &progress)
{
    SafeFileWriter file(path);
    if (!file.open(error))
        return false;
    {
        QPdfWriter pdf(&file.device());
        pdf.setResolution(300);
        pdf.setTitle(doc.reportTemplate().title);
        pdf.setCreator(QStringLiteral("Zimbeta"));
        pdf.setPageLayout(layout);
        bool cancelled = false;
        const ExportProgress watch = [&](qsizetype done, qsizetype total) {
            cancelled = progress && !progress(done, total);
            return !cancelled;
        };
        if (!PaintPages(doc, pdf, from, to, watch)) {
            if (error)
                *error = cancelled ? ExportCancelledText()
                                   : QStringLiteral("não foi possível desenhar o PDF");
            file.cancel();
            return false;
        }
    }
    return file.commit(error);
}

// The logo for the exports that carry a picture: large enough for its 20 mm at the
// screen's sharpness, small enough to weigh a few kilobytes.
QByteArray LogoPng()
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ZimbetaLogo(96).save(&buffer, "PNG");
    return png;
}

} // namespace

bool PaintReport(const ReportDocument &doc, QPagedPaintDevice &device,
                 const ExportProgress &progress)
{
    // A printer told to print some pages only paints those.
    const auto [from, to] = PageRangeOf(doc, dynamic_cast<QPrinter *>(&device));
    return PaintPages(doc, device, from, to, progress);
}

bool ExportReport(const ReportDocument &doc, ExportFormat format, const QString &path,
                  QString *error, const ExportProgress &progress)
{
    if (format == ExportFormat::Pdf)
        return WritePdf(doc, path, LayoutOf(doc.reportTemplate()), 1, doc.pageCount(), error,
                        progress);
    SafeFileWriter file(path);
    if (!file.open(error))
        return false;
    const bool picture = format == ExportFormat::Html || format == ExportFormat::Rtf;
    if (!WriteTextExport(doc, format, file.device(), error, progress,
                         picture ? LogoPng() : QByteArray())) {
        file.cancel();
        return false;
    }
    return file.commit(error);
}

bool PrintReportToFile(const ReportDocument &doc, const QPrinter &printer, QString *error,
                       const ExportProgress &progress)
{
    const auto [from, to] = PageRangeOf(doc, &printer);
    return WritePdf(doc, printer.outputFileName(), printer.pageLayout(), from, to, error, progress);
}
