/*
 * Prints the help or the version when the arguments ask for it, and tells which words start a
 * command. AnswerInformationOption() scans the arguments from left to right and stops at the first
 * command word, for which it relies on IsCommandWord(). A caller ends with the status it returns,
 * or carries on when it returns nothing.
 */
#include "CommandLine.h"

#include <QByteArray>

#include <cstdio>
#include <cstring>

// ZIMBETA_VERSION must be defined by the build as a string literal, as QStringLiteral needs one at
// compile time.
QString ProgramVersion()
{
    return QStringLiteral(ZIMBETA_VERSION);
}

QString ProgramUsage()
{
    return QStringLiteral(
        "Usage:\n"
        "  zimbeta [--config FILE]              start the program (it stays in the system\n"
        "                                       tray; Scroll Lock brings it forward)\n"
        "  zimbeta [--config FILE] report ...   write a report, no display needed\n"
        "                                       (see zimbeta report --help)\n"
        "  zimbeta [--config FILE] history ...  list who changed what and when, no display\n"
        "                                       needed (see zimbeta history --help)\n"
        "  zimbeta [--config FILE] calendar ... save appointments as an iCalendar file,\n"
        "                                       no display needed (see zimbeta calendar\n"
        "                                       --help)\n"
        "  zimbeta calendar-server              serve the technicians' calendars over HTTP,\n"
        "                                       no display needed (see zimbeta\n"
        "                                       calendar-server --help)\n"
        "  zimbeta --quit-running               ask this user's running instances to quit\n"
        "                                       and wait for them (used by the update's\n"
        "                                       restart script)\n"
        "  zimbeta --version                    print the version\n"
        "  zimbeta --help                       print this help\n"
        "\n"
        "--config FILE names the workstation's settings file. Without it that is\n"
        "Config.ini in the program's folder when the folder is writable by this user\n"
        "alone, else $XDG_CONFIG_HOME/zimbeta/Config.ini (~/.config/zimbeta/Config.ini).\n"
        "\n"
        "Site settings are read from the first zimbeta.conf found: $ZIMBETA_CONF, beside\n"
        "the program, /etc/zimbeta/zimbeta.conf. ZIMBETA_* environment variables override\n"
        "single entries; the installed /etc/zimbeta/zimbeta.conf lists every entry.\n");
}

// The match is exact and case-sensitive: "Report" is no command word.
bool IsCommandWord(const QString &word)
{
    return word == u"report" || word == u"history" || word == u"calendar" ||
           word == u"calendar-server";
}

// The first option found wins, so "--version --help" prints the version. Arguments it does not
// know are skipped without a message.
std::optional<int> AnswerInformationOption(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "--config") == 0) {
            // Steps over the value too, so in "--config --help" the second word is a file name and
            // no help is printed. When --config comes last, the index passes argc and the loop
            // ends.
            ++i;
            continue;
        }
        if (IsCommandWord(QString::fromLocal8Bit(a)))
            return std::nullopt;
        QString text;
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)
            text = ProgramUsage();
        else if (std::strcmp(a, "--version") == 0)
            text = QStringLiteral("zimbeta ") + ProgramVersion() + u'\n';
        else
            continue;
        const QByteArray bytes = text.toLocal8Bit();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        // Standard output may be buffered, so a write error can show up only at the flush; it then
        // gives status 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return std::nullopt;
}
