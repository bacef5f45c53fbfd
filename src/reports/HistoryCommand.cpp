/*
 * Lists the changes kept in the database's history, as text or CSV, and answers with an exit
 * status. RunHistoryCommand wraps RunFromArguments, which turns the arguments into a filter,
 * checks the output name, connects and opens the Sink before it fetches the first page. Each page
 * is asked for with the last entry of the one before, turned into lines and written at once. The
 * order matters: bad options or a bad file name end the run before the server is contacted, and a
 * file is committed only after the last page.
 */
#include "HistoryCommand.h"

#include "CommandSupport.h"
#include "ReportCommand.h"
#include "ReportExport.h"
#include "foundation/SafeFile.h"
#include "foundation/uConfigIni.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"
#include "registers/HistoryTimeline.h"

#include <QCommandLineParser>
#include <QFile>

#include <memory>

namespace {

// Rows asked of the server at a time: a year of changes is never held whole.
constexpr int pageRows = 1000;

struct Options {
    HistoryFilter filter;
    bool csv = false;
    QString output; // empty: the standard output
};

// Stops at the first problem with `error` set; `o` may then be half filled, so it is of use only
// after true.
bool ReadOptions(const QStringList &arguments, Options &o, QString &error)
{
    QCommandLineParser parser;
    // "-client 5" is read as "--client 5", not as a run of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption appointment(QStringLiteral("appointment"), {}, QStringLiteral("n"));
    const QCommandLineOption client(QStringLiteral("client"), {}, QStringLiteral("n"));
    const QCommandLineOption from(QStringLiteral("from"), {}, QStringLiteral("data"));
    const QCommandLineOption to(QStringLiteral("to"), {}, QStringLiteral("data"));
    const QCommandLineOption user(QStringLiteral("user"), {}, QStringLiteral("login"));
    const QCommandLineOption format(QStringLiteral("format"), {}, QStringLiteral("formato"));
    const QCommandLineOption output(QStringLiteral("output"), {}, QStringLiteral("arquivo"));
    const QCommandLineOption config(QStringLiteral("config"), {}, QStringLiteral("arquivo"));
    // `config` is listed because the parser refuses options it does not know; its value is not
    // read in this function.
    parser.addOptions({appointment, client, from, to, user, format, output, config});
    // The parser takes the first item for the program's name, so one is put in front; without it
    // the first real argument would be lost.
    if (!parser.parse(QStringList{QStringLiteral("zimbeta-history")} + arguments)) {
        error = parser.errorText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error =
            QStringLiteral("argumento inesperado \"%1\"").arg(parser.positionalArguments().first());
        return false;
    }
    // The filter has room for one table and one key.
    if (parser.isSet(appointment) && parser.isSet(client)) {
        error = QStringLiteral("use --appointment ou --client, não os dois");
        return false;
    }
    for (const QCommandLineOption *option : {&appointment, &client}) {
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        // toInt also fails on a number beyond int, so "abc", "99999999999", "0" and "-3" all get
        // the same message. Zero must stay out: a key of 0 later stands for no single record.
        const int n = Trim(parser.value(*option)).toInt(&ok);
        if (!ok || n <= 0) {
            error = QStringLiteral("--%1 pede um número").arg(option->names().first());
            return false;
        }
        o.filter.table =
            option == &appointment ? HistoryTable::appointments : HistoryTable::clients;
        o.filter.key = n;
    }
    for (const QCommandLineOption *option : {&from, &to})
        if (!ReadCommandDateOption(parser, *option, (option == &from ? o.filter.from : o.filter.to), error))
            return false;
    if (o.filter.from.isValid() && o.filter.to.isValid() && o.filter.from > o.filter.to) {
        error = QStringLiteral("--from depois de --to");
        return false;
    }
    if (parser.isSet(user)) {
        o.filter.user = Trim(parser.value(user));
        if (o.filter.user.isEmpty()) {
            error = QStringLiteral("--user pede um login");
            return false;
        }
    }
    // Without this, a bare call, or one with just --format or --output, would list the whole
    // history.
    if (o.filter.table.isEmpty() && !o.filter.from.isValid() && !o.filter.to.isValid() &&
        o.filter.user.isEmpty()) {
        error =
            QStringLiteral("diga o que listar: --appointment N, --client N, --from/--to ou --user");
        return false;
    }
    const QString formatName =
        parser.isSet(format) ? parser.value(format).toLower() : QStringLiteral("txt");
    if (formatName != u"txt" && formatName != u"csv") {
        error = QStringLiteral("formato desconhecido \"%1\"; use txt ou csv").arg(formatName);
        return false;
    }
    o.csv = formatName == u"csv";
    // An option not given reads as an empty text, which means the standard output, so a name given
    // but empty has to be refused apart.
    o.output = parser.value(output);
    if (parser.isSet(output) && o.output.isEmpty()) {
        error = QStringLiteral("--output pede o nome de um arquivo");
        return false;
    }
    return true;
}

// Where the lines go: the file, written whole or not at all, or the standard output.
class Sink {
public:
    // Sets one of the two members, and write, errorString and finish choose by m_file, so none of
    // them may be called before this.
    bool open(const QString &path, QString *error)
    {
        if (!path.isEmpty()) {
            m_file = std::make_unique<SafeFileWriter>(path);
            return m_file->open(error);
        }
        m_stdout = std::make_unique<QFile>();
        // DontCloseHandle keeps the process's own stdout usable after this QFile is gone.
        if (!m_stdout->open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            *error = m_stdout->errorString();
            return false;
        }
        return true;
    }
    bool write(const QByteArray &bytes)
    {
        QIODevice &d = m_file ? m_file->device() : *m_stdout;
        return d.write(bytes) == bytes.size();
    }
    QString errorString()
    {
        return m_file ? m_file->device().errorString() : m_stdout->errorString();
    }
    bool finish(QString *error)
    {
        if (m_file)
            return m_file->commit(error);
        // QFile hands its bytes to the C stream, which has a buffer of its own; a full disk may
        // show only when both are flushed.
        if (!m_stdout->flush() || std::fflush(stdout) != 0) {
            *error = m_stdout->errorString();
            return false;
        }
        return true;
    }
    void cancel()
    {
        if (m_file)
            m_file->cancel();
    }

private:
    std::unique_ptr<SafeFileWriter> m_file;
    std::unique_ptr<QFile> m_stdout;
};

int RunFromArguments(const QStringList &arguments)
{
    // Looked for before parsing because the parser is not told of these options; help wins even
    // beside wrong ones.
    if (arguments.contains(u"--help") || arguments.contains(u"-h")) {
        Say(stdout, HistoryCommandUsage());
        return ReportOk;
    }
    Options o;
    QString error;
    if (!ReadOptions(arguments, o, error)) {
        Say(stderr, QStringLiteral("zimbeta history: %1\n\n%2").arg(error, HistoryCommandUsage()));
        return ReportBadOptions;
    }
    // A name that cannot be written is refused before the server is asked for anything.
    if (!o.output.isEmpty()) {
        if (const QString why = WriteTargetProblem(o.output); !why.isEmpty()) {
            Say(stderr, QStringLiteral("zimbeta history: não foi possível salvar %1: %2")
                            .arg(o.output, why));
            return ReportWriteError;
        }
    }

    LerDadosINI();
    PgConnection connection;
    ReadSource source;
    if (const QString failure = ConnectForReading(connection, source); !failure.isEmpty()) {
        Say(stderr, QStringLiteral("zimbeta history: sem conexão com o servidor: %1").arg(failure));
        return ReportDatabaseError;
    }
    SayReadSource(QStringLiteral("zimbeta history"), source);
    Sink sink;
    const QString target = o.output.isEmpty() ? QStringLiteral("a saída padrão") : o.output;
    // Drops the file before reporting, and returns the status so that each caller can end the run
    // with it.
    const auto writeFailed = [&](const QString &why) {
        sink.cancel();
        Say(stderr,
            QStringLiteral("zimbeta history: não foi possível salvar %1: %2").arg(target, why));
        return ReportWriteError;
    };
    if (!sink.open(o.output, &error))
        return writeFailed(error);
    qsizetype changes = 0;
    // Marks where the next page starts and, while empty, that no page has been written yet. With
    // 2500 changes the pages hold 1000, 1000 and 500, and the short one ends the loop; with 2000,
    // a third, empty page does.
    std::optional<HistoryEntry> last;
    for (;;) {
        QList<HistoryEntry> page;
        try {
            const SqlStatement s = HistoryStatement(o.filter, pageRows, last ? &*last : nullptr);
            page = HistoryEntriesFrom(connection.exec(s.sql, s.params));
        } catch (const DbError &e) {
            // Pages already written to a file are given up with it; those sent to the standard
            // output remain.
            sink.cancel();
            if (e.sqlState() == HistoryMissingState)
                Say(stderr, QStringLiteral("zimbeta history: ") + HistoryMissingText());
            else
                Say(stderr,
                    QStringLiteral("zimbeta history: erro do banco de dados: %1").arg(e.message()));
            return ReportDatabaseError;
        }
        QString text;
        // The header once the server has answered: a failure leaves nothing written.
        if (o.csv && !last) {
            // The mark tells spreadsheet programs that the file is UTF-8, as in the reports.
            text = QStringLiteral("\uFEFF") + CsvLine(HistoryCsvHeader());
        }
        if (o.csv) {
            for (const HistoryEntry &e : std::as_const(page))
                for (const QStringList &row : HistoryCsvRows(e))
                    text += CsvLine(row);
        } else {
            // Each page lines up on its own widths.
            for (const QString &line : HistoryTextLines(page, o.filter.key == 0))
                text += line + u'\n';
        }
        if (!sink.write(text.toUtf8()))
            return writeFailed(sink.errorString());
        // Counts changes, not lines: in CSV one change can give several rows.
        changes += page.size();
        if (page.size() < pageRows)
            break;
        // A copy, since `page` ends with this turn of the loop.
        last = page.constLast();
    }
    connection.close();
    if (!sink.finish(&error))
        return writeFailed(error);
    // Said on standard error so that an empty listing stays empty; the saved notice goes to
    // standard output only when the listing itself went to a file.
    if (changes == 0)
        Say(stderr, QStringLiteral("zimbeta history: nenhuma alteração encontrada."));
    else if (!o.output.isEmpty())
        Say(stdout, QStringLiteral("Histórico salvo em %1 (%2 alterações).")
                        .arg(o.output, QString::number(changes)));
    return ReportOk;
}

} // namespace

// Shown on standard output for help and on standard error after an option error. The options,
// defaults and statuses are repeated here by hand, so they must change together with ReadOptions
// and RunFromArguments.
QString HistoryCommandUsage()
{
    return QStringLiteral(
        "Uso: zimbeta history [opções]\n"
        "\n"
        "Lista quem alterou o quê e quando, as alterações mais recentes primeiro.\n"
        "\n"
        "Opções (combináveis; ao menos uma das quatro primeiras):\n"
        "  --appointment N        só o agendamento N\n"
        "  --client N             só o cliente N\n"
        "  --from DD/MM/AAAA      alterações deste dia em diante\n"
        "  --to DD/MM/AAAA        alterações até este dia, inclusive\n"
        "  --user LOGIN           só as deste usuário do programa (ou, para as feitas\n"
        "                         fora do programa, deste papel do banco de dados)\n"
        "  --format F             txt (padrão) ou csv\n"
        "  --output ARQUIVO       onde salvar (padrão: a saída padrão)\n"
        "  --config ARQUIVO       o Config.ini com o servidor (padrão: o da estação)\n"
        "\n"
        "Sem nenhuma alteração que atenda aos filtros (um agendamento que não existe, por\n"
        "exemplo), a saída fica vazia (no csv, só o cabeçalho) e a saída é 0.\n"
        "\n"
        "Saída: 0 listado; 2 opções inválidas; 3 erro do banco de dados (ou banco sem\n"
        "histórico); 4 arquivo não salvo.\n");
}

// The last net for what the paging loop does not catch, as that takes DbError alone: any
// std::exception ends with the database error status.
int RunHistoryCommand(const QStringList &arguments)
{
    try {
        return RunFromArguments(arguments);
    } catch (const std::exception &e) {
        Say(stderr, QStringLiteral("zimbeta history: %1").arg(QString::fromUtf8(e.what())));
        return ReportDatabaseError;
    }
}
