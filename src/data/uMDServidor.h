#pragma once

// The data module: the two connections to the database and the shared statements the
// windows use. One instance for the whole process, created by the login window.

#include "MemTable.h"
#include "PgConnection.h"
#include "SharedQuery.h"

class TMDServidor : public QObject {
    Q_OBJECT
public:
    explicit TMDServidor(QObject *parent = nullptr);

    PgConnection SrvConnect1; // main connection
    PgConnection fdcPulse;    // the dashboard pulse's own connection

    SharedQuery Qry;            // general purpose
    SharedQuery QryHabilidades; // prototype and row source of users
    SharedQuery QryAgendas;     // prototype and row source of appointments
    SharedQuery QryClientes;    // prototype and row source of clients
    SharedQuery SqlScript;      // runs the save statements
    SharedQuery QryPulse;       // pulse reading and board query, on fdcPulse
    MemTable cdsDashBoard;      // the rows on the dashboard

    // Runs the client search's statements off the windows' thread, on a connection kept
    // from one search to the next, so that only the process's first search meets a new
    // server process. Made at the first search.
    class BackgroundQuery &clientSearchRunner();

private:
    class BackgroundQuery *m_clientSearch = nullptr;
};

extern TMDServidor *MDServidor;

// Creates the data module once (later calls keep the existing one) and returns it.
TMDServidor *CreateMDServidor();
// Releases it (tests; the program keeps it to the end).
void DestroyMDServidor();
