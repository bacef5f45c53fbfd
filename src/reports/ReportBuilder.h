#pragma once

// The three reports as one recipe each, shared by the report windows and the command
// line: the statement from the filter record, the data with its calculated fields and
// totals, and the template (an external one for the commercial report, when it reads).

#include "ReportData.h"
#include "ReportTemplate.h"
#include "data/SharedQuery.h"

struct TDadosFiltro;

enum class ReportKind { ComercialRepresentante, ComercialSituacao, Treinamento };

// The name of the commercial report's external template, looked for in the program's folder.
inline constexpr char ComercialTemplateFile[] = "RelComercial.fr3";

SqlStatement ReportStatement(ReportKind kind, const TDadosFiltro &filtro);

// What a report covers, as its header says it: the period ("01/03/2026 a 31/03/2026", or
// "Histórico Completo" when the report has no period limit) and the filter, each choice
// named or "Todos"/"Todas" ("Representante: Todos", "Cliente: 12 - ACME", "Situações: ...").
struct ReportCoverage {
    QString period;
    QString filter;
};
ReportCoverage DescribeReportCoverage(ReportKind kind, const TDadosFiltro &filtro,
                                      const ReportRows &rows);

// The data with its calculated fields and totals, and the fields periodo and filtro
// saying what the filter covers.
ReportData MakeReportData(ReportKind kind, ReportRows rows, const TDadosFiltro &filtro);

// The template of the report for data with these fields. For the commercial reports a
// RelComercial.fr3 in `folder` wins when it can be read, parsed and names only known
// fields; otherwise the built-in one is used and `status` says why the file was left.
ReportTemplate ReportTemplateFor(ReportKind kind, const QString &folder, const QStringList &fields,
                                 QString *status);

// Adds `note` (how current the data is, when read on a standby that is behind) as a line
// of its own at the foot of the report's title, right-aligned; nothing when it is empty.
void NoteDataAge(ReportTemplate &tpl, const QString &note);
