#pragma once

// The connect procedure of the login: builds the parameters of the main connection from
// the session, tries the preferred server and then the other one, alternates the two
// passwords when the server refuses the password, and asks the user for help through
// an interface so that it runs on the login worker without touching a window.

#include "PgConnection.h"

#include <QString>

#include <functional>
#include <optional>

class ConnectUserInterface {
public:
    virtual ~ConnectUserInterface() = default;
    // Progress of the login, step of 10, with its text.
    virtual void progress(int step, const QString &text) = 0;
    // The server address prompt, pre-filled with the suggestion; empty when cancelled.
    virtual std::optional<QString> askServerAddress(const QString &suggested) = 0;
    // The system parameters window, modal; returns when it has closed.
    virtual void openParameters() = 0;
    // Why the pass failed, in a few words (the server's own message as detail).
    virtual void reportFailure(const QString &reason, const QString &detail) = 0;
};

class DbError;
// The few words that say why a connection could not be opened: " Servidor inacessível",
// " Senha recusada", " Banco inexistente", or " Falha na conexão".
QString ConnectFailureReason(const DbError &error);

// The main connection's parameters for a server and a password: the site's database and
// account (SiteSettings), and the program's character set. Every connection the program
// opens takes these, or a copy of the main connection's.
// With the site's list of servers (SiteSettings::databaseHosts), the list takes the
// server's place and only the one that accepts writes is taken.
PgConnection::Params MainConnectionParams(const QString &server, const QString &password);

// The parameters of a connection for long reads (reports, the commands, the calendar
// feed) beside a read-write one: the site's report hosts, a standby preferred. Empty when
// the site names none: such reads go where the writes go.
PgConnection::Params ReportConnectionParams(const PgConnection::Params &primary);

// Runs passes until the main connection is open, or until keepGoing() says no (checked
// before each pass; by default until the program is closing). An error that does not
// come from the database engine (Config.ini cannot be written) ends the procedure and
// reaches the caller. Returns whether the main connection is open.
bool RunConnectProcedure(ConnectUserInterface &ui, const std::function<bool()> &keepGoing = {});
