// Zimbeta: the program's entry.

#include "foundation/SiteSettings.h"
#include "foundation/uConfigIni.h"
#include "reports/CalendarCommand.h"
#include "reports/CalendarServer.h"
#include "reports/HistoryCommand.h"
#include "reports/ReportCommand.h"
#include "shell/CommandLine.h"
#include "shell/Language.h"
#include "shell/Program.h"
#include "shell/SelfUpdate.h"
#include "shell/SingleInstance.h"
#include "shell/uPrincipal.h"
#include "shell/ufrmDiag_Login.h"
#include "widgets/uThreads.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {
// Where a command with no display ("report", "history", "calendar") stands among the arguments: the
// first one that is not the settings file's option (zimbeta [--config FILE] report ...);
// -1 when there is none.
int CommandAt(const QStringList &arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == u"--config") {
            ++i;
            continue;
        }
        if (arguments.at(i).startsWith(u"--config="))
            continue;
        return IsCommandWord(arguments.at(i)) ? i : -1;
    }
    return -1;
}
} // namespace

int main(int argc, char **argv)
{
    // Before anything that needs a display.
    if (const auto status = AnswerInformationOption(argc, argv))
        return *status;

    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    // The update's restart script: the running instances are asked to quit, and this
    // waits until they have (no display needed).
    if (raw.size() == 2 && raw.at(1) == u"--quit-running") {
        QCoreApplication core(argc, argv);
        return SingleInstance::quitRunning() == 0 ? 0 : 1;
    }
    // The calendar feed is a service: no toolkit beyond the core, no display, no session.
    if (const int at = CommandAt(raw); at > 0 && raw.at(at) == u"calendar-server") {
        QCoreApplication core(argc, argv);
        for (const QString &problem : SiteSettings::current().problems)
            std::fprintf(stderr, "zimbeta: %s\n", qUtf8Printable(problem));
        return RunCalendarServerCommand(raw.mid(at + 1));
    }
    // A report or a history from the command line needs no display: scheduled jobs have
    // none.
    const bool report = CommandAt(raw) > 0;
    // Nor a session: under cron the toolkit finds no runtime folder and warns so on every
    // run, which mails the warning to the job's owner each time. The command gets a
    // private folder of its own (owner only, gone when it ends) instead.
    std::optional<QTemporaryDir> runtime;
    if (report) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            runtime.emplace(QDir::tempPath() + QStringLiteral("/zimbeta-runtime-XXXXXX"));
            if (runtime->isValid())
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
        }
    }
    StartedByUpdateRestart(); // read before anything else starts a program
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zimbeta"));
    QApplication::setQuitOnLastWindowClosed(false); // the login window ends the program

    // Numbers, dates and the toolkit's own dialogs in the program's language, whatever the
    // workstation's locale.
    SetUpLanguage();

    // Site settings refused (out of range, unreadable) are said on the error output too:
    // the report command has no window to say them in.
    for (const QString &problem : SiteSettings::current().problems)
        std::fprintf(stderr, "zimbeta: %s\n", qUtf8Printable(problem));

    const QString config = ConfigPathFromArguments(QApplication::arguments());
    if (!config.isEmpty())
        SetConfigFilePath(config);
    if (report) {
        const QStringList arguments = QApplication::arguments();
        const int at = CommandAt(arguments);
        const QStringList rest = arguments.mid(at + 1);
        if (arguments.at(at) == u"history")
            return RunHistoryCommand(rest);
        if (arguments.at(at) == u"calendar")
            return RunCalendarCommand(rest);
        return RunReportCommand(rest);
    }

    SingleInstance instance;
    if (instance.claim() == SingleInstance::Outcome::BroughtForward)
        return 0;
    instance.setDashboardCheck([] { return FindDashBoardWindow() != nullptr; });

    ZimbetaProgram program;
    QObject::connect(&instance, &SingleInstance::raiseRequested, &program, [&] {
        QWidget *front = program.panel()->reachable() ? static_cast<QWidget *>(program.panel())
                                                      : program.login();
        front->showNormal();
        front->raise();
        front->activateWindow();
    });
    // Asked to quit through the channel (the update's restart script): as on exit.
    QObject::connect(&instance, &SingleInstance::quitRequested, &program, &ZimbetaProgram::end);

    program.start();
    const int status = QApplication::exec();
    if (!program.shutDown(1000)) {
        // A worker still waits for a server that does not answer: what it would do
        // afterwards does not matter any more, and nothing else is left to save.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
