/*
 * Writes appointments to an iCalendar file from the command line and turns each outcome into an
 * exit status. ReadOptions checks the arguments; RunFromArguments then tests the output name,
 * connects, looks up the technician and prepares the writer, and opens the file only after all of
 * that has passed. The appointments go into a SafeFileWriter, which is committed at the very end
 * and cancelled when the export fails. RunCalendarCommand wraps it all and catches what is left.
 */
#include "CalendarCommand.h"

#include "CommandSupport.h"
#include "ReportCommand.h"
#include "appointments/CalendarExport.h"
#include "foundation/Clock.h"
#include "foundation/SafeFile.h"
#include "foundation/uConfigIni.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"
#include "registers/HistoryTimeline.h"

#include <QCommandLineParser>

namespace {

// Without dates: what a technician looks back on and ahead to, as the feed serves.
constexpr int defaultDaysBack = 30;
// The help text in CalendarCommandUsage gives both of these numbers as words, so a change here has
// to be made there too.
constexpr int defaultDaysAhead = 90;

// What ReadOptions leaves for the run. After it returns true, output is not empty and from is not
// later than to; both days belong to the range.
struct Options {
    QString technician; // login or number; empty: every technician
    QDate from, to;
    QString output;
};

// Returns false with the reason in error at the first problem found; o may then be filled only in
// part and must not be used.
bool ReadOptions(const QStringList &arguments, Options &o, QString &error)
{
    QCommandLineParser parser;
    // Lets "-from" be read as "--from" and not as four one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption technician(QStringLiteral("technician"), {}, QStringLiteral("login"));
    const QCommandLineOption from(QStringLiteral("from"), {}, QStringLiteral("data"));
    const QCommandLineOption to(QStringLiteral("to"), {}, QStringLiteral("data"));
    const QCommandLineOption output(QStringLiteral("output"), {}, QStringLiteral("arquivo"));
    const QCommandLineOption config(QStringLiteral("config"), {}, QStringLiteral("arquivo"));
    // --config is declared so that the parser accepts it; its value is not read in this function.
    parser.addOptions({technician, from, to, output, config});
    // The parser takes the first item for the program's name, hence the one put in front. parse()
    // reports an error and returns, where process() would end the program itself.
    if (!parser.parse(QStringList{QStringLiteral("zimbeta-calendar")} + arguments)) {
        error = parser.errorText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error =
            QStringLiteral("argumento inesperado \"%1\"").arg(parser.positionalArguments().first());
        return false;
    }
    // Leaving the option out means everyone, so one given with a blank value is refused; otherwise
    // an empty variable in a script would export all the technicians.
    if (parser.isSet(technician)) {
        o.technician = Trim(parser.value(technician));
        if (o.technician.isEmpty()) {
            error = QStringLiteral("--technician pede um login ou número");
            return false;
        }
    }
    // The defaults go in before the options are read. With 15 June as today they run from 16 May
    // to 13 September.
    const QDate today = CurrentDate();
    o.from = today.addDays(-defaultDaysBack);
    o.to = today.addDays(defaultDaysAhead);
    for (const QCommandLineOption *option : {&from, &to})
        if (!ReadCommandDateOption(parser, *option, (option == &from ? o.from : o.to), error))
            return false;
    // Compared after the defaults are in place, so one date alone can fail: --from 100 days ahead
    // with no --to is later than the default end at 90. The same day in both is accepted.
    if (o.from > o.to) {
        error = QStringLiteral("--from depois de --to");
        return false;
    }
    o.output = parser.value(output);
    if (o.output.isEmpty()) {
        error = QStringLiteral("diga onde salvar com --output");
        return false;
    }
    return true;
}

// The technician's number and login, or nothing when there is no such user.
std::optional<std::pair<int, QString>> FindTechnician(PgConnection &connection,
                                                      const QString &loginOrNumber)
{
    // Text that reads as an int is looked up by number only, so "12" and "012" both mean user 12
    // and a login made of digits is not tried. Digits too large for an int fail the conversion and
    // are searched as a login.
    bool isNumber = false;
    const int number = loginOrNumber.toInt(&isNumber);
    const PgRawResult r =
        isNumber
            ? connection.query(QStringLiteral("SELECT hab_id, btrim(hab_login) FROM habilidades "
                                              "WHERE hab_id = $1::integer"),
                               {QString::number(number)})
            // Logins are typed in any case, as at the login window.
            : connection.query(
                  QStringLiteral("SELECT hab_id, btrim(hab_login) FROM habilidades "
                                 "WHERE upper(btrim(hab_login)) = upper($1) ORDER BY hab_id"),
                  {loginOrNumber});
    // Two logins may differ only in case; ORDER BY hab_id makes the first row, the one used, the
    // lowest number.
    if (r.rowCount() == 0)
        return std::nullopt;
    return std::make_pair(r.serverText(0, 0).value_or(QString()).toInt(),
                          r.serverText(0, 1).value_or(QString()));
}

int RunFromArguments(const QStringList &arguments)
{
    // Looked for before any parsing, so help is given even beside wrong options, and counts as
    // success.
    if (arguments.contains(u"--help") || arguments.contains(u"-h")) {
        Say(stdout, CalendarCommandUsage());
        return ReportOk;
    }
    Options o;
    QString error;
    if (!ReadOptions(arguments, o, error)) {
        Say(stderr,
            QStringLiteral("zimbeta calendar: %1\n\n%2").arg(error, CalendarCommandUsage()));
        return ReportBadOptions;
    }
    // Gives every failure to save the same message and status, so a caller can simply return its
    // result.
    const auto cannotSave = [&](const QString &why) {
        Say(stderr,
            QStringLiteral("zimbeta calendar: não foi possível salvar %1: %2").arg(o.output, why));
        return ReportWriteError;
    };
    // A name that cannot be written is refused before the server is asked for anything.
    if (const QString why = WriteTargetProblem(o.output); !why.isEmpty())
        return cannotSave(why);

    // Has to run before ConnectQuietly, as the server to connect to comes from the Config.ini.
    LerDadosINI();
    PgConnection connection;
    if (const QString failure = ConnectQuietly(connection); !failure.isEmpty()) {
        Say(stderr,
            QStringLiteral("zimbeta calendar: sem conexão com o servidor: %1").arg(failure));
        return ReportDatabaseError;
    }
    AgendaFilter filter;
    filter.from = o.from;
    filter.to = o.to;
    QString name = QStringLiteral("Zimbeta");
    // Only named here. It is opened after the technician and the time zone have been accepted, so
    // a mistyped login or an unknown zone ends the command without the file being opened.
    SafeFileWriter file(o.output);
    CalendarExportResult result;
    try {
        if (!o.technician.isEmpty()) {
            const auto technician = FindTechnician(connection, o.technician);
            if (!technician) {
                Say(stderr, QStringLiteral("zimbeta calendar: nenhum usuário com o login ou "
                                           "número \"%1\"")
                                .arg(o.technician));
                return ReportBadOptions;
            }
            filter.user = technician->first;
            name += QStringLiteral(" – ") + technician->second;
        }
        const CalendarSite site = LoadCalendarSite(connection);
        const CalendarWriter writer(site, CurrentDateTime(), name);
        if (!writer.isValid()) {
            Say(stderr, QStringLiteral("zimbeta calendar: ") + UnknownTimeZoneText(site.timeZone));
            return ReportBadOptions;
        }
        if (!file.open(&error))
            return cannotSave(error);
        result = ExportCalendar(connection, filter, writer, file.device());
    } catch (const DbError &e) {
        file.cancel();
        // One SQL state stands for two cases, and the table named in the server's message tells
        // them apart: with "historico" in it the history is what is missing, otherwise the
        // calendar's own part.
        if (e.sqlState() == CalendarMissingState)
            Say(stderr, QStringLiteral("zimbeta calendar: ") + (e.message().contains(u"historico")
                                                                    ? HistoryMissingText()
                                                                    : CalendarMissingText()));
        else
            Say(stderr,
                QStringLiteral("zimbeta calendar: erro do banco de dados: %1").arg(e.message()));
        return ReportDatabaseError;
    }
    connection.close();
    // Database errors arrive as exceptions above; a status other than Done is reported as a
    // failure to save, with its own exit status.
    if (result.status != CalendarExportResult::Status::Done) {
        file.cancel();
        return cannotSave(result.error);
    }
    // Success is reported only after the commit, which can still fail, for instance on a full
    // disk.
    if (!file.commit(&error))
        return cannotSave(error);
    Say(stdout, QStringLiteral("Agenda salva em %1 (%2 agendamentos).")
                    .arg(o.output, QString::number(result.events)));
    return ReportOk;
}

} // namespace

QString CalendarCommandUsage()
{
    return QStringLiteral(
        "Uso: zimbeta calendar [opções] --output ARQUIVO.ics\n"
        "\n"
        "Salva os agendamentos como um calendário (iCalendar), que as agendas do celular e\n"
        "do computador abrem. Um agendamento tem sempre o mesmo identificador: importado de\n"
        "novo, ele substitui o que já estava lá (remarcado ou cancelado), sem duplicar.\n"
        "\n"
        "Opções:\n"
        "  --technician LOGIN|N   só os agendamentos deste responsável (padrão: todos)\n"
        "  --from DD/MM/AAAA      os que começam deste dia em diante (padrão: 30 dias atrás)\n"
        "  --to DD/MM/AAAA        até este dia, inclusive (padrão: daqui a 90 dias)\n"
        "  --output ARQUIVO       onde salvar\n"
        "  --config ARQUIVO       o Config.ini com o servidor (padrão: o da estação)\n"
        "\n"
        "Saída: 0 salvo; 2 opções inválidas (ou responsável desconhecido); 3 erro do banco\n"
        "de dados; 4 arquivo não salvo.\n");
}

// The last catch, for exceptions thrown outside the inner try or not of type DbError. They become
// a message and the database error status, so none leaves the command.
int RunCalendarCommand(const QStringList &arguments)
{
    try {
        return RunFromArguments(arguments);
    } catch (const std::exception &e) {
        Say(stderr, QStringLiteral("zimbeta calendar: %1").arg(QString::fromUtf8(e.what())));
        return ReportDatabaseError;
    }
}
