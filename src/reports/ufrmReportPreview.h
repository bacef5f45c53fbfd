#pragma once

// The report's preview: one page at a time, painted when it is shown (a year's report is
// thousands of pages, none of which exists before it is looked at), with zoom, paging,
// printing to any installed printer and the exports.

#include "ReportExport.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;
class ReportDocument;

class ReportPageView;

// Beyond this many rows an HTML or RTF export takes longer to open than anyone waits.
// LibreOffice Writer needs about half a minute for 3 000 appointments of the commercial
// report (their notes wrap over several lines) or 7 000 of the training report, and the
// time grows faster than the rows: three minutes for a month of trainings (16 000), more
// than ten for a year of the commercial report (38 000). It reads HTML slower still. The
// preview warns before writing one, and suggests PDF or CSV.
inline constexpr qsizetype LargeDocumentExportRows = 3000;

class TfrmReportPreview : public QDialog {
    Q_OBJECT
public:
    // `status` is shown at the foot of the window (why an external template was left).
    TfrmReportPreview(const ReportDocument &doc, const QString &status, QWidget *parent = nullptr);
    ~TfrmReportPreview() override;

    int currentPage() const; // from 0
    void showPage(int page);
    // Pixels per millimetre of the page as shown.
    double zoom() const;
    void setZoom(double pixelsPerMm);
    void fitWidth();
    void fitPage();

    // Writes the export and says so in the status line; false when it failed (then a
    // message box says why).
    bool exportTo(ExportFormat format, const QString &path);
    // Prints on the printer the print dialog set up; a printer that writes a file (the
    // dialog's "print to file") is an export, and refused as one. False when nothing was
    // printed (a message box says why when the file could not be written).
    bool printTo(QPrinter &printer);
    QString statusText() const;

    QAction *acPrint = nullptr;
    QAction *acClose = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void askExport(ExportFormat format);
    // For an HTML or RTF export of a large report: whether to go on.
    bool confirmLargeExport(ExportFormat format);
    void print();
    void updatePageControls();
    void setStatus(const QString &text);

    const ReportDocument &m_doc;
    ReportPageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_pages = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QLabel *m_status = nullptr;
    enum class Fit { None, Width, Page } m_fit = Fit::Width;
};

// Shows the report in its preview, modal; returns when the preview is closed.
void ShowReportPreview(const ReportDocument &doc, const QString &status, QWidget *parent);
