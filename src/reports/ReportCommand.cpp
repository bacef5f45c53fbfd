/*
 * Turns one command line into a report file and an exit status. RunReportCommand is the outer
 * shell that turns an escaping std::exception into a message and a status, while RunFromArguments
 * does the work in a fixed order: help, options, target check, connection, fetch, data, template,
 * layout, export. ReadOptions fills an Options value and stops at the first mistake, so no later
 * step runs on half-read options. The fetched rows are moved from stage to stage, and the
 * connection is closed before the layout starts.
 */
#include "ReportCommand.h"

#include "CommandSupport.h"
#include "PeriodRules.h"
#include "ReportDocument.h"
#include "ReportPainter.h"
#include "ReportRunner.h"
#include "data/ConnectProcedure.h"
#include "foundation/Clock.h"
#include "foundation/SafeFile.h"
#include "foundation/SiteSettings.h"
#include "foundation/uConfigIni.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

namespace {

// ReadOptions overwrites kind and format before it returns true, so their initial values never
// reach a report. Filter fields whose options are not given keep their own defaults.
struct Options {
    ReportKind kind = ReportKind::ComercialRepresentante;
    TDadosFiltro filter;
    ExportFormat format = ExportFormat::Pdf;
    QString output;
};

// Reads the options into `o`; on a mistake says what in `error`.
bool ReadOptions(const QStringList &arguments, Options &o, QString &error)
{
    QCommandLineParser parser;
    // With this mode "-from" reads as "--from"; Qt's default would take it as the short options f,
    // r, o and m run together.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption from(QStringLiteral("from"), {}, QStringLiteral("data"));
    const QCommandLineOption to(QStringLiteral("to"), {}, QStringLiteral("data"));
    const QCommandLineOption preset(QStringLiteral("preset"), {}, QStringLiteral("n"));
    const QCommandLineOption representative(QStringLiteral("representative"), {},
                                            QStringLiteral("n"));
    const QCommandLineOption client(QStringLiteral("client"), {}, QStringLiteral("n"));
    const QCommandLineOption situations(QStringLiteral("situations"), {}, QStringLiteral("lista"));
    const QCommandLineOption format(QStringLiteral("format"), {}, QStringLiteral("formato"));
    const QCommandLineOption output(QStringLiteral("output"), {}, QStringLiteral("arquivo"));
    const QCommandLineOption config(QStringLiteral("config"), {}, QStringLiteral("arquivo"));
    parser.addOptions(
        {from, to, preset, representative, client, situations, format, output, config});
    // parse() takes the first string as the program name and skips it, so one is put in front;
    // without it the report kind would be swallowed. Unlike process(), it returns false on a
    // mistake instead of ending the program, which leaves the exit status to the caller.
    if (!parser.parse(QStringList{QStringLiteral("zimbeta-report")} + arguments)) {
        error = parser.errorText();
        return false;
    }
    const QStringList kinds = parser.positionalArguments();
    // Both no kind and more than one are refused, so a stray word, such as the second half of an
    // unquoted file name, is not silently dropped.
    if (kinds.size() != 1) {
        error = QStringLiteral("diga qual relatório: commercial, commercial-situation ou training");
        return false;
    }
    const QString kind = kinds.first();
    if (kind == u"commercial")
        o.kind = ReportKind::ComercialRepresentante;
    else if (kind == u"commercial-situation")
        o.kind = ReportKind::ComercialSituacao;
    else if (kind == u"training")
        o.kind = ReportKind::Treinamento;
    else {
        error = QStringLiteral("relatório desconhecido \"%1\"").arg(kind);
        return false;
    }

    // The period: two dates, or a preset of the period dialogs.
    if (parser.isSet(preset) && (parser.isSet(from) || parser.isSet(to))) {
        error = QStringLiteral("use --preset ou --from/--to, não os dois");
        return false;
    }
    if (parser.isSet(preset)) {
        bool ok = false;
        // toInt gives 0 for text that is no number, and 0 is itself a preset, so ok has to be
        // tested too: without it "abc" would select preset 0.
        const int item = parser.value(preset).toInt(&ok);
        if (!ok || item < 0 || item > 9) {
            error = QStringLiteral("--preset vai de 0 a 9");
            return false;
        }
        // The preset is resolved against the current date on each run, so a scheduled job with
        // unchanged arguments moves along with the calendar. An end that comes back invalid is not
        // written to the filter.
        const Period p = PeriodPreset(item, CurrentDateTime().date());
        if (p.from.isValid())
            o.filter.dtInicial = EncodeDateTime(p.from);
        if (p.to.isValid())
            o.filter.dtFinal = EncodeDateTime(p.to);
    } else if (parser.isSet(from) || parser.isSet(to)) {
        // The branch is entered with at least one of the two dates; a typed period must have both
        // ends.
        if (!parser.isSet(from) || !parser.isSet(to)) {
            error = QStringLiteral("--from e --to vão juntos");
            return false;
        }
        if (!ReadCommandDate(parser.value(from), o.filter.dtInicial) ||
            !ReadCommandDate(parser.value(to), o.filter.dtFinal)) {
            error = QStringLiteral("data inválida; use dd/mm/aaaa");
            return false;
        }
        // A period reaching back to the "no date" day would read as no period at all.
        const TDateTime earliest = EarliestCommandDate();
        // Both ends are read again into a local so that one loop can test them and name the
        // offending option. The result of the call needs no check here, since both texts have
        // already parsed.
        for (const QCommandLineOption *option : {&from, &to}) {
            TDateTime date = 0;
            ReadCommandDate(parser.value(*option), date);
            if (date < earliest) {
                error = QStringLiteral("--%1 %2: a data mais antiga aceita é %3")
                            .arg(option->names().first(), Trim(parser.value(*option)),
                                 DateToStr(earliest));
                return false;
            }
        }
    }
    // A date of zero or less counts as no date, and one end alone counts as no period. A preset
    // that leaves an end open is therefore refused for the two reports that need a period, and
    // accepted for the situation report.
    const bool period = o.filter.dtInicial > 0 && o.filter.dtFinal > 0;
    if (!period && o.kind != ReportKind::ComercialSituacao) {
        error = QStringLiteral("este relatório pede um período (--from e --to, ou --preset)");
        return false;
    }

    // Passes the value through an int, so "007" reaches the filter as "7", and zero, negative
    // numbers, words and values beyond the range of int are refused. The filter field is text, and
    // this is what keeps it to plain digits.
    const auto number = [&](const QCommandLineOption &option, QString &into) {
        bool ok = false;
        const int n = parser.value(option).toInt(&ok);
        if (!ok || n <= 0) {
            error = QStringLiteral("--%1 pede um número").arg(option.names().first());
            return false;
        }
        into = QString::number(n);
        return true;
    };
    // Passes when the option is absent or the report is the one it belongs to. An option given
    // with another report is an error rather than something quietly ignored. The message quotes
    // `kind`, the word typed by the user.
    const auto onlyFor = [&](const QCommandLineOption &option, ReportKind k) {
        if (parser.isSet(option) && o.kind != k) {
            error = QStringLiteral("--%1 não vale para o relatório %2")
                        .arg(option.names().first(), kind);
            return false;
        }
        return true;
    };
    if (!onlyFor(representative, ReportKind::ComercialRepresentante) ||
        !onlyFor(client, ReportKind::Treinamento) ||
        !onlyFor(situations, ReportKind::ComercialSituacao))
        return false;
    if (parser.isSet(representative) && !number(representative, o.filter.IDHabilidade))
        return false;
    if (parser.isSet(client) && !number(client, o.filter.IDCliente))
        return false;
    if (parser.isSet(situations)) {
        QList<int> codes;
        const QStringList items = parser.value(situations).split(u',');
        for (const QString &item : items) {
            const QString code = item.trimmed();
            // Each item must be a single digit after trimming: "3, 5" gives 3 and 5, while "12",
            // "3,,5" and "3," are refused, the last two because split keeps empty pieces. The list
            // is thus never empty once the loop ends.
            if (code.size() != 1 || code.front() < u'0' || code.front() > u'9') {
                error = QStringLiteral("--situations pede códigos de 0 a 9 separados por vírgula");
                return false;
            }
            // Repeats are dropped and the typed order is kept: "5,3,5" becomes 5, 3.
            if (!codes.contains(code.toInt()))
                codes << code.toInt();
        }
        o.filter.ST = SituationListText(codes);
    }

    // value() is empty both for a missing option and for one given with no text, so a single test
    // refuses both.
    o.output = parser.value(output);
    if (o.output.isEmpty()) {
        error = QStringLiteral("diga onde salvar com --output");
        return false;
    }
    // An explicit --format beats the extension. suffix() is what follows the last dot, so
    // "jan.2026.csv" gives "csv" and a name without a dot gives an empty text.
    const QString formatName =
        parser.isSet(format) ? parser.value(format) : QFileInfo(o.output).suffix();
    const std::optional<ExportFormat> f = ExportFormatFromName(formatName);
    if (!f) {
        // One case gets past a failed lookup: no --format and no extension, which becomes PDF
        // below. "rel.xyz" is refused, and so is a --format with an empty value.
        if (parser.isSet(format) || !formatName.isEmpty()) {
            error = QStringLiteral("formato desconhecido \"%1\"; use pdf, csv, html, txt ou rtf")
                        .arg(formatName);
            return false;
        }
    }
    o.format = f.value_or(ExportFormat::Pdf);
    return true;
}

} // namespace

namespace {
// Declared ahead because RunReportCommand calls it before its definition; the unnamed namespace
// blocks of one source file are the same namespace.
int RunFromArguments(const QStringList &arguments);
} // namespace

// The preset numbers, format names and exit statuses are written out by hand here, so a change to
// ReadOptions or to ReportCommandStatus has to be repeated in this text.
QString ReportCommandUsage()
{
    return QStringLiteral(
        "Uso: zimbeta report <relatório> [opções] --output ARQUIVO\n"
        "\n"
        "Relatórios:\n"
        "  commercial             comercial por representante (pede período)\n"
        "  commercial-situation   comercial por situação do cliente\n"
        "  training               horas em treinamento por cliente (pede período)\n"
        "\n"
        "Opções:\n"
        "  --from DD/MM/AAAA --to DD/MM/AAAA   período, os dois dias incluídos\n"
        "  --preset N             período pronto dos diálogos (0 hoje, 1 semana, 2 mês atual,\n"
        "                         3 próximos 30 dias, 4 últimos 30 dias, 5 últimos 6 meses,\n"
        "                         6 ano atual, 7 últimos 12 meses, 8 próximos 12 meses,\n"
        "                         9 histórico completo)\n"
        "  --representative N     só o representante N (commercial)\n"
        "  --client N             só o cliente N (training)\n"
        "  --situations 3,5       só clientes nestas situações (commercial-situation)\n"
        "  --format F             pdf, csv, html, txt ou rtf (padrão: a extensão do arquivo)\n"
        "  --output ARQUIVO       onde salvar\n"
        "  --config ARQUIVO       o Config.ini com o servidor (padrão: o da estação)\n"
        "\n"
        "Saída: 0 salvo; 2 opções inválidas; 3 erro do banco de dados; 4 arquivo não salvo.\n");
}

int RunReportCommand(const QStringList &arguments)
{
    try {
        return RunFromArguments(arguments);
    } catch (const std::exception &e) {
        // Whatever went wrong (a settings file that cannot be read, memory), a scheduled
        // job gets a status and a reason, never an abort.
        Say(stderr, QStringLiteral("zimbeta report: %1").arg(QString::fromUtf8(e.what())));
        return ReportDatabaseError;
    }
}

namespace {
int RunFromArguments(const QStringList &arguments)
{
    // Help is looked for before parsing, so it wins even when other arguments are wrong; the
    // parser itself has no such option and would report it as unknown.
    if (arguments.contains(u"--help") || arguments.contains(u"-h")) {
        Say(stdout, ReportCommandUsage());
        return ReportOk;
    }
    Options o;
    QString error;
    if (!ReadOptions(arguments, o, error)) {
        Say(stderr, QStringLiteral("zimbeta report: %1\n\n%2").arg(error, ReportCommandUsage()));
        return ReportBadOptions;
    }

    // A name that cannot be written is refused before the server is asked for anything;
    // the export checks it again when it writes.
    if (const QString why = WriteTargetProblem(o.output); !why.isEmpty()) {
        Say(stderr,
            QStringLiteral("zimbeta report: não foi possível salvar %1: %2").arg(o.output, why));
        return ReportWriteError;
    }

    LerDadosINI();
    PgConnection connection;
    ReadSource source;
    const QString failure = ConnectForReading(connection, source);
    if (!failure.isEmpty()) {
        Say(stderr, QStringLiteral("zimbeta report: sem conexão com o servidor: %1").arg(failure));
        return ReportDatabaseError;
    }
    SayReadSource(QStringLiteral("zimbeta report"), source);
    ReportRows rows;
    try {
        FetchReportRows(connection, ReportStatement(o.kind, o.filter), rows);
    } catch (const DbError &e) {
        Say(stderr, QStringLiteral("zimbeta report: erro do banco de dados: %1").arg(e.message()));
        return ReportDatabaseError;
    }
    // The steps below work from `rows` alone, so the server session is not held during layout and
    // export, which can take long for a large report.
    connection.close();

    ReportData data = MakeReportData(o.kind, std::move(rows), o.filter);
    QString status;
    // The data is made first because the template is chosen against its field names, calculated
    // ones included. `status` is a remark and not a failure: it is printed and the run goes on.
    ReportTemplate tpl =
        ReportTemplateFor(o.kind, ReportTemplateFolder(), data.fieldNames(), &status);
    // Has to come before the document is built: the constructor takes the template by move and
    // fixes the band positions, so a line added later would have no room.
    NoteDataAge(tpl, source.dataAgeText());
    if (!status.isEmpty())
        Say(stderr, QStringLiteral("zimbeta report: ") + status);
    const ReportDocument doc(std::move(tpl), std::move(data), CurrentDateTime(), ReportTextHeight);
    if (!ExportReport(doc, o.format, o.output, &error)) {
        Say(stderr,
            QStringLiteral("zimbeta report: não foi possível salvar %1: %2").arg(o.output, error));
        return ReportWriteError;
    }
    Say(stdout, QStringLiteral("Relatório salvo em %1 (%2 registros, %3 páginas).")
                    .arg(o.output, QString::number(doc.data().rowCount()),
                         QString::number(doc.pageCount())));
    return ReportOk;
}
} // namespace
