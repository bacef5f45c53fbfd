#pragma once

// What the commands run without a display (report, history) share: messages on the
// standard outputs, the connection to the configured server, dates as typed.

#include "data/PgConnection.h"
#include "data/ReadSource.h"
#include "foundation/uGlobalVars.h"

#include <QCommandLineParser>
#include <QDate>
#include <QString>

#include <cstdio>

// A line of text on `to` (stdout or stderr), sent at once.
void Say(FILE *to, const QString &text);

// Opens the main connection to the configured servers with the site's passwords, as the
// login does, but never writes the workstation's settings: a command run from a
// scheduled job must not touch the remembered user or anything else in Config.ini.
// Empty on success, else why not.
QString ConnectQuietly(PgConnection &connection);

// Opens a connection for long reads: on the site's report servers when it names them (a
// standby preferred), else, or when none of them answers, as ConnectQuietly does.
// `source` says where; empty on success, else why not.
QString ConnectForReading(PgConnection &connection, ReadSource &source);

// Says on the error output, after "`command`: ", that the report servers did not answer
// or that the standby read is behind ("Dados até ..."); nothing when neither.
void SayReadSource(const QString &command, const ReadSource &source);

// A date of a command's option: dd/mm/aaaa, the forms the program's date fields take.
bool ReadCommandDate(const QString &text, TDateTime &date);

// The first date a command takes: the program's dates count from 30/12/1899, which
// stands for "no date".
TDateTime EarliestCommandDate();

// The date `option` was given, when it was, into `date`; false with `error` set when it
// is no date or earlier than the earliest.
bool ReadCommandDateOption(const QCommandLineParser &parser, const QCommandLineOption &option,
                           QDate &date, QString &error);
