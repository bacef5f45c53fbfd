/*
 * Hands the week board a callback that turns its content and filter text into a report document at
 * the current time, then opens the preview over the caller's window.
 */
#include "WeekBoardPrinting.h"

#include "ReportPainter.h"
#include "WeekBoardReport.h"
#include "appointments/ufrmQuadroSemana.h"
#include "foundation/Clock.h"
#include "ufrmReportPreview.h"

void InstallWeekBoardPrinting()
{
    TfrmQuadroSemana::setPrinter(
        [](QWidget *parent, const WeekBoardContent &content, const QString &filterText) {
            const ReportDocument doc =
                WeekBoardDocument(content, filterText, CurrentDateTime(), ReportTextHeight);
            ShowReportPreview(doc, QString(), parent);
        });
}
