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
