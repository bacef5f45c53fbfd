#pragma once

// "zimbeta history ...": who changed what and when, from the history the database keeps,
// as text or CSV, with no window. Exit statuses as the report command's.

#include <QString>
#include <QStringList>

// `arguments` are those after "history". Messages go to standard output and error.
int RunHistoryCommand(const QStringList &arguments);

// The command's help text.
QString HistoryCommandUsage();
