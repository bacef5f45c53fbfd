#pragma once

// The week board on paper: A4 landscape, one row per person with each day's appointments
// in its column, at most twelve people to a page, the week and the filter at the head of
// every page. Laid out by the report engine, so that it prints, previews and exports to
// PDF like the reports.

#include "ReportDocument.h"
#include "appointments/WeekBoard.h"

// People on one page at most.
inline constexpr int WeekBoardPeoplePerPage = 12;

// What a day's column says of one appointment.
QString WeekBoardCardLine(const WeekCard &card, const QDateTime &now);

ReportDocument WeekBoardDocument(const WeekBoardContent &content, const QString &filterText,
                                 const QDateTime &now, const TextHeightMeasure &measure = {});
