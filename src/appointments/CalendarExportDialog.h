#pragma once

// "Exportar agenda (.ics)" of the appointment panel: the rows of the panel's filter as a
// calendar file, exported off the window's thread with a progress window whose
// "Cancelar" (or Esc) stops it; a stopped or failed export leaves no file behind.

#include "AgendaQueries.h"

#include <QString>

#include <functional>

class QWidget;

// Asks for the file (a save dialog), then exports to it.
void ExportAgendaCalendar(QWidget *parent, const AgendaFilter &filter);

// Exports to `path`, with the progress window, then says how it went. Returns true when
// the file was saved.
bool ExportAgendaCalendarTo(QWidget *parent, const AgendaFilter &filter, const QString &path);

// How the file is chosen (the save dialog; tests put their own name in its place).
using CalendarFileChooser = std::function<QString(QWidget *parent, const QString &suggested)>;
void SetCalendarFileChooser(CalendarFileChooser chooser);
