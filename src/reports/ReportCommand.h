#pragma once

// "zimbeta report ...": a report written to a file with no window, for scheduled mailing.
// Same statements, totals, templates and exports as the report windows.

#include <QStringList>

// Exit statuses of the command.
enum ReportCommandStatus {
    ReportOk = 0,
    ReportBadOptions = 2,
    ReportDatabaseError = 3,
    ReportWriteError = 4,
};

// `arguments` are those after "report". Messages go to standard output and error.
int RunReportCommand(const QStringList &arguments);

// The command's help text.
QString ReportCommandUsage();
