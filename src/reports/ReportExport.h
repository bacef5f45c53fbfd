#pragma once

// The exports of a report that need no painting: HTML, RTF, CSV (";" between fields, a
// header line, one line per detail row) and plain text. They walk the bands in reading
// order and write as they go, so a long report never exists whole as one text.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;
class ReportDocument;

enum class ExportFormat { Pdf, Html, Rtf, Csv, Text };

// "pdf", "html", "rtf", "csv", "txt" (any case); nothing for any other name.
std::optional<ExportFormat> ExportFormatFromName(const QString &name);
QString ExportFormatSuffix(ExportFormat format);

// Hears how far a long export or print has come (rows or pages, of a total); returning
// false cancels it.
using ExportProgress = std::function<bool(qsizetype done, qsizetype total)>;
// The reason a cancelled export gives.
QString ExportCancelledText();

// Writes a text export to an open device; false with the reason when it cannot (PDF is
// painted, see ExportReport in ReportPainter.h) or was cancelled. `logoPng` is the logo's
// picture for the formats that carry it (HTML and RTF); without it the logo's place
// stays empty.
bool WriteTextExport(const ReportDocument &doc, ExportFormat format, QIODevice &out, QString *error,
                     const ExportProgress &progress = {}, const QByteArray &logoPng = {});

// One CSV field: quoted when it holds the separator, a quote or a line break; a text a
// spreadsheet would run as a formula starts with an apostrophe.
QString CsvField(const QString &value);
// A CSV line of such fields, separated by ";" and ended by CR LF.
QString CsvLine(const QStringList &values);
