/*
 * Builds the modal window that shows a laid-out report and carries out its paging, zoom, export
 * and print commands. The dialog and its page view both keep a reference to one ReportDocument,
 * which must therefore outlive them. The view holds the current page, counted from 0, and the zoom
 * in pixels per millimetre; buttons, page box and keys reach them through showPage() and
 * setZoom(). An export goes from askExport() through confirmLargeExport() to exportTo(), a print
 * from print() to printTo(), and those last steps put the outcome in the status line.
 */
#include "ufrmReportPreview.h"

#include "ReportDocument.h"
#include "ReportPainter.h"
#include "foundation/StallWatch.h"
#include "widgets/uWidgets.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A long export or print shows how far it has come and can be cancelled; a short one
// is over before the window would appear.
ExportProgress WithProgress(QProgressDialog &dialog)
{
    // With a window-modal dialog setValue() also processes events, which is how a click on Cancel
    // gets through while the work runs on this same thread.
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(500);
    // Reaching the maximum would otherwise reset and hide the window by itself; the callers hide
    // it when the work has returned.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    // The callback keeps a reference to the dialog, so it must not be used after the dialog is
    // gone. It returns false once the user has cancelled. Counts beyond INT_MAX are capped, as the
    // dialog takes only int.
    return [&dialog](qsizetype done, qsizetype total) {
        dialog.setMaximum(int(qMin<qsizetype>(total, INT_MAX)));
        dialog.setValue(int(qMin<qsizetype>(done, INT_MAX)));
        return !dialog.wasCanceled();
    };
}
} // namespace

// The page on its grey desk, painted straight from the layout at the current zoom.
class ReportPageView : public QWidget {
public:
    explicit ReportPageView(const ReportDocument &doc)
        : m_doc(doc)
    {
        setAutoFillBackground(false);
    }
    int page = 0;
    double pixelsPerMm = 3;
    static constexpr int Desk = 16; // pixels of grey around the page

    // The sheet in pixels, without the desk: a page of 210 by 297 mm at 3 pixels per millimetre is
    // 630 by 891.
    QSize pageSize() const
    {
        const ReportTemplate &t = m_doc.reportTemplate();
        return QSize(int(t.pageWidth() * pixelsPerMm), int(t.pageHeight() * pixelsPerMm));
    }
    // The desk is added on both sides, so that 630 by 891 sheet needs a widget of 662 by 923. It
    // must be called after each change of pixelsPerMm, or the scroll area keeps the old extent.
    void updateSize() { setFixedSize(pageSize() + QSize(2 * Desk, 2 * Desk)); }

protected:
    // Draws the desk, a shadow 3 pixels off, the white sheet and then the current page. The margin
    // is already in pixels, so the painter is moved to it before it is scaled; the other way round
    // the offset would be scaled as well.
    void paintEvent(QPaintEvent *) override
    {
        const StallWatch::Activity painting("report preview: painting a page");
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128));
        const QRect sheet(QPoint(Desk, Desk), pageSize());
        p.fillRect(sheet.translated(3, 3), QColor(60, 60, 60));
        p.fillRect(sheet, Qt::white);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double margin = m_doc.reportTemplate().margin * pixelsPerMm;
        p.translate(sheet.left() + margin, sheet.top() + margin);
        // Fonts are given in points: on screen a point is what the screen says it is, so
        // the painter is scaled to make a millimetre `pixelsPerMm` pixels whatever it is.
        const double screenDpm = logicalDpiX() / 25.4;
        // At 96 dpi screenDpm is about 3.78, so a zoom of 3 scales by about 0.79, and a millimetre
        // drawn as 3.78 units comes out as 3 pixels.
        p.scale(pixelsPerMm / screenDpm, pixelsPerMm / screenDpm);
        PaintReportPage(p, m_doc, page, screenDpm);
    }

private:
    const ReportDocument &m_doc;
};

// Creates the controls, connects them and sets the first size. The zoom starts at the view's
// default, but m_fit starts as Width, so the first resizeEvent() fits the page to the window. An
// empty status is replaced by the counts of pages and records.
TfrmReportPreview::TfrmReportPreview(const ReportDocument &doc, const QString &status,
                                     QWidget *parent)
    : QDialog(parent)
    , m_doc(doc)
{
    setWindowTitle(doc.reportTemplate().title);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);
    // Adds a text button to the bar; a key, when given, becomes its shortcut and is named in its
    // tooltip.
    const auto add = [&](const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = bar->addAction(text);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setToolTip(text + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) +
                          u')');
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(QStringLiteral("|< Primeira"), QKeySequence(Qt::CTRL | Qt::Key_Home),
        [this] { showPage(0); });
    add(QStringLiteral("< Anterior"), QKeySequence(), [this] { showPage(currentPage() - 1); });
    m_pageBox = new QSpinBox(bar);
    // The box counts from 1 while showPage() counts from 0. The upper limit is kept at 1 or more,
    // so a report without pages still gives a valid range.
    m_pageBox->setRange(1, qMax(1, doc.pageCount()));
    // Without this, typing 123 would show pages 1 and 12 on the way; now the value counts only
    // when the entry is finished.
    m_pageBox->setKeyboardTracking(false);
    bar->addWidget(m_pageBox);
    m_pages = new QLabel(QStringLiteral(" de %1 ").arg(doc.pageCount()), bar);
    bar->addWidget(m_pages);
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) { showPage(v - 1); });
    add(QStringLiteral("Próxima >"), QKeySequence(), [this] { showPage(currentPage() + 1); });
    add(QStringLiteral("Última >|"), QKeySequence(Qt::CTRL | Qt::Key_End),
        [this] { showPage(m_doc.pageCount() - 1); });
    bar->addSeparator();
    // Minus divides by the factor that plus multiplies by, so one step each way returns to the
    // same zoom, unless a limit of setZoom() came between.
    add(QStringLiteral("−"), QKeySequence(Qt::Key_Minus), [this] { setZoom(zoom() / 1.25); });
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->addItems({QStringLiteral("Largura da página"), QStringLiteral("Página inteira"),
                         QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                         QStringLiteral("150%"), QStringLiteral("200%")});
    bar->addWidget(m_zoomBox);
    // activated fires on every choice by the user, even of the entry already shown. That matters
    // because the plus and minus buttons leave this box as it is, and the same entry may be wanted
    // again.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) {
        if (index == 0)
            fitWidth();
        else if (index == 1)
            fitPage();
        else
            setZoom(m_zoomBox->itemText(index).chopped(1).toDouble() / 100.0 * logicalDpiX() /
                    25.4);
    });
    add(QStringLiteral("+"), QKeySequence(Qt::Key_Plus), [this] { setZoom(zoom() * 1.25); });
    bar->addSeparator();
    acPrint =
        add(QStringLiteral("Imprimir..."), QKeySequence(Qt::CTRL | Qt::Key_P), [this] { print(); });
    auto *exportButton = new QToolButton(bar);
    exportButton->setText(QStringLiteral("Exportar"));
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(exportButton);
    const QList<QPair<QString, ExportFormat>> formats = {
        {QStringLiteral("PDF..."), ExportFormat::Pdf},
        {QStringLiteral("HTML..."), ExportFormat::Html},
        {QStringLiteral("RTF (Word)..."), ExportFormat::Rtf},
        {QStringLiteral("CSV (planilha)..."), ExportFormat::Csv},
        {QStringLiteral("Texto..."), ExportFormat::Text}};
    for (const auto &[text, format] : formats) {
        // Copied because a lambda could not capture a structured binding before C++20, and by
        // value because the action fires long after the loop has ended.
        const ExportFormat f = format;
        connect(menu->addAction(text), &QAction::triggered, this, [this, f] { askExport(f); });
    }
    exportButton->setMenu(menu);
    bar->addWidget(exportButton);
    bar->addSeparator();
    // The button has no shortcut of its own; keyPressEvent() handles Esc.
    acClose = add(QStringLiteral("Fechar Esc"), QKeySequence(), [this] { reject(); });

    m_view = new ReportPageView(doc);
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // The view is created without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(m_view);
    layout->addWidget(m_scroll, 1);

    m_status = new QLabel(this);
    m_status->setContentsMargins(8, 3, 8, 3);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_status);
    setStatus(status.isEmpty() ? QStringLiteral("%1 página(s), %2 registro(s).")
                                     .arg(doc.pageCount())
                                     .arg(doc.data().rowCount())
                               : status);

    const QRect screen = QApplication::primaryScreen()
                             ? QApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 1280, 900);
    // The size the window returns to when it is no longer maximized.
    resize(screen.size() * 0.9);
    m_view->updateSize();
    updatePageControls();
    // Page Up and Down turn pages whichever control has the focus: the page box and the
    // scroll area would otherwise take them for themselves.
    for (QObject *o :
         {static_cast<QObject *>(m_pageBox), static_cast<QObject *>(m_scroll),
          static_cast<QObject *>(m_scroll->viewport()), static_cast<QObject *>(m_zoomBox)})
        o->installEventFilter(this);
    m_scroll->setFocus();
}

// A key may arrive first as ShortcutOverride and then as KeyPress. Both are accepted and kept from
// the watched control, but only KeyPress turns the page, so that one stroke does not turn two.
bool TfrmReportPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_PageDown || key == Qt::Key_PageUp) {
            if (event->type() == QEvent::KeyPress)
                showPage(currentPage() + (key == Qt::Key_PageDown ? 1 : -1));
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

TfrmReportPreview::~TfrmReportPreview() = default;

int TfrmReportPreview::currentPage() const
{
    return m_view->page;
}

// Limits the page to the report, so callers may pass one step too far: in a report of 10 pages, 10
// becomes 9 and -1 becomes 0. A report without pages stays at 0. A new page starts at its top.
void TfrmReportPreview::showPage(int page)
{
    page = qBound(0, page, qMax(0, m_doc.pageCount() - 1));
    if (page != m_view->page) {
        m_view->page = page;
        m_view->update();
        m_scroll->verticalScrollBar()->setValue(0);
    }
    // Also done when the page did not change, so the box agrees with the view again.
    updatePageControls();
}

double TfrmReportPreview::zoom() const
{
    return m_view->pixelsPerMm;
}

// Sets a fixed zoom between 0.5 and 20 pixels per millimetre, which makes a 210 mm page 105 to
// 4200 pixels wide. It drops any fit, so a later resize leaves the chosen zoom alone.
void TfrmReportPreview::setZoom(double pixelsPerMm)
{
    m_fit = Fit::None;
    m_view->pixelsPerMm = qBound(0.5, pixelsPerMm, 20.0);
    m_view->updateSize();
    m_view->update();
}

// Leaves room for the desk on both sides: a viewport 1032 pixels wide and a 210 mm page give 1000
// / 210, about 4.76.
void TfrmReportPreview::fitWidth()
{
    const double width = m_scroll->viewport()->width() - 2 * ReportPageView::Desk;
    setZoom(width / m_doc.reportTemplate().pageWidth());
    // Must follow setZoom(), which has just cleared the fit; set before it, the fit would be lost
    // at the next resize.
    m_fit = Fit::Width;
}

// Takes the smaller of the two ratios so that both dimensions fit. For 1000 by 800 free pixels and
// a page of 210 by 297 mm these are 4.76 and 2.69, so 2.69 is used.
void TfrmReportPreview::fitPage()
{
    const QSize area =
        m_scroll->viewport()->size() - QSize(2 * ReportPageView::Desk, 2 * ReportPageView::Desk);
    const ReportTemplate &t = m_doc.reportTemplate();
    setZoom(qMin(area.width() / t.pageWidth(), area.height() / t.pageHeight()));
    m_fit = Fit::Page;
}

// Recomputes the zoom only while a fit is in force.
void TfrmReportPreview::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_fit == Fit::Width)
        fitWidth();
    else if (m_fit == Fit::Page)
        fitPage();
}

// Handles the keys that reach the dialog itself; those typed in the watched controls are dealt
// with in eventFilter().
void TfrmReportPreview::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageDown:
        showPage(currentPage() + 1);
        return;
    case Qt::Key_PageUp:
        showPage(currentPage() - 1);
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TfrmReportPreview::updatePageControls()
{
    // Without the blocker setValue() would emit valueChanged and call back into showPage().
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setValue(currentPage() + 1);
}

void TfrmReportPreview::setStatus(const QString &text)
{
    m_status->setText(text);
}

QString TfrmReportPreview::statusText() const
{
    return m_status->text();
}

// Runs the export under a progress window and sorts the result into three: cancelled, failed or
// saved. A cancel is told from a failure by its error text and gets only a status line, as the
// user already knows of it.
bool TfrmReportPreview::exportTo(ExportFormat format, const QString &path)
{
    QString error;
    QProgressDialog progress(QStringLiteral("Salvando o relatório..."), QStringLiteral("Cancelar"),
                             0, 0, this);
    const bool ok = ExportReport(m_doc, format, path, &error, WithProgress(progress));
    progress.hide(); // close() would count as a cancel
    if (!ok && error == ExportCancelledText()) {
        setStatus(QStringLiteral("Exportação cancelada; nada foi salvo."));
        return false;
    }
    if (!ok) {
        setStatus(QStringLiteral("Não foi possível salvar %1: %2").arg(path, error));
        QMessageBox::warning(
            this, windowTitle(),
            QStringLiteral("Não foi possível salvar o relatório em\n%1\n\n%2").arg(path, error));
        return false;
    }
    setStatus(QStringLiteral("Relatório salvo em %1").arg(path));
    return true;
}

// Asks only for HTML and RTF above the limit: 3000 rows pass without a question, 3001 bring the
// warning. PDF, CSV and text go ahead at any size.
bool TfrmReportPreview::confirmLargeExport(ExportFormat format)
{
    const qsizetype rows = m_doc.data().rowCount();
    if ((format != ExportFormat::Html && format != ExportFormat::Rtf) ||
        rows <= LargeDocumentExportRows)
        return true;
    QMessageBox box(
        QMessageBox::Warning, windowTitle(),
        QStringLiteral("Este relatório tem %1 registros. Um arquivo %2 deste tamanho "
                       "pode levar muitos minutos para abrir num editor de textos, ou nem "
                       "abrir.\n\n"
                       "Para ler ou imprimir, prefira PDF; para uma planilha, CSV.")
            .arg(QLocale().toString(rows),
                 format == ExportFormat::Html ? QStringLiteral("HTML") : QStringLiteral("RTF")),
        QMessageBox::NoButton, this);
    QPushButton *go =
        box.addButton(QStringLiteral("&Exportar mesmo assim"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    // Cancelling is the safe answer, and what Esc and Enter give.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // Anything but the explicit button counts as no.
    return box.clickedButton() == go;
}

// Asks for the file, suggesting the documents folder and a name made from the title, then exports.
// Cancelling the warning or the file dialog ends here and leaves the status line unchanged.
void TfrmReportPreview::askExport(ExportFormat format)
{
    if (!confirmLargeExport(format))
        return;
    const QString suffix = ExportFormatSuffix(format);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The title makes the file's name, without what a file name cannot hold.
    static const QRegularExpression unfit(QStringLiteral("[/\\\\:*?\"<>|]+"));
    QString name = m_doc.reportTemplate().title;
    // A run of unfit characters becomes a single dash, so "A/B" and "A//B" both give "A-B". A
    // title of nothing but spaces ends up empty and takes the fallback name.
    name = name.replace(unfit, QStringLiteral("-")).simplified();
    if (name.isEmpty())
        name = QStringLiteral("relatorio");
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Exportar relatório"), folder + u'/' + name + u'.' + suffix,
        QStringLiteral("%1 (*.%2)").arg(suffix.toUpper(), suffix));
    if (!path.isEmpty())
        exportTo(format, path);
}

void TfrmReportPreview::print()
{
    QPrinter printer(QPrinter::HighResolution);
    // Done before the dialog opens, so that the user's choices there come last and prevail.
    SetUpPrinter(m_doc, printer);
    printer.setFromTo(1, m_doc.pageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, m_doc.pageCount());
    dialog.setWindowTitle(QStringLiteral("Imprimir %1").arg(windowTitle()));
    if (dialog.exec() == QDialog::Accepted)
        printTo(printer);
}

// An output file name on the printer decides the path. Writing to a file reports errors as text,
// as an export does; a real printer gives only success or failure, so a cancel is read from the
// progress window instead.
bool TfrmReportPreview::printTo(QPrinter &printer)
{
    const QString file = printer.outputFileName();
    QProgressDialog progress(file.isEmpty() ? QStringLiteral("Imprimindo o relatório...")
                                            : QStringLiteral("Salvando o relatório..."),
                             QStringLiteral("Cancelar"), 0, 0, this);
    if (!file.isEmpty()) {
        QString error;
        const bool ok = PrintReportToFile(m_doc, printer, &error, WithProgress(progress));
        progress.hide(); // close() would count as a cancel
        if (!ok && error == ExportCancelledText()) {
            setStatus(QStringLiteral("Impressão cancelada."));
        } else if (!ok) {
            setStatus(QStringLiteral("Não foi possível salvar %1: %2").arg(file, error));
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("Não foi possível salvar o relatório em\n%1\n\n%2")
                                     .arg(file, error));
        } else
            setStatus(QStringLiteral("Relatório salvo em %1").arg(file));
        return ok;
    }
    const bool ok = PaintReport(m_doc, printer, WithProgress(progress));
    progress.hide(); // close() would count as a cancel
    if (!ok && progress.wasCanceled()) {
        // Asks the printer to drop the job, as some pages may have been painted already.
        printer.abort();
        setStatus(QStringLiteral("Impressão cancelada."));
    } else if (!ok)
        setStatus(QStringLiteral("A impressora não aceitou o relatório."));
    else
        setStatus(QStringLiteral("Relatório enviado para %1.").arg(printer.printerName()));
    return ok;
}

void ShowReportPreview(const ReportDocument &doc, const QString &status, QWidget *parent)
{
    StallWatch::Activity opening("report preview: opening");
    TfrmReportPreview preview(doc, status, parent);
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    // Ended before exec(), which blocks until the window closes; otherwise the reading time would
    // count as opening.
    opening.end();
    preview.exec();
}
