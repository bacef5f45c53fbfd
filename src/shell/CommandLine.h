#pragma once

// The options that only print something and end: --help and --version. They are answered
// before any window system is touched, so they work without a display.

#include <QString>

#include <optional>

// The program's version as the build names it (the project's version in CMakeLists.txt).
QString ProgramVersion();

// The program's usage text.
QString ProgramUsage();

// When the arguments ask for the help or the version, prints it on the standard output
// and returns the exit status; otherwise returns nothing and the program goes on. Only the
// program's own arguments count: whatever follows a command word ("report", "history",
// "calendar") belongs to that command (zimbeta report --help is the report command's help), and the
// value of --config is a file name, whatever it looks like.
std::optional<int> AnswerInformationOption(int argc, char **argv);

// A word that starts a command with no display: report, history, calendar,
// calendar-server.
bool IsCommandWord(const QString &word);
