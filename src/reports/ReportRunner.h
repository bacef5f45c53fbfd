#pragma once

// Runs a report from the session's filter record: reads its rows on a connection of its
// own, off the user-interface thread (the window keeps answering and the reading can be
// cancelled), then shows the preview.

#include "ReportBuilder.h"
#include "data/ReadSource.h"

class QWidget;
class ReportDocument;

// Reads the statement's rows with a progress window that appears when the reading takes
// a moment, on the site's report servers when it has them (see ReadSource.h); `source`
// gets where they were read. False when it was cancelled (error empty) or failed (error
// says why).
bool FetchWithProgress(QWidget *owner, const SqlStatement &statement, ReportRows &rows,
                       QString *error, ReadSource *source = nullptr);

// Reads the report of the kind for vgFiltro and shows it in the preview; errors are
// shown to the user. Returns the document's page count (-1 when nothing was shown), for
// the tests.
int RunReport(QWidget *owner, ReportKind kind);

// The folder a RelComercial.fr3 is looked for in: the program's own.
QString ReportTemplateFolder();

// Set by tests: receives the document instead of the modal preview.
void SetReportPreviewHook(std::function<void(const ReportDocument &, const QString &status)> hook);
