#pragma once

// Long reads (the reports, the report and history commands, the calendar feed) may go to
// a standby of the replication set, so that they do not compete with the people saving:
// a connection for them is opened on the site's report hosts, a standby preferred, and on
// the read-write servers when none of those answers. A standby applies the primary's
// changes a little later; one that has fallen behind says up to when its data goes.

#include "PgConnection.h"

#include <QDateTime>

#include <optional>

struct ReadSource {
    bool standby = false; // the connection is on a server in recovery
    QString server;       // the server reached, "host:port"
    // Set when the standby is further behind than the site's bound: its data goes up to
    // this moment (the last change it applied), later changes are not in it yet.
    std::optional<QDateTime> dataUntil;
    // Why the report hosts were not used, when they were named and none answered.
    QString fallback;

    // "Dados até 14/12/2026 10:32:05", or empty when the data is current.
    QString dataAgeText() const;
};

// Where the open connection reads, and how far behind it is (one statement).
ReadSource DescribeReadSource(PgConnection &connection);

// Opens `connection` for long reads: first on the report hosts when the site names them
// (ReportConnectionParams), then with `primary`, the parameters of the read-write
// connection. Throws DbError when neither can be opened; the parameters left on the
// connection are those it was opened with.
ReadSource OpenForReading(PgConnection &connection, const PgConnection::Params &primary);
