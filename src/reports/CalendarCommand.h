#pragma once

// "zimbeta calendar ...": a technician's appointments (or everyone's) as an iCalendar file,
// with no window. Exit statuses as the report command's.

#include <QString>
#include <QStringList>

// `arguments` are those after "calendar". Messages go to standard output and error.
int RunCalendarCommand(const QStringList &arguments);

// The command's help text.
QString CalendarCommandUsage();
