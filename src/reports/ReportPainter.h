#pragma once

// Puts a laid-out report on paper: the pages painted on a printer, the print preview or
// a PDF file, and every export of the preview written to a file.

#include "ReportExport.h"

#include <QString>

class QPainter;
class QPagedPaintDevice;
class QPrinter;
class ReportDocument;
struct ReportElement;

// The height a wrapping text takes over its element's width, in millimetres, as the pages
// are painted: the measure a ReportDocument lays its rows out by.
double ReportTextHeight(const ReportElement &element, const QString &text);

// Paints page `page` (from 0) with the painter's origin at the top-left corner of the
// page's body (inside the margins), at `dotsPerMm` device pixels per millimetre.
void PaintReportPage(QPainter &painter, const ReportDocument &doc, int page, double dotsPerMm);

// Sets the device's page to the template's (A4, orientation, margins) and paints every page.
// False when the device cannot be painted on.
// `progress` hears the pages painted and may cancel (then false).
bool PaintReport(const ReportDocument &doc, QPagedPaintDevice &device,
                 const ExportProgress &progress = {});
// The printer's page set up for the document, for the preview and the print dialog.
void SetUpPrinter(const ReportDocument &doc, QPrinter &printer);

// Writes the report to `path` in the format, through a temporary file that replaces the
// target only when complete, by the rules of SafeFileWriter (a regular file or a new name
// only); false with the reason when it could not.
bool ExportReport(const ReportDocument &doc, ExportFormat format, const QString &path,
                  QString *error, const ExportProgress &progress = {});
// The print dialog's "print to file": the pages the printer was told to print, as a PDF
// at its output file name, by the same rules as ExportReport (QPrinter itself would write
// through a link or into a pipe or device at that name).
bool PrintReportToFile(const ReportDocument &doc, const QPrinter &printer, QString *error,
                       const ExportProgress &progress = {});
